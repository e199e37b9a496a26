#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace mw::xml
{

// Deeper than any document the maker's plug-ins write, and shallow enough that the element tree,
// whose destructor and copies recurse once per level, stays far from the end of any thread's stack.
constexpr int maxUntrustedDepth = 64;

// More attributes on one element than any document of ours has. Adding an attribute to a
// juce::XmlElement walks the ones it already has, so this also bounds that work.
constexpr int maxAttributesPerElement = 256;

// What a parse saw beyond the elements, for callers that hand the same text to JUCE's own parser
// afterwards (the standalone's settings file, which JUCE's property file reads itself).
struct ParseReport
{
    // JUCE 7's parser re-copies an attribute value once per character reference in it: the sum,
    // over all attribute values, of references times the value's length in bytes.
    std::uint64_t attributeReferenceWork = 0;

    // Bytes from the start of the text to just past the '>' of the root's start tag.
    std::size_t rootStartTagEnd = 0;

    // Whether some bytes were not UTF-8 and were read as U+FFFD.
    bool repairedUtf8 = false;
};

// Parses XML that came from somewhere else (a file another person made, a shared file another
// process wrote, a saved state) with a parser of its own, not JUCE's, which reads past the end of
// its text (an unfinished "&#x", a cut-off UTF-8 sequence), decodes references in quadratic time,
// follows document types naming files, loops on some processing instructions and asserts on
// names that XML does not allow. This one reads only the bytes it is given, in one pass, and:
// - reads bytes that are not UTF-8 as U+FFFD, and stops at a zero byte as a juce::String does;
// - accepts the five predefined entities (in any letter case, as JUCE does) and character
//   references to characters a string can hold, and refuses any other reference;
// - skips a document type without an internal subset, and refuses one with a subset anywhere;
// - refuses processing instructions after the XML declaration;
// - refuses names XML does not allow or that are not ASCII, a close tag that does not match, elements nested deeper
//   than maxDepth and more than maxAttributesPerElement attributes on one element;
// - keeps the first of repeated attributes, drops text that is only white space, reads CR LF and
//   a lone CR in text as LF, and ignores whatever follows the root element, as JUCE does.
// Returns nullptr when the text is not a document it accepts.
std::unique_ptr<juce::XmlElement> parseUntrusted (const void* data, std::size_t sizeInBytes,
                                                  int maxDepth = maxUntrustedDepth, ParseReport* report = nullptr);
std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text, int maxDepth = maxUntrustedDepth);

// Whether "<!DOCTYPE", in any case, occurs anywhere in the text: one fast pass over its bytes.
bool containsDocumentType (const juce::String& text);
bool containsDocumentType (const void* data, std::size_t sizeInBytes);

// Whether the bytes are complete, shortest-form UTF-8 of characters up to U+10FFFF, with no
// surrogates: text JUCE's character iterator cannot step past the end of.
bool isWellFormedUtf8 (const void* data, std::size_t sizeInBytes);

// A number written in an attribute, read without JUCE's readDoubleValue, whose exponent
// overflows a signed int on text such as "1e9999999999". Leading white space and a '+' are
// skipped and trailing text ignored, as JUCE does; a magnitude beyond a double reads as an
// infinity and one below the smallest as zero. Nothing when the text does not start with a number.
std::optional<double> readNumber (const juce::String& text);

} // namespace mw::xml
