#pragma once

#include "model/Pattern.h"
#include "render/Sound.h"
#include "shared/SafeFileWrite.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

namespace tw::render
{

// The files behind the editor's five drag tiles, in the order the panel shows them.
enum class Export
{
    Hit,        // one kick, WAV
    Loop,       // four bars, kick and rumble, WAV
    KickLoop,   // four bars, kick only, WAV
    Rumble,     // four bars, rumble only, WAV
    Midi        // the pattern, four bars, MIDI
};

struct ExportTile
{
    Export what;
    const char* label;
    const char* sublabel;
    const char* namePart;   // the WAV name's part after the preset name; null for the MIDI file
    bool tempoSuffix;       // the loops carry their tempo in the name
};

const std::array<ExportTile, 5>& exportTiles();
const ExportTile& exportTile (Export what);

//==================================================================================================
// "Talven Techno/Talven Kick Rumble/Exports" under the documents folder (the older brand's
// folder when only that one exists), created if missing.
juce::File exportFolder();

// Writes a two-channel buffer as a 24-bit 48 kHz WAV, without metadata, under a name of its own
// in the export folder: spaces become "-" and a taken name gets a number, so nothing is ever
// overwritten.
// Returns the file, or an empty File on failure (no partial file is left behind).
juce::File writeWav (const juce::AudioBuffer<float>& buffer, const juce::String& name);

// "Talven Kick <preset> <what> <key><octave>", e.g. "Talven Kick Init Kick Hit F1".
juce::String exportName (const Sound& sound, const char* what);

// The "DRAG MIDI" producer: four bars of the pattern as a Standard MIDI File in the export
// folder, "Talven-Kick-Pattern.mid" first, then numbered. Empty File on failure.
juce::File exportMidi (const Sound& sound);

// The producer of a tile: renders or converts a sound (its parameters, pattern, sample layer,
// tempo and preset name; see snapshotOf) into a new file in the export folder. The loops carry
// their tempo and key, the hits their note (ExportMetadata.h).
juce::File exportFile (const Sound& sound, Export what);

//==================================================================================================
// The pieces the producers are made of, shared with the command-line renderer.

// The same producer writing into another folder (created if missing).
juce::File exportFileIn (const juce::File& folder, const Sound& sound, Export what);

// The same export written to exactly target, replacing it (the command line's -o).
bool writeExportFile (const Sound& sound, Export what, const juce::File& target);

// The render behind a WAV tile, at the sound's tempo. Empty for Export::Midi.
juce::AudioBuffer<float> renderExport (const Sound& sound, Export what);

// The file name, before legalising, of an export: exportName plus the loops' " <bpm>bpm",
// or "Talven Kick Pattern" for the MIDI file.
juce::String exportBaseName (const Sound& sound, Export what);

// The names an export tries in turn: the legal form of name with spaces as "-" + extension,
// then numbered ("2", "3", ..., or "_2", ... after a name that ends in a digit).
mw::files::NameForTry exportFileNames (const juce::String& name, const juce::String& extension);

// Four bars of the pattern at 960 ticks per quarter note: note 36 on channel 1, one 120-tick
// note per kick, humanised the same way as the loop renders; the track is named "Talven Kick
// Pattern" and carries a tempo of 120 BPM.
juce::MidiFile patternMidi (const Pattern& pattern);

// A trigger velocity (0..1) as a MIDI note-on velocity: x 127, rounded, kept within 1 ... 127
// so that even the softest kick is a note-on.
int midiVelocity (float velocity);

// Writes to target (replacing it) through a temporary sibling that is moved into place only
// when every byte is on the disk: readers never see a partial file, and a failed write leaves
// the old file as it was. False on any failure.
// metadata: values for JUCE's WAV writer (see ExportMetadata.h); the audio is the same without.
bool writeWavFile (const juce::AudioBuffer<float>& buffer, const juce::File& target,
                   const juce::StringPairArray& metadata = {});
bool writeMidiFile (const juce::MidiFile& midi, const juce::File& target);

} // namespace tw::render
