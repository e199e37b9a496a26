#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace mw::xml
{

// Deeper than any document the maker's plug-ins write, and shallow enough that JUCE's parser and
// element tree, which recurse once per level, stay far from the end of any thread's stack.
constexpr int maxUntrustedDepth = 64;

// Parses XML that came from somewhere else (a file another person made, a shared file another
// process wrote, a saved state). Compared with juce::parseXML:
// - it never reads other files: a document type or entity naming a file is not followed;
// - it refuses a document type with an internal subset, whose entities can expand into
//   themselves (JUCE's parser then recurses until the stack runs out);
// - it refuses processing instructions after the XML declaration, because JUCE 7's parser loops
//   forever on one followed by text inside an element (for example "<a><?x?>t</a>");
// - it refuses elements nested deeper than maxDepth.
// Returns nullptr when the text is not a document it accepts.
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text, int maxDepth = maxUntrustedDepth);

// Whether "<!DOCTYPE", in any case, occurs anywhere in the text: one fast pass over its bytes.
bool containsDocumentType (const juce::String& text);

} // namespace mw::xml
