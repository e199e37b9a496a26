#include "plugin/StateSanitiser.h"
#include "shared/UntrustedXml.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace tw::state
{
namespace
{

// A state is a root with one level of parameter children; anything this deep is not one, and
// the XML parser, the element tree and the value tree all recurse once per level.
constexpr int maxElementDepth = 32;

// The base64 decoder counts bits in an int: six per character.
constexpr int maxBase64Characters = std::numeric_limits<int>::max() / 6;

// True when the byte count before the dot is a plain number that the characters after it can
// supply: the decoder allocates that count before it reads a single character.
bool hasSoundBase64Prefix (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto claimedBytes = text.substring (0, dot).getLargeIntValue();
    const auto characters = (juce::int64) text.getNumBytesAsUTF8() - dot - 1;

    return claimedBytes <= std::numeric_limits<int>::max() && characters <= maxBase64Characters
        && claimedBytes * 8 <= characters * 6;
}

} // namespace

std::unique_ptr<juce::XmlElement> readXml (const void* data, int sizeInBytes)
{
    // The container JUCE's copyXmlToBinary writes: 'VC2!', the text length, the text.
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = (std::size_t) std::min (sizeInBytes - 8, declaredLength);

    // A state never has a document type, so none is accepted, not even one without entities.
    if (mw::xml::containsDocumentType (text, length))
        return nullptr;

    return mw::xml::parseUntrusted (text, length, maxElementDepth);
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& bytes)
{
    if (! hasSoundBase64Prefix (text))
        return false;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text))
        return false;

    bytes = std::move (decoded);
    return true;
}

void prepareForValueTree (juce::XmlElement& xml)
{
    // Text between elements has no place in a value tree (turning it into one asserts).
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->isTextElement())
            xml.removeChildElement (child, true);
        child = next;
    }

    // The name each attribute takes in the value tree: a decodable binary one loses its prefix.
    static const juce::String binaryPrefix ("base64:");
    std::set<juce::String> seen;
    std::vector<std::pair<juce::String, juce::String>> kept;
    bool changed = false;

    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto name = xml.getAttributeName (i);
        const auto value = xml.getAttributeValue (i);
        const bool binary = name.startsWith (binaryPrefix);

        if ((binary && ! hasSoundBase64Prefix (value))
            || ! seen.insert (binary ? name.substring (binaryPrefix.length()) : name).second)
        {
            changed = true;
            continue;
        }

        kept.emplace_back (name, value);
    }

    if (changed)
    {
        xml.removeAllAttributes();

        for (const auto& [name, value] : kept)
            xml.setAttribute (name, value);
    }

    for (auto* child : xml.getChildIterator())
        prepareForValueTree (*child);
}

void sanitiseParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : tree)
    {
        auto* parameter = parameters.getParameter (child.getProperty (idKey).toString());

        if (parameter == nullptr || ! child.hasProperty (valueKey))
            continue;

        // Read here, and stored back as a number, so that JUCE never reads the text itself.
        const auto value = mw::xml::readNumber (child.getProperty (valueKey).toString()).value_or (0.0);
        const auto& range = parameter->getNormalisableRange();

        if (! std::isfinite (value))
            child.removeProperty (valueKey, nullptr);
        else
            child.setProperty (valueKey, juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
    }
}

} // namespace tw::state
