#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mw::xml
{

// Parses XML that came from somewhere else (a file another person made, a shared file another
// process wrote). Compared with juce::parseXML:
// - it never reads other files: a document type or entity naming a file is not followed;
// - it refuses processing instructions after the XML declaration, because JUCE 7's parser loops
//   forever on one followed by text inside an element (for example "<a><?x?>t</a>").
// Returns nullptr when the text is not a document it accepts.
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text);

} // namespace mw::xml
