/*
 * Exercises user presets end to end: saving the current sound under a typed name, listing it in a
 * menu, loading it back and stepping through the factory presets. The tests act through `design`
 * and then check its reply, the files on disk and the state of `processor`, since a right message
 * with a wrong side effect must fail too. A preset carries the sound but not the track's settings
 * (key, fine tuning, sequencer), so several tests move those first and look for them afterwards. A
 * menu is a snapshot whose ids index its own file list, so an id belongs with the menu it was
 * computed from.
 */
#include "plugin/ParamCatalogue.h"
#include "probes/PresetFileProbe.h"
#include "support/ByteMutations.h"
#include "support/SoundDesignFixture.h"
#include "support/XmlNameAssertions.h"

#include <gtest/gtest.h>

#include <cmath>

using tw::test::setPlain;
using tw::test::plain;

namespace
{

using tw::PresetMenu;
using Action = tw::SoundDesign::MenuOutcome::Action;

class UserPresets : public tw::test::SoundDesignFixture
{
protected:
    // The menu id of the user preset file called `name`, or 0.
    int menuIdOf (const PresetMenu& menu, const juce::String& name)
    {
        // The id is the file's position in this menu's listing plus a fixed base, so it stays
        // valid for this menu object even after the file itself is deleted.
        for (int i = 0; i < menu.userFiles.size(); ++i)
            if (menu.userFiles[i].getFileNameWithoutExtension() == name)
                return PresetMenu::firstUserPresetId + i;
        // Zero is also the id of a dismissed menu, so a name that isn't listed leads `menuChosen`
        // to do nothing.
        return 0;
    }

    // Changes the parameters a preset must never touch away from their defaults.
    void setTrackSettings()
    {
        setPlain (processor, "key", 9.0f);
        setPlain (processor, "fine", 12.0f);
        setPlain (processor, "seq_on", 0.0f);
        setPlain (processor, "seq_swing", 0.3f);
        setPlain (processor, "step2", 2.0f);
    }

    void expectTrackSettingsKept()
    {
        // Key, switch and step are compared exactly; the continuous settings get a small tolerance
        // for float rounding.
        EXPECT_EQ (plain (processor, "key"), 9.0f);
        EXPECT_NEAR (plain (processor, "fine"), 12.0f, 1e-3f);
        EXPECT_EQ (plain (processor, "seq_on"), 0.0f);
        EXPECT_NEAR (plain (processor, "seq_swing"), 0.3f, 1e-6f);
        EXPECT_EQ (plain (processor, "step2"), 2.0f);
    }
};

TEST_F (UserPresets, FolderFollowsTheBrandFolders)
{
    EXPECT_EQ (tw::ThudwellProcessor::userPresetFolder(), presetFolder());

    // Someone upgrading from the older brand keeps saving next to their old presets...
    ASSERT_TRUE (olderPresetFolder().createDirectory());
    EXPECT_EQ (design.savePreset ("Old Times"), "Saved \"Old Times\" to your presets.");
    EXPECT_TRUE (olderPresetFolder().getChildFile ("Old Times.twpreset").existsAsFile());
    // Saving must not create the current folder as a side effect, because its mere existence moves
    // the listing there and hides the older presets.
    EXPECT_FALSE (presetFolder().exists());
    EXPECT_EQ (design.presetMenu().userFiles.size(), 1);

    // ...until the current folder exists.
    ASSERT_TRUE (presetFolder().createDirectory());
    // The two folders are not merged: "Old Times" is still on disk but drops out of the menu as
    // soon as the current folder exists, even an empty one.
    EXPECT_TRUE (design.presetMenu().userFiles.isEmpty());
    design.savePreset ("New Times");
    EXPECT_TRUE (presetFolder().getChildFile ("New Times.twpreset").existsAsFile());
}

TEST_F (UserPresets, SaveTrimsTheNameAndEchoesItAsTyped)
{
    setPlain (processor, "decay", 777.0f);
    setTrackSettings();

    // The message quotes the raw input, tab included, while the preset name, the file name and the
    // `name` attribute use the trimmed form.
    EXPECT_EQ (design.savePreset ("  Dark Kick \t"), "Saved \"  Dark Kick \t\" to your presets.");
    EXPECT_EQ (processor.getPresetName(), "Dark Kick");

    auto file = presetFolder().getChildFile ("Dark Kick.twpreset");
    ASSERT_TRUE (file.existsAsFile());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Dark Kick");
    // Pins how many elements a save writes, so a parameter that starts or stops being stored shows
    // up here even if no other check names it.
    EXPECT_EQ (xml->getNumChildElements(), 47);
    EXPECT_EQ (xml->getChildByAttribute ("id", "key"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "seq_on"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "step2"), nullptr);
    ASSERT_NE (xml->getChildByAttribute ("id", "decay"), nullptr);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "decay")->getDoubleAttribute ("v"), 777.0, 1e-3);
}

TEST_F (UserPresets, SavingAgainOverwrites)
{
    setPlain (processor, "decay", 300.0f);
    design.savePreset ("Same");
    setPlain (processor, "decay", 900.0f);
    EXPECT_EQ (design.savePreset ("Same"), "Saved \"Same\" to your presets.");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    // A third value, so that finding 900 afterwards proves the load restored the second save: 300
    // would mean the first one survived, 100 that nothing was loaded.
    setPlain (processor, "decay", 100.0f);
    EXPECT_EQ (design.loadPresetFile (presetFolder().getChildFile ("Same.twpreset")), "Loaded Same");
    EXPECT_NEAR (plain (processor, "decay"), 900.0f, 1e-2f);
}

TEST_F (UserPresets, NamesThatMakeNoFileAreRefused)
{
    for (auto* name : { "", "   ", "..", " . . ", "///", "?*" })
    {
        EXPECT_EQ (design.savePreset (name), "Couldn't save that preset.") << name;
        // A refused save must leave the current preset name alone as well as writing no file.
        EXPECT_EQ (processor.getPresetName(), "Init Kick");
    }
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, true).size(), 0);
}

TEST_F (UserPresets, NamesNeverLeaveTheFolder)
{
    for (auto* name : { "../../escape", "/tmp/escape", "~escape", "..\\away" })
        EXPECT_TRUE (design.savePreset (name).startsWith ("Saved")) << name;

    auto written = dir.findChildFiles (juce::File::findFiles, true);
    // The count matters as much as the parent check below: a file that escaped `dir` altogether
    // would not be in `written`, and two names collapsing into one file would leave three.
    EXPECT_EQ (written.size(), 4);
    for (auto& f : written)
        EXPECT_EQ (f.getParentDirectory(), presetFolder()) << f.getFullPathName();
    EXPECT_EQ (design.presetMenu().userFiles.size(), 4);
}

TEST_F (UserPresets, AFolderThatCannotBeWrittenFailsHonestly)
{
    ASSERT_TRUE (presetFolder().getParentDirectory().createDirectory());
    // A plain file now occupies the folder's path, so the directory can't be created there. Its
    // parent has to exist first for this write to succeed.
    ASSERT_TRUE (presetFolder().replaceWithText ("a file where the folder should be"));
    EXPECT_EQ (design.savePreset ("Kick"), "Couldn't save that preset.");
    EXPECT_EQ (processor.getPresetName(), "Init Kick");
}

TEST_F (UserPresets, LoadingResetsTheSoundButKeepsTheTrack)
{
    setTrackSettings();
    setPlain (processor, "drive_amt", 0.9f);
    setPlain (processor, "out_gain", -6.0f);

    // The file's key, seq_on and step2 differ from the values set above (2, 1 and 0 against 9, 0
    // and 2), so obeying them would show. Fine and swing are absent, which catches a reset to
    // defaults instead.
    auto file = writeText ("sparse.twpreset", "<ThudwellPreset name=\"Sparse\">"
                                              "<P id=\"decay\" v=\"300\"/><P id=\"key\" v=\"2\"/>"
                                              "<P id=\"seq_on\" v=\"1\"/><P id=\"step2\" v=\"0\"/>"
                                              "</ThudwellPreset>");
    EXPECT_EQ (design.loadPresetFile (file), "Loaded Sparse");
    EXPECT_EQ (processor.getPresetName(), "Sparse");

    EXPECT_NEAR (plain (processor, "decay"), 300.0f, 1e-2f);
    EXPECT_NEAR (plain (processor, "drive_amt"), tw::findParamDef ("drive_amt")->defaultValue, 1e-6f);
    EXPECT_NEAR (plain (processor, "out_gain"), 0.0f, 1e-6f);
    expectTrackSettingsKept();
}

TEST_F (UserPresets, NameComesFromTheFileWhenTheDocumentHasNone)
{
    EXPECT_EQ (design.loadPresetFile (writeText ("Nameless.twpreset", "<ThudwellPreset/>")), "Loaded Nameless");
    // Only a missing attribute falls back to the file name. An empty one counts as a name, hence
    // the message ending in a space.
    EXPECT_EQ (design.loadPresetFile (writeText ("Blank.twpreset", "<ThudwellPreset name=\"\"/>")), "Loaded ");
    EXPECT_EQ (processor.getPresetName(), "");
}

TEST_F (UserPresets, FilesThatAreNotPresetsChangeNothing)
{
    setPlain (processor, "decay", 555.0f);
    const auto before = snapshot();

    // A missing file, a directory, text that isn't XML, and valid XML with the wrong root tag. The
    // last holds a usable decay of 100, so skipping the tag check would move decay off 555.
    for (auto& file : { dir.getChildFile ("missing.twpreset"), dir, writeText ("a.twpreset", "not xml at all"),
                        writeText ("b.twpreset", "<Thudwell><P id=\"decay\" v=\"100\"/></Thudwell>") })
    {
        EXPECT_EQ (design.loadPresetFile (file), "") << file.getFileName();
        EXPECT_EQ (processor.getPresetName(), "Init Kick");
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (UserPresets, ValuesThatAreNotNumbersNeverReachAParameter)
{
    design.loadPresetFile (writeText ("nan.twpreset", "<ThudwellPreset><P id=\"punch\" v=\"nan\"/>"
                                                      "<P id=\"decay\" v=\"inf\"/><P id=\"eq_mid\" v=\"-1e999\"/>"
                                                      "<P id=\"hold\" v=\"1e39\"/></ThudwellPreset>"));
    for (auto* p : processor.getParameters())
    {
        EXPECT_TRUE (std::isfinite (p->getValue()));
        EXPECT_GE (p->getValue(), 0.0f);
        EXPECT_LE (p->getValue(), 1.0f);
    }
    EXPECT_EQ (plain (processor, "punch"), 0.0f);
    EXPECT_EQ (plain (processor, "decay"), 40.0f);  // as if absent: 0, clamped
    EXPECT_EQ (plain (processor, "eq_mid"), 0.0f);
    // 1e39 is finite as a double but beyond a float's limit of about 3.4e38. Narrowed before
    // clamping it would turn into infinity and be handled like decay above, not end at the top of
    // the range.
    EXPECT_EQ (plain (processor, "hold"), 300.0f);  // a finite number past the range is clamped
}

TEST_F (UserPresets, MenuActions)
{
    setPlain (processor, "rmb_lp", 400.0f);
    design.savePreset ("Mine");
    setPlain (processor, "rmb_lp", 100.0f);

    auto menu = design.presetMenu();
    auto outcome = design.menuChosen (menu, menuIdOf (menu, "Mine"));
    EXPECT_EQ (outcome.action, Action::showMessage);
    EXPECT_EQ (outcome.message, "Loaded Mine");
    EXPECT_NEAR (plain (processor, "rmb_lp"), 400.0f, 1e-2f);

    // Factory ids are one above the program number, which keeps 0 free for a dismissed menu: id 10
    // selects program 9.
    outcome = design.menuChosen (menu, 10);
    EXPECT_EQ (outcome.message, "Preset: Tank Kick");
    EXPECT_EQ (processor.getCurrentProgram(), 9);

    EXPECT_EQ (design.menuChosen (menu, PresetMenu::saveId).action, Action::openSaveDialog);

    // Opening the folder has to recreate it when it's gone. The deletion also removes "Mine" while
    // `menu` still lists it, which the stale-file check below relies on.
    presetFolder().deleteRecursively();
    outcome = design.menuChosen (menu, PresetMenu::openFolderId);
    EXPECT_EQ (outcome.action, Action::revealFolder);
    EXPECT_EQ (outcome.folder, presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory());

    // Dismissed, disabled, unknown, past the listing, or a listed file gone meanwhile: nothing.
    const auto before = snapshot();
    // 41 is one past the last factory id, since programs run from 0 to 39.
    for (int id : { 0, -1, 41, 999, 1001, 1999, 2002 })
        EXPECT_EQ (design.menuChosen (menu, id).action, Action::nothing) << id;
    EXPECT_EQ (design.menuChosen (menu, menuIdOf (menu, "Mine")).action, Action::nothing);
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (processor.getPresetName(), "Tank Kick");
}

TEST_F (UserPresets, StepThroughTheFactoryPresets)
{
    struct Step { const char* from; int delta; int program; const char* name; };
    // Steps wrap around the 40 programs, also when the delta is larger than the list: "Tank Kick"
    // is 9, and 9 - 41 = -32, which wraps to 8.
    const Step steps[] = {
        { "Surprise", +1, 1, "Berghain Rumble" },  // not a factory name: steps from Init Kick
        { "Surprise", -1, 39, "Underwater" },
        { "Underwater", +1, 0, "Init Kick" },
        { "Init Kick", -1, 39, "Underwater" },
        { "Tank Kick", +1, 10, "Rave Pressure" },  // a user preset of a factory name counts as it
        { "Tank Kick", -41, 8, "Distorted Gabber" },
    };

    for (auto& s : steps)
    {
        // Only the name is set, and the program is left over from the previous row, so the name
        // must decide the start. In the second row the program is 1, yet stepping back gives 39,
        // not 0.
        processor.setPresetName (s.from);
        EXPECT_EQ (design.stepPreset (s.delta), juce::String ("Preset: ") + s.name) << s.from << " " << s.delta;
        EXPECT_EQ (processor.getCurrentProgram(), s.program);
    }
}

} // namespace

namespace
{

// The fuzz target's checks over mutations of a saved preset, replayed deterministically.
TEST_F (UserPresets, MutatedFilesKeepEveryParameterInRange)
{
    // Declared first so that it lives until the last mutated document has been probed.
    tw::test::ScopedXmlNameAssertionsAllowed xmlNames;
    processor.setCurrentProgram (8);
    ASSERT_TRUE (design.savePreset ("Seed ~/../x").startsWith ("Saved"));
    auto seedFile = tw::presetfile::list (presetFolder())[0];
    const auto seed = seedFile.loadFileAsString();
    // The seed lives on in memory; removing its file leaves no saved preset behind before the
    // probing starts.
    ASSERT_TRUE (seedFile.deleteFile());

    auto probeDocuments = dir.getChildFile ("probe documents");
    ASSERT_TRUE (probeDocuments.createDirectory());
    auto scratch = dir.getChildFile ("scratch.twpreset");
    // A fixed seed gives the same 400 inputs on each run, so a failure can be reproduced.
    juce::Random random (20240611);

    for (int i = 0; i < 400; ++i)
    {
        // Each pass starts from a fresh copy of the seed, so mutations don't pile up, though
        // `processor` carries its state from one input to the next.
        juce::MemoryBlock bytes (seed.toRawUTF8(), seed.getNumBytesAsUTF8());
        // The fragments aim at different layers: broken markup and entities, numbers too large or
        // too small for a normal double, ids of track settings, path-like names and invalid UTF-8.
        tw::test::mutateBytes (bytes, random,
                               { "<", ">", "/>", "\"", "=", "nan", "-inf", "1e309", "-1e-320", "&amp;", "&#0;", "&#x2F;",
                                 "<?pi?>", "<!DOCTYPE x [<!ENTITY e \"../..\">]>", "&e;", "key", "seq_on", "step1",
                                 "<P id=\"decay\"/>", "name=\"/etc/passwd\"", "name=\"..\"", "\xc3\x28", "<![CDATA[",
                                 "<!--" },
                               16);

        const auto problem = tw::fuzz::probePresetFile (processor, probeDocuments, scratch,
                                                        (const std::uint8_t*) bytes.getData(), bytes.getSize());
        // An empty string means the probe found nothing wrong. The assertion ends the test at the
        // first problem and prints the input that caused it.
        ASSERT_TRUE (problem.isEmpty()) << problem << "\ninput: " << bytes.toString();
    }
}

} // namespace
