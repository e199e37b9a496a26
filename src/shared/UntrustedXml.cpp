#include "shared/UntrustedXml.h"

#include <algorithm>

namespace mw::xml
{
namespace
{

bool startsWithIgnoringCase (const char* text, std::size_t length, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != 0; ++i)
        if (i >= length || juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i])
                               != (juce::juce_wchar) (unsigned char) prefix[i])
            return false;

    return true;
}

bool containsIgnoringCase (const char* text, std::size_t length, const char* what)
{
    for (std::size_t i = 0; i < length; ++i)
        if (startsWithIgnoringCase (text + i, length - i, what))
            return true;

    return false;
}

// A cheap pass over the text after its XML declaration: markup characters are single bytes in
// UTF-8. A processing instruction or a document type is refused wherever it stands (inside an
// attribute value or a comment too): JUCE's parser does not read a damaged document the way a
// scanner would, so only a search of the whole text is sure to find every one it could reach.
// Nesting is counted outside attribute values; in well-formed XML a '<' inside one is always
// escaped. Comments and CDATA sections are not skipped, which can only make the count higher.
bool isSafeToParse (const char* text, std::size_t length, int maxDepth)
{
    if (containsIgnoringCase (text, length, "<?") || containsIgnoringCase (text, length, "<!DOCTYPE"))
        return false;

    int depth = 0;

    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<' || i + 1 >= length)
            continue;

        const char next = text[i + 1];

        if (next == '/')
        {
            depth = std::max (0, depth - 1);
            continue;
        }

        if (next == '!')
            continue;

        std::size_t end = i + 1;
        char quote = 0;

        for (; end < length; ++end)
        {
            const char c = text[end];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }

        const bool selfClosing = end < length && text[end - 1] == '/';

        if (! selfClosing && ++depth > maxDepth)
            return false;

        i = end;
    }

    return true;
}

} // namespace

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text, int maxDepth)
{
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
    {
        const int end = body.indexOf ("?>");
        if (end < 0)
            return nullptr;
        body = body.substring (end + 2);
    }

    if (! isSafeToParse (body.toRawUTF8(), body.getNumBytesAsUTF8(), maxDepth))
        return nullptr;

    // A document built from text has no input source, so external references resolve to nothing.
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

} // namespace mw::xml
