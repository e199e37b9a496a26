#pragma once

// Saved states come from anywhere (projects are shared, blobs get truncated or corrupted), so
// everything read from one passes through these checks before it reaches JUCE's parsers or
// the parameters. A blob the plug-in wrote itself always passes them unchanged.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tw::state
{

// The XML inside JUCE's binary container ('VC2!', length, text), read as getXmlFromBinary does
// but through the untrusted-XML parser (no processing instructions after the declaration, no
// entities of a document type), with elements nested no deeper than any state of this plug-in
// and no document type at all. Bytes that are not UTF-8 are read as U+FFFD.
std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes);

// Decodes JUCE's size-prefixed base64 text ("<byte count>.<digits>") into `bytes`, refusing a
// byte count that is not a plain number or that the text cannot supply, so a damaged prefix
// never sizes an allocation. False leaves `bytes` untouched.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& bytes);

// Removes, throughout the element, what a value tree cannot hold faithfully: text between
// elements; "base64:" attributes whose text decodeBase64Block would refuse (turning XML into a
// value tree decodes them with JUCE's unchecked decoder); and every repeat of an attribute name
// already present (the tree would keep both: the parameters read the first, a save writes the
// last). The first of each name stays.
void prepareForValueTree (juce::XmlElement& xml);

// Brings every parameter value stored in the tree's children into its parameter's range, read
// without JUCE's number parser and stored back as a number; a value that is not a finite number
// is removed, so the parameter takes its default.
void sanitiseParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);

} // namespace tw::state
