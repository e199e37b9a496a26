// The export files behind the drag tiles: folder, names, WAV and MIDI contents, read back with
// JUCE's own readers, and what a failed export leaves behind (nothing).

#include "plugin/PluginProcessor.h"
#include "render/ExportFiles.h"
#include "render/OfflineRender.h"
#include "shared/Brand.h"
#include "support/AudioFileBytes.h"
#include "support/ExportSandbox.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

using tw::test::setPlain;

namespace tw::render
{
namespace
{

// GoogleTest builds a new fixture object for every test, so parameter, tempo or sample changes
// made in one test don't reach the next.
class ExportFilesTest : public test::ExportSandbox
{
protected:
    // Every name in the export folder, hidden files included (JUCE lists them unless told not to).
    juce::StringArray namesInExports() const
    {
        juce::StringArray names;
        for (const auto& f : exports().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        // The order in which a directory is listed depends on the file system; sorting
        // (case-sensitively) makes the list comparable with a fixed one.
        names.sort (false);
        return names;
    }

    ThudwellProcessor processor;
};

using test::readWav;

// The seed is fixed, so repeated calls with the same length give the same buffer. The left channel
// is noise from -1 up to 1, the right a sine at half level; because they differ, swapped or
// duplicated channels would fail the comparison.
juce::AudioBuffer<float> testSignal (int n)
{
    juce::AudioBuffer<float> b (2, n);
    juce::Random r (7);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, r.nextFloat() * 2.0f - 1.0f);
        b.setSample (1, i, 0.5f * std::sin ((float) i * 0.01f));
    }
    return b;
}

TEST_F (ExportFilesTest, WavIsStereo24Bit48kAndHoldsTheBuffer)
{
    const auto buffer = testSignal (10000);
    // The name is passed with spaces and the file is expected with hyphens, so the conversion
    // happens inside writeWav.
    const auto file = writeWav (buffer, "Talven Kick Test");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file, exports().getChildFile ("Talven-Kick-Test.wav"));

    auto reader = readWav (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_FALSE (reader->usesFloatingPointData);
    ASSERT_EQ (reader->lengthInSamples, 10000);
    // writeWav gets a bare buffer and a name, with no tempo or key to describe, so the file must
    // carry no metadata.
    EXPECT_EQ (reader->metadataValues.size(), 0);

    juce::AudioBuffer<float> back (2, 10000);
    ASSERT_TRUE (reader->read (&back, 0, 10000, 0, true, true));
    // One step of a 24-bit sample is 1/8388608. The tolerance of 1.5 steps leaves room for
    // rounding or truncation on the way to integers, but not for a lower bit depth. ASSERT stops
    // at the first bad sample instead of reporting up to 20000 of them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 10000; ++i)
            ASSERT_NEAR (back.getSample (ch, i), buffer.getSample (ch, i), 1.5f / 8388608.0f) << ch << " " << i;

    // Only the finished file is left: no temporary sibling.
    EXPECT_EQ (namesInExports(), juce::StringArray ("Talven-Kick-Test.wav"));
}

TEST_F (ExportFilesTest, OlderBrandFolderIsUsedOnlyWhileTheNewOneIsMissing)
{
    // The order matters here: the older folder has to exist alone first, because once the new one
    // is created the answer changes even though the older folder is still there.
    const auto older = documents().getChildFile ("Marl Audio/Thudwell/Exports");
    ASSERT_TRUE (older.createDirectory());
    EXPECT_EQ (exportFolder(), older);
    // Asking for the folder must not create the new one as a side effect, or the older folder
    // would be passed over from the second call on.
    EXPECT_FALSE (exports().exists());

    ASSERT_TRUE (exports().createDirectory());
    EXPECT_EQ (exportFolder(), exports());
}

TEST_F (ExportFilesTest, SnapshotTakesEverythingARenderReads)
{
    setPlain (processor, "decay", 321.0f);
    setPlain (processor, "key", 9.0f);
    // Step parameters count from 1 and the pattern's array from 0, so "step3" is read back as
    // steps[2] below.
    setPlain (processor, "step3", (float) stepGhost);
    setPlain (processor, "seq_len", 7.0f);
    processor.setPresetName ("Snapshot Kick");
    // 133.25 is exact in binary floating point, which lets the tempo be compared with EXPECT_EQ
    // below.
    processor.hostBpm = 133.25;
    const auto wav = test::wavOf (test::makeSine (1, 4410, 44100.0, 200.0, 0.5f), 44100.0);
    juce::String error;
    ASSERT_TRUE (processor.layerSampleFile (wav, "layer.wav", error)) << error;

    const auto sound = snapshotOf (processor);
    EXPECT_EQ (sound.settings, settingsFromState (processor.apvts));
    EXPECT_NEAR (sound.settings.decay, 321.0f, 0.01f);
    EXPECT_EQ (sound.settings.key, 9);
    EXPECT_EQ (sound.pattern, patternFromState (processor.apvts));
    EXPECT_EQ (sound.pattern.steps[2], stepGhost);
    EXPECT_EQ (sound.pattern.length, 7);
    EXPECT_EQ (sound.sample, processor.engine.getSample());
    ASSERT_NE (sound.sample, nullptr);
    EXPECT_EQ (sound.presetName, "Snapshot Kick");
    EXPECT_EQ (sound.bpm, 133.25);

    // A value, not a view: later changes to the processor leave it as it was.
    setPlain (processor, "decay", 900.0f);
    // The snapshot has to hold on to the sample itself, so that a render can still use it after
    // the layer is gone from the processor.
    processor.removeSampleLayer();
    EXPECT_NEAR (sound.settings.decay, 321.0f, 0.01f);
    EXPECT_NE (sound.sample, nullptr);
}

TEST_F (ExportFilesTest, NamesCarryPresetKeyOctaveAndTempoAndAreNeverReused)
{
    // Init Kick defaults: key F, octave 1.
    EXPECT_EQ (exportName (snapshotOf (processor), "Hit"), "Talven Kick Init Kick Hit F1");

    // Both exports have the same base name, so the second needs a counter. After a name ending in
    // a digit it is set off with an underscore, as F12 would read as another octave; after
    // "128bpm" further down it follows directly.
    const auto first = exportFile (snapshotOf (processor), Export::Hit);
    const auto second = exportFile (snapshotOf (processor), Export::Hit);
    EXPECT_EQ (first.getFileName(), "Talven-Kick-Init-Kick-Hit-F1.wav");
    EXPECT_EQ (second.getFileName(), "Talven-Kick-Init-Kick-Hit-F1_2.wav");

    // The tempo is set before the loop exports because their names and lengths depend on it; the
    // hit's name above has none.
    processor.hostBpm = 128.0;
    EXPECT_EQ (exportFile (snapshotOf (processor), Export::Loop).getFileName(), "Talven-Kick-Init-Kick-Loop-F1-128bpm.wav");
    EXPECT_EQ (exportFile (snapshotOf (processor), Export::Loop).getFileName(), "Talven-Kick-Init-Kick-Loop-F1-128bpm2.wav");
    EXPECT_EQ (exportBaseName (snapshotOf (processor), Export::KickLoop), "Talven Kick Init Kick Kick Loop F1 128bpm");
    EXPECT_EQ (exportBaseName (snapshotOf (processor), Export::Rumble), "Talven Kick Init Kick Rumble F1 128bpm");

    // The earlier files were left as they were.
    EXPECT_EQ (namesInExports().size(), 4);
    EXPECT_EQ (readWav (first)->lengthInSamples, renderHit (settingsFromState (processor.apvts), nullptr).getNumSamples());
}

TEST_F (ExportFilesTest, SharpKeysAreSpeltWithAnSInFileNames)
{
    // "#" is not kept in legal file names: C# and C would share one.
    setPlain (processor, "key", 1.0f);   // C#
    setPlain (processor, "octave", 2.0f);
    EXPECT_EQ (exportName (snapshotOf (processor), "Hit"), "Talven Kick Init Kick Hit C#2");
    EXPECT_EQ (exportFile (snapshotOf (processor), Export::Hit).getFileName(), "Talven-Kick-Init-Kick-Hit-Cs2.wav");
    // The octave stays at 2, so this is plain C2. Its name comes out without a counter, which
    // shows that it did not collide with the Cs2 file written just before.
    setPlain (processor, "key", 0.0f);
    EXPECT_EQ (exportFile (snapshotOf (processor), Export::Hit).getFileName(), "Talven-Kick-Init-Kick-Hit-C2.wav");
}

TEST_F (ExportFilesTest, HalfTempoRoundsToEvenInTheNameButRendersUnrounded)
{
    processor.hostBpm = 126.5;
    const auto file = exportFile (snapshotOf (processor), Export::KickLoop);
    EXPECT_EQ (file.getFileName(), "Talven-Kick-Init-Kick-Kick-Loop-F1-126bpm.wav");
    // 16 x 60 / 126.5 x 48000 = 364268.8, rounded to 364269 frames. Rendering at the 126 shown in
    // the name would give about 365714.
    EXPECT_EQ (readWav (file)->lengthInSamples, 364269);   // 16 beats at 126.5 BPM

    // Together with 126.5 above this pins ties to the even neighbour: 126.5 goes down to 126,
    // while 127.5 goes up to 128. Plain rounding up would give 127 for the first.
    processor.hostBpm = 127.5;
    EXPECT_EQ (exportBaseName (snapshotOf (processor), Export::Loop), "Talven Kick Init Kick Loop F1 128bpm");
}

TEST_F (ExportFilesTest, UnusableHostTempoFailsTheLoopExports)
{
    processor.hostBpm = 0.0;
    for (auto what : { Export::Loop, Export::KickLoop, Export::Rumble })
        EXPECT_EQ (exportFile (snapshotOf (processor), what), juce::File());
    // This has to come before the hit export, which does leave a file: a hit does not depend on
    // the tempo and still succeeds at 0 BPM.
    EXPECT_TRUE (namesInExports().isEmpty());
    EXPECT_TRUE (exportFile (snapshotOf (processor), Export::Hit).existsAsFile());
}

TEST_F (ExportFilesTest, FolderThatCannotBeCreatedGivesEmptyFilesAndNoLeftovers)
{
    // The documents folder is a plain file: nothing can be created beneath it.
    const auto blocker = dir.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The override is scoped, so for the rest of this test the export folder resolves to a path
    // beneath the plain file.
    const mw::brand::ScopedDocumentsOverride blocked (blocker);

    EXPECT_EQ (writeWav (testSignal (100), "Talven Kick Test"), juce::File());
    EXPECT_EQ (exportMidi (snapshotOf (processor)), juce::File());
    EXPECT_EQ (exportFile (snapshotOf (processor), Export::Hit), juce::File());
    // The one entry is the blocking file itself.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (ExportFilesTest, ExplicitTargetIsReplacedWhole)
{
    const auto target = dir.getChildFile ("out/kick.wav");
    ASSERT_TRUE (writeWavFile (testSignal (5000), target));
    // The second signal is shorter than the first, so content kept from the old file or appended
    // to it would show in the length.
    ASSERT_TRUE (writeWavFile (testSignal (300), target));
    EXPECT_EQ (readWav (target)->lengthInSamples, 300);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_FALSE (writeWavFile (testSignal (100), target.getParentDirectory()));   // a folder, not a file
    // An empty buffer is refused before anything appears on disk, so no file without audio is left
    // behind.
    EXPECT_FALSE (writeWavFile (juce::AudioBuffer<float>(), dir.getChildFile ("none.wav")));
    EXPECT_FALSE (dir.getChildFile ("none.wav").exists());
}

//==================================================================================================
struct MidiNote
{
    // In ticks from the start of the track, as long as the file's timestamps have not been
    // converted to seconds.
    double tick;
    int velocity;
    double length;
};

// Returns the notes of the first track in file order and passes the header values out through the
// references. It checks with EXPECT because GoogleTest's ASSERT macros can't be used in a function
// that returns a value; after a failure the caller still gets whatever was read.
std::vector<MidiNote> readNotes (const juce::File& file, int& format, int& ticks, int& tracks)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    // The second argument makes JUCE link every note-on to its note-off, which is where
    // noteOffObject and thus the lengths below come from.
    EXPECT_TRUE (midi.readFrom (in, true, &format));
    ticks = midi.getTimeFormat();
    tracks = midi.getNumTracks();

    std::vector<MidiNote> notes;
    if (tracks < 1)
        return notes;
    const auto* track = midi.getTrack (0);
    int ons = 0, offs = 0;
    for (const auto* e : *track)
    {
        ons += e->message.isNoteOn() ? 1 : 0;
        offs += e->message.isNoteOff() ? 1 : 0;
        const auto& m = e->message;
        // Only notes of C1 on channel 1, the track's name and tempo at its start, and the end of
        // the track: no time signature, nothing else.
        EXPECT_TRUE (m.isNoteOnOrOff() || m.isEndOfTrackMetaEvent()
                     || ((m.isTrackNameEvent() || m.isTempoMetaEvent()) && m.getTimeStamp() == 0.0))
            << m.getDescription();
        if (m.isNoteOnOrOff())
        {
            EXPECT_EQ (m.getChannel(), 1);
            EXPECT_EQ (m.getNoteNumber(), 36);
        }
        if (m.isNoteOn())
        {
            if (e->noteOffObject == nullptr)
            {
                ADD_FAILURE() << "note-on without note-off at " << m.getTimeStamp();
                continue;
            }
            notes.push_back ({ m.getTimeStamp(), m.getVelocity(), e->noteOffObject->message.getTimeStamp() - m.getTimeStamp() });
        }
    }
    // Where a note starts again before its note-off, JUCE's pairing inserts a note-off of its own.
    // Overlapping notes would therefore show up here as more offs than ons.
    EXPECT_EQ (ons, offs) << "every note-on has exactly one note-off";
    return notes;
}

// The velocity is scaled by 127 and rounded: 0.612 x 127 = 77.7 gives 78. The lower limit is 1
// rather than 0, because MIDI reads a note-on with velocity 0 as a note-off; 1.5 is held at 127.
TEST (MidiVelocity, StepVelocitiesRoundAndClamp)
{
    const struct { float in; int out; } cases[] = {
        { 1.0f, 127 }, { 0.82f, 104 }, { 0.72f, 91 }, { 0.612f, 78 }, { 0.45f, 57 }, { 0.05f, 6 },
        { 0.0f, 1 }, { 1.5f, 127 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (midiVelocity (c.in), c.out) << c.in;
}

TEST_F (ExportFilesTest, MidiFileHoldsFourBarsOfThePattern)
{
    // Accent, On and Ghost on the first three sixteenths of every beat, a 3-fold roll on the last.
    for (int beat = 0; beat < 4; ++beat)
    {
        setPlain (processor, "step" + juce::String (beat * 4 + 1), (float) stepAccent);
        setPlain (processor, "step" + juce::String (beat * 4 + 2), (float) stepOn);
        setPlain (processor, "step" + juce::String (beat * 4 + 3), (float) stepGhost);
        setPlain (processor, "step" + juce::String (beat * 4 + 4), (float) stepRollX3);
    }

    const auto file = exportMidi (snapshotOf (processor));
    ASSERT_EQ (file, exports().getChildFile ("Talven-Kick-Pattern.mid"));

    // The header as bytes: "MThd", length 6, format 1, one track, 960 ticks per quarter note.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const unsigned char header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0 };
    ASSERT_GE (bytes.getSize(), sizeof (header));
    EXPECT_EQ (std::memcmp (bytes.getData(), header, sizeof (header)), 0);

    int format = 0, ticks = 0, tracks = 0;
    const auto notes = readNotes (file, format, ticks, tracks);
    EXPECT_EQ (format, 1);
    EXPECT_EQ (ticks, 960);
    EXPECT_EQ (tracks, 1);

    ASSERT_EQ (notes.size(), 16u * 6u);   // 16 beats, 1 + 1 + 1 + 3 notes each
    for (int beat = 0; beat < 16; ++beat)
    {
        const auto* n = &notes[(size_t) beat * 6];
        // A beat is 960 ticks and a sixteenth 240. The roll divides its sixteenth by three, hence
        // the notes at 720, 800 and 880.
        const double t = beat * 960.0;
        EXPECT_DOUBLE_EQ (n[0].tick, t);        EXPECT_EQ (n[0].velocity, 127);
        EXPECT_DOUBLE_EQ (n[1].tick, t + 240);  EXPECT_EQ (n[1].velocity, 104);
        EXPECT_DOUBLE_EQ (n[2].tick, t + 480);  EXPECT_EQ (n[2].velocity, 57);
        EXPECT_DOUBLE_EQ (n[3].tick, t + 720);  EXPECT_EQ (n[3].velocity, 91);
        EXPECT_DOUBLE_EQ (n[4].tick, t + 800);  EXPECT_EQ (n[4].velocity, 78);
        // This note ends at t + 960, exactly where the next beat's accent starts. In the last beat
        // nothing follows, so it keeps the full 120 ticks.
        EXPECT_DOUBLE_EQ (n[5].tick, t + 880);  EXPECT_EQ (n[5].velocity, 78);
        // A thirty-second note each, except that the roll's notes, 80 ticks apart, end where
        // the next one begins: no note-off may cut a later kick short.
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ (n[i].length, i < 3 || (beat == 15 && i == 5) ? 120.0 : 80.0) << "beat " << beat << " note " << i;
    }

    EXPECT_EQ (exportMidi (snapshotOf (processor)).getFileName(), "Talven-Kick-Pattern2.mid");
}

TEST_F (ExportFilesTest, MidiHumaniseRepeatsAndStaysInRange)
{
    setPlain (processor, "seq_human", 1.0f);
    int format = 0, ticks = 0, tracks = 0;
    // Two separate exports of the same state: the random offsets must come out identical, so that
    // exporting again gives the same groove.
    const auto a = readNotes (exportMidi (snapshotOf (processor)), format, ticks, tracks);
    const auto b = readNotes (exportMidi (snapshotOf (processor)), format, ticks, tracks);
    // Four to the floor; a kick nudged before beat 0 falls out of the four bars, one due on
    // beat 16 but nudged earlier falls in, as in the loop renders.
    ASSERT_GE (a.size(), 15u);
    ASSERT_LE (a.size(), 17u);
    ASSERT_EQ (b.size(), a.size());

    bool moved = false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].tick, b[i].tick);
        EXPECT_EQ (a[i].velocity, b[i].velocity);
        // At most 4 ms at 120 BPM (7.68 ticks) early or late, at most 15 % louder or softer.
        const double beat = std::round (a[i].tick / 960.0) * 960.0;
        // 4 ms of a 500 ms beat is 0.008 x 960 = 7.68 ticks. That is far less than half a beat, so
        // rounding to the nearest beat above finds the one the kick belongs to.
        EXPECT_NEAR (a[i].tick, beat, 7.68);
        // 104 is the velocity of a plain On step; the extra 1 allows for rounding to a whole
        // number.
        EXPECT_NEAR (a[i].velocity, 104, 104 * 0.15 + 1);
        moved = moved || a[i].tick != beat;
    }
    // Without this the test would also pass if humanise did nothing, since unmoved kicks satisfy
    // all the limits above.
    EXPECT_TRUE (moved);
}

TEST (ExportTiles, FiveTilesInPanelOrder)
{
    const auto& tiles = exportTiles();
    const char* labels[] = { "DRAG KICK", "DRAG LOOP", "DRAG KICK LOOP", "DRAG RUMBLE", "DRAG MIDI" };
    const char* sublabels[] = { "One hit, WAV", "4 bars, kick + rumble", "4 bars, kick only", "4 bars, rumble only",
                                "The pattern, 4 bars" };
    // The loop runs to the tile count, so both text arrays need an entry for every tile that is
    // added.
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_STREQ (tiles[i].label, labels[i]);
        EXPECT_STREQ (tiles[i].sublabel, sublabels[i]);
        // The enum value doubles as the tile's index, so the enum and the tile list have to be
        // reordered together.
        EXPECT_EQ ((size_t) tiles[i].what, i);
    }
}

} // namespace
} // namespace tw::render
