#include "shared/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

// The first place at or after `from` where the ASCII needle occurs, letters compared without
// case (markup is ASCII, and no other UTF-8 byte matches an ASCII one), or npos. One memchr
// per candidate first character: texts here run to tens of megabytes of base64.
std::size_t findAscii (std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    const auto same = [&] (char a, char b) { return ignoreCase ? lower (a) == lower (b) : a == b; };

    while (from + needle.size() <= text.size())
    {
        const auto* hit = static_cast<const char*> (std::memchr (text.data() + from, needle[0], text.size() - from));
        if (hit == nullptr)
            return std::string_view::npos;
        const auto at = (std::size_t) (hit - text.data());
        if (at + needle.size() > text.size())
            return std::string_view::npos;
        if (std::equal (needle.begin() + 1, needle.end(), text.begin() + (std::ptrdiff_t) at + 1, same))
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

std::string_view bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

} // namespace

bool containsDocumentType (const juce::String& text)
{
    return findAscii (bytesOf (text), "<!DOCTYPE", 0, true) != std::string_view::npos;
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text, int maxDepth)
{
    // Everything is checked on the text's own UTF-8 bytes, without copying it.
    auto body = bytesOf (text);
    while (! body.empty() && (body.front() == ' ' || (body.front() >= 9 && body.front() <= 13)))
        body.remove_prefix (1);

    if (body.substr (0, 5) == "<?xml")
    {
        const auto end = findAscii (body, "?>", 0, false);
        if (end == std::string_view::npos)
            return nullptr;
        body.remove_prefix (end + 2);
    }

    // Searched for in the whole text, attribute values and comments included: JUCE's parser does
    // not read a damaged document the way a scanner would, and only a search is sure to find
    // every one it could reach.
    if (findAscii (body, "<?", 0, false) != std::string_view::npos)
        return nullptr;

    // Only an internal subset defines entities; a document type that merely names a file is
    // harmless, as the parser has no input source to read it from.
    if (const auto doctype = findAscii (body, "<!DOCTYPE", 0, true);
        doctype != std::string_view::npos && body.find ('[', doctype) != std::string_view::npos)
        return nullptr;

    if (! nestsNoDeeperThan (body.data(), body.size(), maxDepth))
        return nullptr;

    // A document built from text has no input source, so external references resolve to nothing.
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

} // namespace mw::xml
