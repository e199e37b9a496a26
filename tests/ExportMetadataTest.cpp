// What the exported files tell a DAW or a sampler: the loops' ACID chunk, the hits' sampler
// chunk and the MIDI file's name and tempo, read back with JUCE's readers and with readers
// written by others (Python's struct and wave modules, sox), and the audio left exactly as it
// is without them.

#include "render/ExportFiles.h"
#include "render/ExportMetadata.h"
#include "render/RenderCli.h"
#include "support/ExportSandbox.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

namespace tw::render
{
namespace
{

struct Tuning
{
    const char* name;
    int key;            // 0 = C ... 11 = B
    int octave;
    float fine;         // cents
    double bpm;
    int unityNote;      // the MIDI note of the tuned key
    juce::int64 pitchFraction;   // of 2^32, the part of a semitone above the unity note
    int acidRoot;       // 0x30 = C ... 0x3B = B
};

const Tuning tunings[] = {
    { "C#2 at 126.5 BPM",           1,  2,   0.0f, 126.5, 37, 0,          0x31 },
    { "A1 at 128 BPM",              9,  1,   0.0f, 128.0, 33, 0,          0x39 },
    { "C0 30 cents up at 120 BPM",  0,  0,  30.0f, 120.0, 12, 1288490189, 0x30 },
    { "B2 25 cents down at 90.25",  11, 2, -25.0f, 90.25, 46, 3221225472, 0x3B },
};

Sound soundFor (const Tuning& t)
{
    Sound s;
    s.settings.key = t.key;
    s.settings.octave = t.octave;
    s.settings.fine = t.fine;
    s.bpm = t.bpm;
    for (size_t i = 0; i < s.pattern.steps.size(); i += 4)
        s.pattern.steps[i] = stepOn;
    return s;
}

juce::StringPairArray metadataOf (const juce::File& wav)
{
    auto reader = test::readWav (wav);
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}

// The body of the first chunk with this id in a RIFF file; empty when there is none.
juce::MemoryBlock riffChunk (const juce::File& file, const char* id)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t pos = 12; pos + 8 <= bytes.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (data + pos + 4);
        if (std::memcmp (data + pos, id, 4) == 0)
            return juce::MemoryBlock (data + pos + 8, std::min (size, bytes.getSize() - pos - 8));
        pos += 8 + size + (size & 1);
    }
    return {};
}

// What the RIFF walker beside the tests reports about a file, as parsed JSON.
juce::var outsideView (const juce::File& wav)
{
    juce::String failure;
    const auto json = test::runProgram ({ "python3", test::testsFolder().getChildFile ("tools/riff_chunks.py").getFullPathName(),
                                          wav.getFullPathName() }, failure);
    EXPECT_TRUE (json.has_value()) << failure;
    return json ? juce::JSON::parse (*json) : juce::var();
}

juce::int64 soxSamples (const juce::File& wav)
{
    juce::String failure;
    const auto text = test::runProgram ({ "sox", "--i", "-s", wav.getFullPathName() }, failure);
    EXPECT_TRUE (text.has_value()) << failure;
    return text ? text->trim().getLargeIntValue() : -1;
}

void expectHitNote (const juce::StringPairArray& m, const Tuning& t)
{
    EXPECT_EQ (m["MidiUnityNote"].getIntValue(), t.unityNote);
    EXPECT_EQ (m["MidiPitchFraction"].getLargeIntValue(), t.pitchFraction);
    EXPECT_EQ (m["NumSampleLoops"].getIntValue(), 0);
}

void expectLoopTempoAndKey (const juce::StringPairArray& m, const Tuning& t)
{
    EXPECT_EQ (m[juce::WavAudioFormat::acidOneShot], "0");
    EXPECT_EQ (m[juce::WavAudioFormat::acidRootSet], "1");
    EXPECT_EQ (m[juce::WavAudioFormat::acidStretch], "1");
    EXPECT_EQ (m[juce::WavAudioFormat::acidRootNote].getIntValue(), t.acidRoot);
    EXPECT_EQ (m[juce::WavAudioFormat::acidBeats].getIntValue(), 16);
    EXPECT_EQ (m[juce::WavAudioFormat::acidNumerator].getIntValue(), 4);
    EXPECT_EQ (m[juce::WavAudioFormat::acidDenominator].getIntValue(), 4);
    EXPECT_DOUBLE_EQ (m[juce::WavAudioFormat::acidTempo].getDoubleValue(), t.bpm);
    // The sampler chunk JUCE adds to every file with metadata carries the same note.
    EXPECT_EQ (m["MidiUnityNote"].getIntValue(), t.unityNote);
}

void expectOutsideView (const juce::File& wav, const Tuning& t, bool loop)
{
    const auto v = outsideView (wav);
    const auto frames = (juce::int64) v["wave"]["frames"];
    EXPECT_EQ (frames, test::readWav (wav)->lengthInSamples);
    EXPECT_EQ ((int) v["wave"]["channels"], 2);
    EXPECT_EQ ((int) v["wave"]["rate"], 48000);
    EXPECT_EQ ((int) v["wave"]["bytes_per_sample"], 3);
    EXPECT_EQ (soxSamples (wav), frames);

    EXPECT_EQ ((int) v["smpl"]["unity_note"], t.unityNote);
    EXPECT_EQ ((juce::int64) v["smpl"]["pitch_fraction"], t.pitchFraction);
    EXPECT_EQ ((int) v["smpl"]["sample_period"], 20833);   // ns, 48 kHz
    EXPECT_EQ (v.hasProperty ("acid"), loop);
    if (loop)
    {
        EXPECT_FALSE ((bool) v["acid"]["one_shot"]);
        EXPECT_TRUE ((bool) v["acid"]["root_set"]);
        EXPECT_EQ ((int) v["acid"]["root_note"], t.acidRoot);
        EXPECT_EQ ((int) v["acid"]["beats"], 16);
        EXPECT_EQ (v["acid"]["meter"].toString(), "4/4");
        EXPECT_DOUBLE_EQ ((double) v["acid"]["tempo"], t.bpm);
    }
}

class ExportMetadataTest : public test::ExportSandbox
{
};

TEST_F (ExportMetadataTest, HitsCarryTheirNoteAndLoopsTheirTempoAndKey)
{
    const Export loops[] = { Export::Loop, Export::KickLoop, Export::Rumble };
    for (size_t i = 0; i < std::size (tunings); ++i)
    {
        const auto& t = tunings[i];
        SCOPED_TRACE (t.name);
        const auto sound = soundFor (t);

        const auto hit = exportFile (sound, Export::Hit);
        ASSERT_TRUE (hit.existsAsFile());
        expectHitNote (metadataOf (hit), t);
        EXPECT_FALSE (metadataOf (hit).containsKey (juce::WavAudioFormat::acidTempo));
        expectOutsideView (hit, t, false);

        // Each tuning through another of the three loops.
        const auto loop = exportFile (sound, loops[i % std::size (loops)]);
        ASSERT_TRUE (loop.existsAsFile());
        expectLoopTempoAndKey (metadataOf (loop), t);
        expectOutsideView (loop, t, true);
    }
}

TEST_F (ExportMetadataTest, AudioIsTheSameBytesAsWithoutMetadata)
{
    const auto sound = soundFor (tunings[0]);
    for (auto what : { Export::Hit, Export::Loop })
    {
        const auto exported = exportFile (sound, what);
        const auto plain = dir.getChildFile ("plain.wav");
        ASSERT_TRUE (writeWavFile (renderExport (sound, what), plain));

        EXPECT_TRUE (metadataOf (plain).getAllKeys().isEmpty());
        EXPECT_TRUE (riffChunk (plain, "smpl").isEmpty());
        const auto audio = riffChunk (exported, "data");
        EXPECT_GT (audio.getSize(), 0u);
        EXPECT_TRUE (audio == riffChunk (plain, "data")) << exportTile (what).label;
    }
}

void expectPatternNameAndTempo (const juce::File& mid)
{
    juce::FileInputStream in (mid);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    ASSERT_EQ (midi.getNumTracks(), 1);

    juce::String name;
    double secondsPerQuarter = 0.0;
    for (const auto* e : *midi.getTrack (0))
    {
        const auto& m = e->message;
        if (m.isTrackNameEvent())
        {
            EXPECT_EQ (m.getTimeStamp(), 0.0);
            name = m.getTextFromTextMetaEvent();
        }
        if (m.isTempoMetaEvent())
        {
            EXPECT_EQ (m.getTimeStamp(), 0.0);
            secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
        }
    }
    EXPECT_EQ (name, "Talven Kick Pattern");
    EXPECT_DOUBLE_EQ (secondsPerQuarter, 0.5);   // 120 BPM

    // The ticks of the first two kicks of four to the floor land on beats at that tempo.
    juce::MidiMessageSequence notes;
    midi.convertTimestampTicksToSeconds();
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isNoteOn())
            notes.addEvent (e->message);
    ASSERT_GE (notes.getNumEvents(), 2);
    EXPECT_DOUBLE_EQ (notes.getEventTime (1) - notes.getEventTime (0), 0.5);
}

TEST_F (ExportMetadataTest, MidiPatternIsNamedAndCarriesItsTempo)
{
    expectPatternNameAndTempo (exportMidi (soundFor (tunings[0])));
}

TEST_F (ExportMetadataTest, KickRenderWritesTheSameMetadata)
{
    juce::MemoryOutputStream out, err;
    ASSERT_EQ (runKickRender ({ "hit", "kick-loop", "midi", "--key", "A", "--octave", "1", "--bpm", "126.5",
                                "--pattern", "x...x...x...x...", "--out-dir", dir.getChildFile ("cli").getFullPathName() },
                              out, err),
               exitOk) << err.toString();

    const Tuning a1 { "A1 at 126.5 BPM", 9, 1, 0.0f, 126.5, 33, 0, 0x39 };
    expectHitNote (metadataOf (dir.getChildFile ("cli/Talven-Kick-Init-Kick-Hit-A1.wav")), a1);
    expectLoopTempoAndKey (metadataOf (dir.getChildFile ("cli/Talven-Kick-Init-Kick-Kick-Loop-A1-126bpm.wav")), a1);
    expectPatternNameAndTempo (dir.getChildFile ("cli/Talven-Kick-Pattern.mid"));

    // -o writes the same file as the folder does.
    const auto single = dir.getChildFile ("single.wav");
    ASSERT_EQ (runKickRender ({ "kick-loop", "--key", "A", "--bpm", "126.5", "-o", single.getFullPathName() }, out, err), exitOk);
    expectLoopTempoAndKey (metadataOf (single), a1);
}

} // namespace
} // namespace tw::render
