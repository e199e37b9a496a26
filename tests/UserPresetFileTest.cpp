/*
 * Checks where preset files live and what goes in and out of them, working on real files in a
 * temporary folder. Both fixture names are aliases of the same class, which supplies dir and
 * writeText(), so they differ in test suite name alone. A sound goes from the parameters through
 * storedValues() and write() to disk, and read() brings it back as an optional that is empty when
 * the input is no preset. readText() does this from a string, fileFor() turns a preset name into a
 * path, and list() finds the files again.
 */
#include "shared/Brand.h"
#include "sound-design/UserPresetFile.h"
#include "support/ParameterHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

namespace pf = tw::presetfile;

using BrandFolder = tw::test::TempFolder;
using PresetFile = tw::test::TempFolder;

// The three steps build on each other: neither folder exists, then the older one, then both. Their
// order matters, since a created folder stays for the rest of the test.
TEST_F (BrandFolder, OlderFolderOnlyWhileTheCurrentOneIsMissing)
{
    const juce::String current ("Talven Techno/Talven Kick Rumble/Presets"), older ("Marl Audio/Thudwell/Presets");
    // Makes documents() resolve below dir, so the result doesn't depend on folders in the real
    // documents directory.
    mw::brand::ScopedDocumentsOverride docs (dir);

    EXPECT_EQ (mw::brand::documents (current, older), dir.getChildFile (current));
    EXPECT_FALSE (dir.getChildFile (current).exists());  // nothing is created

    ASSERT_TRUE (dir.getChildFile (older).createDirectory());
    EXPECT_EQ (mw::brand::documents (current, older), dir.getChildFile (older));

    // With both present the current folder wins, even though the older one is still there.
    ASSERT_TRUE (dir.getChildFile (current).createDirectory());
    EXPECT_EQ (mw::brand::documents (current, older), dir.getChildFile (current));
}

TEST_F (BrandFolder, OverrideEndsWithItsScope)
{
    // Taken before the override exists, as the value to return to once the inner scope has ended.
    const auto real = mw::brand::documents ("a", "b");
    {
        mw::brand::ScopedDocumentsOverride docs (dir);
        EXPECT_TRUE (mw::brand::documents ("a", "b").isAChildOf (dir));
    }
    EXPECT_EQ (mw::brand::documents ("a", "b"), real);
}

TEST_F (PresetFile, WrittenBytes)
{
    auto f = dir.getChildFile ("x.twpreset");
    ASSERT_TRUE (pf::write (f, "Thud", { { "decay", 380.0f }, { "punch", 0.25f } }));
    // Compares the whole text, so the layout is pinned too: CRLF line ends, a blank line after the
    // declaration, and a whole number written with its decimal, 380.0.
    EXPECT_EQ (f.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<ThudwellPreset name=\"Thud\">\r\n"
               "  <P id=\"decay\" v=\"380.0\"/>\r\n"
               "  <P id=\"punch\" v=\"0.25\"/>\r\n"
               "</ThudwellPreset>\r\n");
}

// Every sound parameter, in catalogue order, and none of the track's own settings; values come
// back exactly.
TEST_F (PresetFile, StoresTheSoundNotTheTrackAndReadsItBackExactly)
{
    // 777.7 and -4.2 have no exact binary form, so the written text must carry enough digits to
    // give back the same float.
    tw::test::ParameterHost host;
    host.setPlain ("decay", 777.7f);
    host.setPlain ("eq_mid", -4.2f);
    host.setPlain ("drive_type", 4.0f);

    const auto values = pf::storedValues (host.apvts);
    juce::StringArray ids;
    for (auto& [id, v] : values)
        ids.add (id);

    // Built from the parameter catalogue, so a new parameter outside the three excluded groups is
    // expected here without an edit.
    juce::StringArray expected;
    for (auto& def : tw::paramDefs())
        if (def.group != "tune" && def.group != "seq" && def.group != "steps")
            expected.add (def.id);
    EXPECT_EQ (ids.joinIntoString (" "), expected.joinIntoString (" "));
    // The fixed count does need an edit when a sound parameter is added or removed, which makes a
    // change to the stored set a deliberate one.
    EXPECT_EQ (ids.size(), 47);

    auto f = dir.getChildFile ("round trip.twpreset");
    ASSERT_TRUE (pf::write (f, "Round Trip", values));
    auto back = pf::read (f);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->name, juce::String ("Round Trip"));
    EXPECT_EQ (back->changes, values);
    // Values already in range pass through read() without being counted as mended.
    EXPECT_EQ (back->mendedValues, 0);
}

TEST_F (PresetFile, NotAPresetReadsAsNothing)
{
    EXPECT_FALSE (pf::read (dir.getChildFile ("missing.twpreset")));
    EXPECT_FALSE (pf::read (dir));
    EXPECT_FALSE (pf::read (writeText ("empty.twpreset", {})));
    EXPECT_FALSE (pf::read (writeText ("text.twpreset", "decay = 300")));
    EXPECT_FALSE (pf::read (writeText ("other.twpreset", "<OtherPreset name=\"x\"><P id=\"decay\" v=\"300\"/></OtherPreset>")));
    // JUCE's own parser would never return from this one.
    EXPECT_FALSE (pf::read (writeText ("hang.twpreset", "<ThudwellPreset name=\"x\"><?pi?>text</ThudwellPreset>")));
    EXPECT_FALSE (pf::read (writeText ("broken.twpreset", "<ThudwellPreset name=\"x\"><P id=\"decay\" v=\"300\"")));

    juce::MemoryBlock noise;
    // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    juce::Random r (3);
    for (int i = 0; i < 4096; ++i)
        noise.append (&(const char&) (char) r.nextInt (256), 1);
    auto bin = dir.getChildFile ("noise.twpreset");
    ASSERT_TRUE (bin.replaceWithData (noise.getData(), noise.getSize()));
    EXPECT_FALSE (pf::read (bin));
}

TEST_F (PresetFile, ElementRules)
{
    auto c = pf::readText ("<thudwellpreset>"                       // tags match without case
                           "<P id=\"key\" v=\"3\"/>"                // the track's settings never load
                           "<P id=\"seq_on\" v=\"0\"/>"
                           "<P id=\"step3\" v=\"2\"/>"
                           "<P id=\"nonsense\" v=\"2\"/>"
                           "<Q id=\"decay\" v=\"300\"/>"
                           "<p id=\"hold\" v=\"33\"/>"
                           "<P id=\"decay\"/>"                      // no value: 0, clamped to 40 ms
                           "<P id=\"punch\" v=\"nan\"/>"            // not finite: as if absent
                           "<P id=\"eq_low\" v=\"-inf\"/>"
                           "<P id=\"sub_level\" v=\"1e300\"/>"      // beyond float: clamped, never inf
                           "<P id=\"click_tone\" v=\"99999\"/>"     // clamped to 12 kHz
                           "<P id=\"DECAY\" v=\"300\"/>"            // ids are exact
                           "<P id=\"rmb_lp\" v=\"  150.5 \"/>"
                           "<P id=\"click_level\" v=\"1e9999999999\"/>"   // overflowed JUCE's parser (UBSan)
                           "</thudwellpreset>");
    ASSERT_TRUE (c.has_value());
    EXPECT_FALSE (c->name.has_value());
    // Eight of the fourteen elements survive, in file order. Dropped are key, seq_on, step3,
    // nonsense, the Q element and the upper-case DECAY. A number that isn't finite gives 0 here,
    // while a finite one out of range goes to the nearest limit, as 99999 becomes 12000.
    const tw::ChangeList expected { { "hold", 33.0f },        { "decay", 40.0f },        { "punch", 0.0f },
                                    { "eq_low", 0.0f },       { "sub_level", 1.0f },     { "click_tone", 12000.0f },
                                    { "rmb_lp", 150.5f },     { "click_level", 0.0f } };
    EXPECT_EQ (c->changes, expected);
    // Narrower than "differs from the file": hold and rmb_lp load as written, the other six don't,
    // yet three are counted.
    EXPECT_EQ (c->mendedValues, 3);
}

// A missing name attribute gives an empty optional, as in ElementRules; a present but empty one
// gives an optional holding an empty string. A preset without any P elements is still valid.
TEST_F (PresetFile, EmptyNameIsStillAName)
{
    auto c = pf::readText ("<ThudwellPreset name=\"\"/>");
    ASSERT_TRUE (c.has_value());
    EXPECT_EQ (c->name, juce::String());
    EXPECT_TRUE (c->changes.empty());
}

// A preset file must not be able to pull the text of another file into the sound or its name.
TEST_F (PresetFile, ExternalEntitiesAreNotLoaded)
{
    // Sits beside the preset, where the relative SYSTEM name would find it if the parser looked.
    writeText ("secret.dtd", "<!ENTITY leak \"SECRET\">");
    auto f = writeText ("leak.twpreset", "<?xml version=\"1.0\"?>\n<!DOCTYPE ThudwellPreset SYSTEM \"secret.dtd\">\n"
                                         "<ThudwellPreset name=\"&leak;\"/>");
    // The document type is skipped, never read, and a reference to an entity nobody defined
    // leaves a text that is not XML.
    EXPECT_FALSE (pf::read (f).has_value());
}

TEST_F (PresetFile, FileNamesStayInsideTheFolder)
{
    // A null fileName marks a name with nothing usable left, for which fileFor() must return a
    // default File.
    struct Case { const char* name; const char* fileName; };
    const Case cases[] = {
        { "Dark Kick", "Dark Kick.twpreset" },
        { "../../x", "x.twpreset" },             // separators dropped, then the leading dots
        { "/etc/x", "etcx.twpreset" },
        { "a\\b", "ab.twpreset" },
        { "~root", "~root.twpreset" },            // not a home folder
        { "~", "~.twpreset" },
        { ".hidden", "hidden.twpreset" },        // would be left out of the listing
        { "what? kick*", "what kick.twpreset" },
        { "..", nullptr },
        { "...", nullptr },
        { ". .", nullptr },
        { ". . kick", "kick.twpreset" },
        { "///", nullptr },
        { "", nullptr },
    };

    // Two levels below dir on purpose: "../../x" taken literally would land in dir itself, where
    // the recursive search at the end would find it.
    const auto folder = dir.getChildFile ("Kick/Presets");
    ASSERT_TRUE (folder.createDirectory());
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto f = pf::fileFor (folder, c.name);
        if (c.fileName == nullptr)
        {
            EXPECT_EQ (f, juce::File());
            continue;
        }
        EXPECT_EQ (f.getParentDirectory(), folder);
        EXPECT_EQ (f.getFileName(), juce::String (c.fileName));
        // The raw name goes into the file's contents, while the path comes from the cleaned one.
        ASSERT_TRUE (pf::write (f, c.name, {}));
        EXPECT_TRUE (f.existsAsFile());
    }

    // Everything written landed in the folder itself.
    auto written = dir.findChildFiles (juce::File::findFiles, true);
    // Fourteen names less the five refused leaves nine. The cleaned names all differ, so none
    // overwrites another and the count would reveal a stray or lost file.
    EXPECT_EQ (written.size(), 9);
    for (auto& f : written)
        EXPECT_EQ (f.getParentDirectory(), folder) << f.getFullPathName();
}

TEST_F (PresetFile, ListingIsSortedAndFlat)
{
    for (auto* name : { "b.twpreset", "A.twpreset", "a.twpreset", "c.txt", "c.twpreset.bak" })
        writeText (name, "<ThudwellPreset/>");
    // Subfolders aren't searched, and a folder whose own name ends in .twpreset isn't taken for a
    // preset.
    dir.getChildFile ("sub").createDirectory();
    writeText ("sub/deeper.twpreset", "<ThudwellPreset/>");
    dir.getChildFile ("folder.twpreset").createDirectory();

    juce::StringArray names;
    for (auto& f : pf::list (dir))
        names.add (f.getFileName());
    // c.txt and c.twpreset.bak are missing because the name must end in the preset extension.
    // Upper and lower case sort together, with A before a.
    EXPECT_EQ (names.joinIntoString (" "), "A.twpreset a.twpreset b.twpreset");

    // A folder that doesn't exist yet lists as empty, so callers needn't create it first.
    EXPECT_TRUE (pf::list (dir.getChildFile ("no such folder")).isEmpty());
}

} // namespace
