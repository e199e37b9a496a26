// The kickrender command line, called in-process: good invocations and the files they write,
// bad ones with their one-line errors, exit codes and no output files.

#include "plugin/PluginProcessor.h"
#include "render/RenderCli.h"
#include "shared/MarlLink.h"
#include "support/ExportSandbox.h"
#include "sound-design/UserPresetFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tw::render
{
namespace
{

// Each test gives runKickRender a list of arguments and then checks three things: the exit code,
// the text it printed, and the files that exist below the sandbox folder dir.
class KickRenderCliTest : public test::ExportSandbox
{
protected:
    // Every call starts with new streams and replaces both out and err, so a test has to check the
    // text of one run before it starts the next.
    int run (juce::StringArray args)
    {
        juce::MemoryOutputStream o, e;
        const int code = runKickRender (args, o, e);
        out = o.toString();
        err = e.toString();
        return code;
    }

    // Full paths keep the arguments independent of the folder the tests are started from.
    juce::String path (const juce::String& relative) const { return dir.getChildFile (relative).getFullPathName(); }

    // Names of all files below the temporary folder, relative to it, hidden ones included.
    juce::StringArray filesWritten() const
    {
        // Only files are listed, so an empty folder that a run leaves behind does not show up
        // here.
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (dir));
        // The file system promises no order, so the names are sorted, with case counting. Expected
        // lists must be in that order too: "F1.wav" comes before "F1_2.wav" because '.' sorts
        // before '_'.
        names.sort (false);
        return names;
    }

    // The output and error text of the latest run only.
    juce::String out, err;
};

using test::readWav;

TEST_F (KickRenderCliTest, BadInvocationsFailWithOneLineAndWriteNothing)
{
    // Three wrong inputs for the cases below: bytes that are no state, XML whose root element is
    // not a preset's, and a folder where a file is wanted.
    ASSERT_TRUE (dir.getChildFile ("junk.bin").replaceWithText ("not a state"));
    ASSERT_TRUE (dir.getChildFile ("junk.twpreset").replaceWithText ("<Other/>"));
    ASSERT_TRUE (dir.getChildFile ("a-folder").createDirectory());
    {
        // A state in JUCE's container whose text JUCE's parser never returns from.
        const juce::String text = "<Thudwell><?x?>t</Thudwell>";
        juce::MemoryOutputStream hostile;
        hostile.write ("VC2!", 4);
        // The length counts the closing null byte: the text has 27 characters, all ASCII and so
        // one byte each, which makes 28.
        hostile.writeInt (text.length() + 1);
        hostile << text;
        // The << above writes the text without a terminator, so the null byte has to be added by
        // hand.
        hostile.writeByte (0);
        ASSERT_TRUE (dir.getChildFile ("hostile.state").replaceWithData (hostile.getData(), hostile.getDataSize()));
    }
    // Devices, a link to one and a named pipe: read, they never end or never start.
    const auto zeroLink = dir.getChildFile ("zero.state"), pipe = dir.getChildFile ("pipe.state");
    // The link sits in the temporary folder under an ordinary state name, so only a look at what
    // it points to can tell that it is a device.
    ASSERT_EQ (::symlink ("/dev/zero", zeroLink.getFullPathName().toRawUTF8()), 0);
    // Opening a pipe that has no writer blocks, so the command must refuse it before opening it.
    // Mode 0600 lets the owner read it, which leaves the kind of file as the reason for refusal,
    // not its permissions.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // Taken once all the inputs are in place, so that any later difference comes from a run.
    const auto existing = filesWritten();

    // Options are tried both as two words and with an equals sign. "-128" has to be taken as the
    // value of --bpm, not as another option, and so fails on its range. The pattern
    // "x...x...x...x...x" has 17 steps and is refused, as is an empty one.
    const struct
    {
        juce::StringArray args;
        // A part of the expected error; it may stand anywhere in the line.
        const char* message;
    } cases[] = {
        { { "hit", "--state", "/dev/zero" }, "not a regular file" },
        { { "hit", "--state", "/dev/urandom" }, "not a regular file" },
        { { "hit", "--state", zeroLink.getFullPathName() }, "not a regular file" },
        { { "hit", "--state", pipe.getFullPathName() }, "not a regular file" },
        { { "hit", "--preset-file", "/dev/zero" }, "not a regular file" },
        { { "hit", "--preset-file", zeroLink.getFullPathName() }, "not a regular file" },
        { { "hit", "--preset-file", pipe.getFullPathName() }, "not a regular file" },
        { {}, "say what to render" },
        { { "snare" }, "unknown render \"snare\"" },
        { { "hit", "--loud" }, "unknown option \"--loud\"" },
        { { "hit", "--preset" }, "--preset needs a value" },
        { { "hit", "--preset", "Berghan Rumble" }, "unknown preset \"Berghan Rumble\"; closest: \"Berghain Rumble\"" },
        { { "hit", "--preset", "Init Kick", "--all-factory" }, "choose one sound" },
        { { "hit", "--preset-file", path ("missing.twpreset") }, "no such file" },
        { { "hit", "--preset-file", path ("a-folder") }, "it is a folder" },
        { { "hit", "--preset-file", path ("junk.twpreset") }, "not a Talven Kick Rumble preset" },
        { { "hit", "--state", path ("junk.bin") }, "not a saved Talven Kick Rumble state" },
        { { "hit", "--state", path ("hostile.state") }, "not a saved Talven Kick Rumble state" },
        { { "loop", "--bpm", "500" }, "tempo \"500\" is out of range" },
        { { "loop", "--bpm=19.9" }, "out of range" },
        { { "loop", "--bpm", "12O" }, "out of range" },
        { { "loop", "--bpm", "-128" }, "out of range" },
        { { "loop", "--pattern", "x...y..." }, "bad pattern \"x...y...\"" },
        { { "loop", "--pattern", "x...x...x...x...x" }, "bad pattern" },
        { { "loop", "--pattern=" }, "bad pattern" },
        { { "hit", "--key", "H" }, "bad key \"H\"" },
        { { "hit", "--octave", "3" }, "bad octave \"3\"" },
        { { "hit", "loop", "-o", path ("x.wav") }, "-o writes one file" },
        { { "hit", "--all-factory", "-o", path ("x.wav") }, "-o writes one file" },
        { { "hit", "-o", path ("x.wav"), "--out-dir", path ("d") }, "choose one destination" },
        { { "hit", "-o", path ("a-folder") }, "is a folder" },
        { { "hit", "-o", path ("x.mid") }, "a WAV file must end in .wav" },
        { { "midi", "-o", path ("x.wav") }, "a MIDI file must end in .mid" },
        { { "hit", "--out-dir", path ("junk.bin") }, "is a file, not a folder" },
    };

    // The checks are EXPECTs, so one failing case does not hide the others, and each prints the
    // invocation it belongs to.
    for (const auto& c : cases)
    {
        const auto invocation = c.args.joinIntoString (" ");
        EXPECT_EQ (run (c.args), exitBadInput) << invocation;
        EXPECT_TRUE (err.startsWith ("kickrender: ")) << invocation << " -> " << err;
        EXPECT_TRUE (err.contains (c.message)) << invocation << " -> " << err;
        // The first newline must also be the last character, which allows exactly one line. Empty
        // text would pass here, as -1 equals 0 - 1, but the "kickrender: " check above rules that
        // out.
        EXPECT_EQ (err.indexOfChar ('\n'), err.length() - 1) << "one line: " << err;
        EXPECT_TRUE (out.isEmpty()) << invocation;
        // Compares names, not contents. The list is not taken anew between cases, so a stray file
        // makes every later case fail too; the first failure is the one to look at.
        EXPECT_EQ (filesWritten(), existing) << invocation;
    }
}

TEST_F (KickRenderCliTest, HelpAndListingsExitCleanly)
{
    EXPECT_EQ (run ({ "--help" }), exitOk);
    // Only the start is compared, so the help may print more after the usage text.
    EXPECT_TRUE (out.startsWith (kickRenderUsage()));
    for (const char* word : { "hit", "kick-loop", "rumble", "midi", "--all-factory", "--state", "--pattern", "Exit status" })
        EXPECT_TRUE (out.contains (word)) << word;

    EXPECT_EQ (run ({ "-h", "snare" }), exitBadInput);   // bad words still count

    EXPECT_EQ (run ({ "--list-presets" }), exitOk);
    EXPECT_TRUE (out.contains ("Init Kick"));
    EXPECT_TRUE (out.contains ("Hard techno roll"));
    EXPECT_TRUE (err.isEmpty());
}

TEST_F (KickRenderCliTest, HitToAnExplicitFileAndToTheExportFolder)
{
    // The preset is found although its name is typed in lower case, and the folder "renders" does
    // not exist until this run creates it.
    EXPECT_EQ (run ({ "hit", "--preset", "init kick", "-o", path ("renders/kick.wav") }), exitOk) << err;
    const auto kick = dir.getChildFile ("renders/kick.wav");
    EXPECT_EQ (out, "Wrote " + kick.getFullPathName() + "\n");
    auto reader = readWav (kick);
    // An ASSERT, because the lines below dereference the reader.
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    // Run again: an explicit target is replaced, not numbered.
    EXPECT_EQ (run ({ "hit", "-o", path ("renders/kick.wav") }), exitOk);
    // Without a destination, the export folder under the documents folder, never overwriting.
    EXPECT_EQ (run ({ "hit" }), exitOk);
    // The first of these two runs takes the plain name, so this one must get the "_2" ending and
    // leave the earlier file alone.
    EXPECT_EQ (run ({ "hit" }), exitOk);
    EXPECT_EQ (filesWritten(), juce::StringArray ({ "Documents/Talven Techno/Talven Kick Rumble/Exports/Talven-Kick-Init-Kick-Hit-F1.wav",
                                                    "Documents/Talven Techno/Talven Kick Rumble/Exports/Talven-Kick-Init-Kick-Hit-F1_2.wav",
                                                    "renders/kick.wav" }));
}

// The loop length checked below comes from the tempo: 16 beats * 60 / 132 * 48000 samples a second
// = 349090.9, rounded to 349091.
TEST_F (KickRenderCliTest, AllFiveWithKeyOctaveTempoAndPattern)
{
    EXPECT_EQ (run ({ "all", "--key", "c#", "--octave=2", "--bpm", "132", "--pattern", "X.x.g", "--out-dir", path ("pack") }),
               exitOk) << err;
    // In file names "c#" becomes "Cs", since '#' is left out. The tempo appears only on the loops
    // and the rumble; the hit goes without it, and the pattern has neither sound, key nor tempo in
    // its name.
    EXPECT_EQ (filesWritten(), juce::StringArray ({ "pack/Talven-Kick-Init-Kick-Hit-Cs2.wav",
                                                    "pack/Talven-Kick-Init-Kick-Kick-Loop-Cs2-132bpm.wav",
                                                    "pack/Talven-Kick-Init-Kick-Loop-Cs2-132bpm.wav",
                                                    "pack/Talven-Kick-Init-Kick-Rumble-Cs2-132bpm.wav",
                                                    "pack/Talven-Kick-Pattern.mid" }));
    EXPECT_EQ (out.upToFirstOccurrenceOf ("\n", false, false), "Wrote " + path ("pack/Talven-Kick-Init-Kick-Hit-Cs2.wav"));

    // Sixteen beats at 132 BPM.
    EXPECT_EQ (readWav (dir.getChildFile ("pack/Talven-Kick-Init-Kick-Loop-Cs2-132bpm.wav"))->lengthInSamples, 349091);

    // Five steps of pattern: accent, on and ghost on steps 0, 2 and 4, repeating every 5 steps.
    juce::FileInputStream in (dir.getChildFile ("pack/Talven-Kick-Pattern.mid"));
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    std::vector<std::pair<double, int>> ons;
    // Times stay in ticks as read from the file. Note-offs are in the same track and are skipped.
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isNoteOn())
            ons.emplace_back (e->message.getTimeStamp(), e->message.getVelocity());
    // Guards the indexing of the first six notes below.
    ASSERT_GE (ons.size(), 6u);
    // A step is 240 ticks, so steps 0, 2 and 4 fall on 0, 480 and 960. Five steps make 1200 ticks,
    // where the pattern starts again: 1200, 1680 and 2160. The velocities are 127 for an accent,
    // 104 for a plain step and 57 for a ghost.
    const std::pair<double, int> expected[] = { { 0, 127 }, { 480, 104 }, { 960, 57 }, { 1200, 127 }, { 1680, 104 }, { 2160, 57 } };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (ons[i], expected[i]) << i;
}

TEST_F (KickRenderCliTest, ReadyMadePatternByName)
{
    // --pattern takes a name as well as a string of steps, and the case of the name does not
    // matter.
    EXPECT_EQ (run ({ "midi", "--pattern", "half-TIME", "-o", path ("half.mid") }), exitOk) << err;
    juce::FileInputStream in (dir.getChildFile ("half.mid"));
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    int notes = 0;
    for (const auto* e : *midi.getTrack (0))
        notes += e->message.isNoteOn() ? 1 : 0;
    // At two kicks a bar, eight notes mean that the file holds four bars.
    EXPECT_EQ (notes, 8);   // two kicks a bar
}

TEST_F (KickRenderCliTest, SoundFromASavedStateAndFromAPresetFile)
{
    {
        // The processor is gone before the renders start, so they can get the sound only from the
        // two files.
        ThudwellProcessor p;
        auto* key = p.apvts.getParameter ("key");
        // The parameter takes a value from 0 to 1, so the key number, counted in semitones from C,
        // has to be converted first.
        key->setValueNotifyingHost (key->convertTo0to1 (9.0f));   // A
        p.setPresetName ("Stored Kick");
        juce::MemoryBlock state;
        // The key and the name must be set before this call, or the saved state would not hold
        // them.
        p.getStateInformation (state);
        ASSERT_TRUE (dir.getChildFile ("song.state").replaceWithData (state.getData(), state.getSize()));

        ASSERT_TRUE (presetfile::write (dir.getChildFile ("Fat One.twpreset"), "Fat One", presetfile::storedValues (p.apvts)));
    }

    EXPECT_EQ (run ({ "hit", "--state", path ("song.state"), "--out-dir", path ("out") }), exitOk) << err;
    EXPECT_EQ (run ({ "hit", "--preset-file", path ("Fat One.twpreset"), "--key", "G", "--out-dir", path ("out") }), exitOk) << err;
    // Both the name and the key come from the state, as the command gave neither. The second
    // render names its key, so G must win over whatever the preset would give.
    EXPECT_TRUE (dir.getChildFile ("out/Talven-Kick-Stored-Kick-Hit-A1.wav").existsAsFile());
    EXPECT_TRUE (dir.getChildFile ("out/Talven-Kick-Fat-One-Hit-G1.wav").existsAsFile());
}

TEST_F (KickRenderCliTest, RendersStayOutOfTheKeyLink)
{
    // Another live instance published C with the link on. A render with its own key neither
    // follows that, nor publishes its key, nor registers: the file stays byte for byte.
    const auto linkFile = dir.getChildFile ("Link.xml");
    // The link's clock stands still, so that instance is live whenever the render would look,
    // however long the render takes.
    const auto time = juce::Time::currentTimeMillis();
    // The clock and the override below must both outlive the run. The stamps in the file use the
    // same time, so the other instance's entry has an age of zero throughout.
    const mw::ScopedLinkClock stillNow ([time] { return time; });
    const juce::String now (time);
    // Each way of joining in would show: following the link would put C in the file name instead
    // of A, publishing would change the key attribute, and registering would add a Member.
    const juce::String text = "<MarlLink key=\"0\" scale=\"0\" stamp=\"" + now + "\" from=\"abcdef012345\">"
                              "<Member id=\"abcdef012345\" name=\"Other\" linked=\"1\" seen=\"" + now + "\"/></MarlLink>";
    ASSERT_TRUE (linkFile.replaceWithText (text));
    const mw::ScopedLinkFileOverride link (linkFile);

    EXPECT_EQ (run ({ "hit", "--key", "A", "--out-dir", path ("out") }), exitOk) << err;
    EXPECT_EQ (linkFile.loadFileAsString(), text);
    EXPECT_TRUE (dir.getChildFile ("out/Talven-Kick-Init-Kick-Hit-A1.wav").existsAsFile());
}

TEST_F (KickRenderCliTest, AllFactoryKicksInOneCallWithProgress)
{
    EXPECT_EQ (run ({ "hit", "--all-factory", "--out-dir", path ("pack") }), exitOk) << err;
    // The final newline is trimmed so that it can't count as one more, empty line.
    const auto lines = juce::StringArray::fromLines (out.trimEnd());
    // Each preset prints a progress line and a "Wrote" line, and one "Done" line closes the list:
    // 81 in all. The fortieth preset's progress line is therefore at index 39 * 2 = 78.
    ASSERT_EQ (lines.size(), 40 * 2 + 1);
    EXPECT_EQ (lines[0], "[1/40] Init Kick");
    EXPECT_TRUE (lines[1].startsWith ("Wrote " + path ("pack/Talven-Kick-Init-Kick-Hit-")));
    EXPECT_TRUE (lines[78].startsWith ("[40/40] "));
    EXPECT_EQ (lines[80], "Done: 40 files from 40 presets.");
    // Forty names on disk show that no render replaced another's file.
    EXPECT_EQ (filesWritten().size(), 40);
}

TEST_F (KickRenderCliTest, WriteFailureExitsWithOneAndLeavesNothing)
{
    // A plain file stands where a folder is needed, so creating the folder fails whatever rights
    // the user running the tests has.
    ASSERT_TRUE (dir.getChildFile ("blocker").replaceWithText ("x"));
    EXPECT_EQ (run ({ "hit", "-o", path ("blocker/kick.wav") }), exitFailed);
    EXPECT_TRUE (err.startsWith ("kickrender: couldn't write"));
    // "blocker/sub" does not exist yet, so it is not refused as bad input like an --out-dir that
    // is itself a file; it fails only when the folder has to be made.
    EXPECT_EQ (run ({ "midi", "--out-dir", path ("blocker/sub") }), exitFailed);
    EXPECT_EQ (filesWritten(), juce::StringArray ("blocker"));
}

TEST (ClosestPresetNames, NearMissesAndPartsComeFirst)
{
    EXPECT_EQ (closestPresetNames ("init kik", 1)[0], "\"Init Kick\"");
    // A whole word of a name ranks first even though seven more characters are needed to complete
    // it.
    EXPECT_EQ (closestPresetNames ("berghain", 1)[0], "\"Berghain Rumble\"");
    // An empty name still gets as many suggestions as were asked for.
    EXPECT_EQ (closestPresetNames ("", 3).size(), 3);
    EXPECT_EQ (closestPresetNames ("  UNDERWATR  ", 1)[0], "\"Underwater\"");
}

// A long unknown name hung the renderer: the distance indexed a juce::String by position, which
// walks UTF-8 from the start each time (8,000 characters took 21 s, 16,000 took 119 s). What is
// compared is bounded, so the suggestions for any name are those for its first code points.
TEST (ClosestPresetNames, AnyLengthOfNameIsComparedByABoundedPrefix)
{
    const auto umlauts = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xbc"), 16000);
    // The second name starts with a real preset and goes on for 1048576 more characters. In the
    // third, the leading blanks must not use up the compared prefix.
    const juce::String typed[] = { umlauts, "Berghain Rumble" + juce::String::repeatedString ("x", 1 << 20),
                                   juce::String::repeatedString (" ", 1000) + "init kik" };

    for (const auto& name : typed)
    {
        const auto key = presetNameKey (name);
        EXPECT_LE (key.size(), (size_t) maxComparedCodePoints);

        // The key is turned back into a name and looked up again. Equal suggestions show that
        // nothing beyond the key had any influence.
        juce::String prefix;
        for (auto c : key)
            prefix << juce::String::charToString ((juce::juce_wchar) c);
        EXPECT_EQ (closestPresetNames (name), closestPresetNames (prefix)) << prefix;
    }

    // Exactly the limit, so a long name is cut there and no earlier.
    EXPECT_EQ (presetNameKey (umlauts).size(), (size_t) maxComparedCodePoints);
    EXPECT_EQ (presetNameKey (typed[2]), U"init kik");

    juce::MemoryOutputStream out, err;
    // The same bound has to hold on the way through the command line, where the overlong name is
    // an ordinary unknown preset with a useful suggestion.
    EXPECT_EQ (runKickRender ({ "hit", "--preset", typed[1] }, out, err), exitBadInput);
    EXPECT_TRUE (err.toString().contains ("closest: \"Berghain Rumble\""));
}

} // namespace
} // namespace tw::render
