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

constexpr int midiTicksPerQuarter = 960;
constexpr int midiChannel = 1;
constexpr int midiNote = 36;
constexpr double midiNoteBeats = 0.125;      // a thirty-second note
// Sixteen beats at 120 BPM and 96 kHz: exactly 48000 samples per beat.
constexpr double midiBpm = patternBpm;
constexpr double midiSampleRate = 96000.0;
constexpr int midiSamples = 768000;
constexpr double midiSamplesPerBeat = 48000.0;

// Sharps are spelt "s" in file names ("Cs2"): "#" is dropped from legal file names, which would
// give C and C# one name, and it would end the path of a dragged file's URI.
enum class Spelling { display, fileName };

juce::String noteName (int key, Spelling spelling)
{
    const juce::String name (mw::keys::noteNames[(size_t) juce::jlimit (0, 11, key)]);
    return spelling == Spelling::fileName ? name.replace ("#", "s") : name;
}

juce::String nameOf (const Sound& s, const char* what, Spelling spelling)
{
    return "Talven Kick " + s.presetName + " " + what + " " + noteName (s.settings.key, spelling)
           + juce::String (s.settings.octave);
}

juce::String baseNameOf (const Sound& s, Export what)
{
    const auto& tile = exportTile (what);
    if (tile.namePart == nullptr)
        return patternTrackName;

    auto name = nameOf (s, tile.namePart, Spelling::fileName);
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

// Encoded in memory first: the WAV writer fills in the header sizes only when it is destroyed,
// and a file then gets its name only once every byte of it is on the disk.
// Another export may create the folder at the same moment, which JUCE's createDirectory reports
// as a failure: what counts is that the folder is there.
bool ensureFolder (const juce::File& folder)
{
    return folder.createDirectory().wasOk() || folder.isDirectory();
}

bool encodeWav (const juce::AudioBuffer<float>& buffer, const juce::StringPairArray& metadata, juce::MemoryBlock& wav)
{
    if (buffer.getNumChannels() == 0)
        return false;

    juce::WavAudioFormat format;
    auto writer = mw::compat::createWriter (format, std::make_unique<juce::MemoryOutputStream> (wav, false),
                                            renderSampleRate, juce::AudioChannelSet::stereo(), wavBits, metadata);
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool encodeMidi (const juce::MidiFile& midi, juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out (bytes, false);
    return midi.writeTo (out, 1);
}

bool encodeExport (const Sound& s, Export what, juce::MemoryBlock& bytes)
{
    if (what == Export::Midi)
        return encodeMidi (patternMidi (s.pattern), bytes);

    // An unusable tempo renders no loop: that is a failed export, not an empty file.
    const auto buffer = renderOf (s, what);
    return buffer.getNumSamples() > 0 && encodeWav (buffer, wavMetadata (s, what), bytes);
}

juce::File createIn (const juce::File& folder, const juce::String& name, const juce::String& extension,
                     const juce::MemoryBlock& bytes)
{
    if (! ensureFolder (folder))
        return {};
    return mw::files::createWithBytes (folder, exportFileNames (name, extension), bytes);
}

juce::File writeWavIn (const juce::File& folder, const juce::AudioBuffer<float>& buffer, const juce::String& name)
{
    juce::MemoryBlock wav;
    return encodeWav (buffer, {}, wav) ? createIn (folder, name, ".wav", wav) : juce::File();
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

mw::files::NameForTry exportFileNames (const juce::String& name, const juce::String& extension)
{
    const auto base = juce::File::createLegalFileName (name).replace (" ", "-");
    // A name that already ends in a digit gets "_2", "_3", ...; any other name "2", "3", ...
    return [base, extension] (int n)
    {
        if (n <= 1)
            return base + extension;
        return base + (juce::CharacterFunctions::isDigit (base.getLastCharacter()) ? "_" : "") + juce::String (n) + extension;
    };
}

bool writeWavFile (const juce::AudioBuffer<float>& buffer, const juce::File& target, const juce::StringPairArray& metadata)
{
    juce::MemoryBlock wav;
    return encodeWav (buffer, metadata, wav) && ensureFolder (target.getParentDirectory())
           && mw::files::replaceWithBytes (target, wav);
}

bool writeMidiFile (const juce::MidiFile& midi, const juce::File& target)
{
    juce::MemoryBlock bytes;
    return encodeMidi (midi, bytes) && ensureFolder (target.getParentDirectory())
           && mw::files::replaceWithBytes (target, bytes);
}

juce::File writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& name)
{
    return writeWavIn (exportFolder(), buffer, name);
}

juce::String exportName (const Sound& sound, const char* what)
{
    return nameOf (sound, what, Spelling::display);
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
    juce::MemoryBlock bytes;
    return encodeExport (s, what, bytes) && ensureFolder (target.getParentDirectory())
           && mw::files::replaceWithBytes (target, bytes);
}

juce::File exportFileIn (const juce::File& folder, const Sound& s, Export what)
{
    juce::MemoryBlock bytes;
    return encodeExport (s, what, bytes) ? createIn (folder, baseNameOf (s, what), what == Export::Midi ? ".mid" : ".wav", bytes)
                                         : juce::File();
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
