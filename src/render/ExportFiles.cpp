#include "render/ExportFiles.h"

#include "engine/TriggerOrder.h"
#include "plugin/Sequencer.h"
#include "render/ExportMetadata.h"
#include "render/OfflineRender.h"
#include "shared/Brand.h"
#include "shared/JuceCompat.h"
#include "shared/MusicalKeys.h"

#include <algorithm>
#include <cmath>

namespace tw::render
{
namespace
{

constexpr int wavBits = 24;
constexpr size_t wavStreamBuffer = 32768;
constexpr size_t midiStreamBuffer = 16384;

constexpr int midiTicksPerQuarter = 960;
constexpr int midiChannel = 1;
constexpr int midiNote = 36;
constexpr double midiNoteBeats = 0.125;      // a thirty-second note
// Sixteen beats at 120 BPM and 96 kHz: exactly 48000 samples per beat.
constexpr double midiBpm = patternBpm;
constexpr double midiSampleRate = 96000.0;
constexpr int midiSamples = 768000;
constexpr double midiSamplesPerBeat = 48000.0;

juce::String nameOf (const Sound& s, const char* what)
{
    return "Talven Kick " + s.presetName + " " + what + " " + mw::keys::noteNames[(size_t) juce::jlimit (0, 11, s.settings.key)]
           + juce::String (s.settings.octave);
}

juce::String baseNameOf (const Sound& s, Export what)
{
    const auto& tile = exportTile (what);
    if (tile.namePart == nullptr)
        return patternTrackName;

    auto name = nameOf (s, tile.namePart);
    // Rounded to nearest with ties to even: 126.5 BPM is named 126bpm.
    if (tile.tempoSuffix)
        name << " " << (int) std::nearbyint (s.bpm) << "bpm";
    return name;
}

// Loops say their tempo and key, hits their note.
juce::StringPairArray wavMetadata (const Sound& s, Export what)
{
    return what == Export::Hit ? hitMetadata (s.settings) : loopMetadata (s.settings, s.bpm);
}

juce::AudioBuffer<float> renderOf (const Sound& s, Export what)
{
    switch (what)
    {
        case Export::Hit:      return renderHit (s.settings, s.sample);
        case Export::Loop:     return renderLoop (s.settings, s.pattern, s.sample, s.bpm, Part::KickAndRumble);
        case Export::KickLoop: return renderLoop (s.settings, s.pattern, s.sample, s.bpm, Part::KickOnly);
        case Export::Rumble:   return renderLoop (s.settings, s.pattern, s.sample, s.bpm, Part::RumbleOnly);
        case Export::Midi:     break;
    }
    return {};
}

// Writes through a hidden temporary sibling and moves it onto target only when every byte
// made it, so neither a failed export nor a reader racing the write ever sees half a file.
template <typename WriteFn>
bool writeThroughTemporary (const juce::File& target, size_t bufferSize, WriteFn&& write)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), bufferSize);
        if (! out.openedOk() || ! write (out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

juce::File writeWavIn (const juce::File& folder, const juce::AudioBuffer<float>& buffer, const juce::String& name)
{
    const auto file = uniqueExportFile (folder, name, ".wav");
    return writeWavFile (buffer, file) ? file : juce::File();
}

} // namespace

const std::array<ExportTile, 5>& exportTiles()
{
    static const std::array<ExportTile, 5> tiles { {
        { Export::Hit,      "DRAG KICK",      "One hit, WAV",          "Hit",       false },
        { Export::Loop,     "DRAG LOOP",      "4 bars, kick + rumble", "Loop",      true },
        { Export::KickLoop, "DRAG KICK LOOP", "4 bars, kick only",     "Kick Loop", true },
        { Export::Rumble,   "DRAG RUMBLE",    "4 bars, rumble only",   "Rumble",    true },
        { Export::Midi,     "DRAG MIDI",      "The pattern, 4 bars",   nullptr,     false },
    } };
    return tiles;
}

const ExportTile& exportTile (Export what)
{
    return exportTiles()[(size_t) what];
}

juce::File exportFolder()
{
    auto folder = mw::brand::documents ("Talven Techno/Talven Kick Rumble/Exports", "Marl Audio/Thudwell/Exports");
    folder.createDirectory();
    return folder;
}

juce::File uniqueExportFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto base = juce::File::createLegalFileName (name).replace (" ", "-");
    // A name that already ends in a digit gets "_2", "_3", ...; any other name "2", "3", ...
    return folder.getNonexistentChildFile (base, extension, false);
}

bool writeWavFile (const juce::AudioBuffer<float>& buffer, const juce::File& target, const juce::StringPairArray& metadata)
{
    if (buffer.getNumChannels() == 0)
        return false;

    // Encoded in memory first: the writer fills in the header sizes only when it is destroyed,
    // after which the file stream's status could no longer be checked.
    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        auto writer = mw::compat::createWriter (format, std::make_unique<juce::MemoryOutputStream> (wav, false),
                                                renderSampleRate, juce::AudioChannelSet::stereo(), wavBits, metadata);
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
            return false;
    }

    return writeThroughTemporary (target, wavStreamBuffer,
                                  [&] (juce::OutputStream& out) { return out.write (wav.getData(), wav.getSize()); });
}

bool writeMidiFile (const juce::MidiFile& midi, const juce::File& target)
{
    return writeThroughTemporary (target, midiStreamBuffer,
                                  [&] (juce::OutputStream& out) { return midi.writeTo (out, 1); });
}

juce::File writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& name)
{
    return writeWavIn (exportFolder(), buffer, name);
}

juce::String exportName (const Sound& sound, const char* what)
{
    return nameOf (sound, what);
}

int midiVelocity (float velocity)
{
    return juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f));
}

juce::MidiFile patternMidi (const Pattern& pattern)
{
    std::vector<KickEngine::Trigger> triggers;
    Sequencer::collect (pattern, 0.0, midiBpm, midiSampleRate, midiSamples, triggers, renderHumaniseSeed);
    sortByOffset (triggers);

    // Named, and with the tempo the ticks were laid out at, so that a DAW importing the file at
    // another tempo still puts every kick on its grid line.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, patternTrackName));
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / midiBpm)));
    for (size_t i = 0; i < triggers.size(); ++i)
    {
        const double on = triggers[i].offset / midiSamplesPerBeat * midiTicksPerQuarter;
        double off = on + midiNoteBeats * midiTicksPerQuarter;

        // Kicks closer together than a thirty-second (rolls at fast rates, humanised
        // neighbours) share one key: each note ends where the next begins, so every note-on
        // keeps its own note-off instead of a late note-off cutting the following kick short.
        if (i + 1 < triggers.size())
        {
            const double next = triggers[i + 1].offset / midiSamplesPerBeat * midiTicksPerQuarter;
            if (next <= on)
                continue;   // two kicks on the same tick play as one
            off = std::min (off, next);
        }

        track.addEvent (juce::MidiMessage::noteOn (midiChannel, midiNote, (juce::uint8) midiVelocity (triggers[i].velocity))
                            .withTimeStamp (on));
        track.addEvent (juce::MidiMessage::noteOff (midiChannel, midiNote, (juce::uint8) 0).withTimeStamp (off));
    }
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (midiTicksPerQuarter);
    midi.addTrack (track);
    return midi;
}

juce::AudioBuffer<float> renderExport (const Sound& sound, Export what)
{
    return renderOf (sound, what);
}

juce::String exportBaseName (const Sound& sound, Export what)
{
    return baseNameOf (sound, what);
}

bool writeExportFile (const Sound& s, Export what, const juce::File& target)
{
    if (what == Export::Midi)
        return writeMidiFile (patternMidi (s.pattern), target);

    // An unusable tempo renders no loop: that is a failed export, not an empty file.
    const auto buffer = renderOf (s, what);
    return buffer.getNumSamples() > 0 && writeWavFile (buffer, target, wavMetadata (s, what));
}

juce::File exportFileIn (const juce::File& folder, const Sound& s, Export what)
{
    const auto file = uniqueExportFile (folder, baseNameOf (s, what), what == Export::Midi ? ".mid" : ".wav");
    return writeExportFile (s, what, file) ? file : juce::File();
}

juce::File exportFile (const Sound& sound, Export what)
{
    return exportFileIn (exportFolder(), sound, what);
}

juce::File exportMidi (const Sound& sound)
{
    return exportFile (sound, Export::Midi);
}

} // namespace tw::render
