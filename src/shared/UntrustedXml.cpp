#include "shared/UntrustedXml.h"

#include <algorithm>

namespace mw::xml
{
namespace
{

// Nesting, counted in one cheap pass: markup characters are single bytes in UTF-8, and in
// well-formed XML a '<' inside an attribute value is always escaped. Comments and CDATA sections
// are not skipped, which can only make the count higher.
bool nestsNoDeeperThan (const char* text, std::size_t length, int maxDepth)
{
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

    // Searched for in the whole text, attribute values and comments included: JUCE's parser does
    // not read a damaged document the way a scanner would, and only a search is sure to find
    // every one it could reach.
    if (body.contains ("<?"))
        return nullptr;

    // Only an internal subset defines entities; a document type that merely names a file is
    // harmless, as the parser has no input source to read it from.
    if (const int doctype = body.indexOfIgnoreCase ("<!DOCTYPE"); doctype >= 0 && body.indexOfChar (doctype, '[') >= 0)
        return nullptr;

    if (! nestsNoDeeperThan (body.toRawUTF8(), body.getNumBytesAsUTF8(), maxDepth))
        return nullptr;

    // A document built from text has no input source, so external references resolve to nothing.
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

} // namespace mw::xml
