#pragma once

#include "model/ChangeList.h"
#include "plugin/ParamCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tw
{

// User preset files: an XML document with a root "ThudwellPreset" carrying the preset's name and
// one "P" element (id, plain value) per stored parameter, in catalogue order.
namespace presetfile
{

inline constexpr const char* rootTag = "ThudwellPreset";
inline constexpr const char* extension = ".twpreset";

// Every parameter of the sound, none of the track's (see belongsToTrack): presets never store
// or load the others.
bool isStored (const ParamDef& def);

// The plain values of every stored parameter the tree holds, in catalogue order.
ChangeList storedValues (juce::AudioProcessorValueTreeState& state);

// The document for a preset called `name` holding `values`.
std::unique_ptr<juce::XmlElement> toXml (const juce::String& name, const ChangeList& values);

// Writes the document with JUCE's default text format (through a temporary file, so a failed
// write leaves any older file whole). False when the file could not be written.
bool write (const juce::File& file, const juce::String& name, const ChangeList& values);

// What a preset document asks for.
struct Contents
{
    ChangeList changes;            // stored parameters only, in document order
    std::optional<juce::String> name;  // the root's name attribute, when it has one (even empty)
    int mendedValues = 0;          // values that were not finite numbers and were read as 0
};

// The contents of a preset document, or nothing when it is not one. Elements naming unknown or
// unstored parameters are skipped; a missing or non-finite value reads as 0, and every value is
// clamped into its parameter's range.
std::optional<Contents> parse (const juce::XmlElement& root);

// A preset of every parameter is a few kilobytes; nothing larger is read.
inline constexpr juce::int64 maxFileBytes = 1024 * 1024;

// Parses a file or a text; nothing when missing, not a regular file, larger than maxFileBytes,
// unreadable, not XML or of another root.
std::optional<Contents> read (const juce::File& file);
std::optional<Contents> readText (const juce::String& text);

// The file a preset of this (trimmed) name is saved to, directly inside `folder`; a
// non-existent File() when the name leaves nothing usable for a file name.
juce::File fileFor (const juce::File& folder, const juce::String& name);

// The preset files directly inside `folder` (not its sub-folders), in juce::File order.
juce::Array<juce::File> list (const juce::File& folder);

} // namespace presetfile
} // namespace tw
