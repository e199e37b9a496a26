#include "shared/UntrustedXml.h"
#include "shared/UntrustedText.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace mw::xml
{
namespace
{

char lower (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return lower (x) == lower (y); });
}

// The first place at or after `from` where the ASCII needle occurs, letters compared without
// case when asked (markup is ASCII, and no other UTF-8 byte matches an ASCII one), or npos. One
// memchr per candidate first character: texts here run to tens of megabytes of base64.
std::size_t findAscii (std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    while (from + needle.size() <= text.size())
    {
        const auto* hit = static_cast<const char*> (std::memchr (text.data() + from, needle[0], text.size() - from));
        if (hit == nullptr)
            return std::string_view::npos;
        const auto at = (std::size_t) (hit - text.data());
        if (at + needle.size() > text.size())
            return std::string_view::npos;
        const auto candidate = text.substr (at, needle.size());
        if (ignoreCase ? equalsIgnoringCase (candidate, needle) : candidate == needle)
            return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Names are ASCII: JUCE's own parser, which the maker's other plug-ins read shared files with,
// reads other letters only where the C library's locale calls them letters, so a name outside
// ASCII could be read here and written back where they cannot read it. Whether the name is one
// XML allows (no digit first, for one) is checked whole.
bool isNameByte (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == ':' || c == '.' || c == '-';
}

bool isAllowedCharacter (std::uint32_t c)
{
    return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

juce::String toString (std::string_view utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

// The checks made on the whole text before parsing it; see parseUntrusted.
bool passesWholeTextChecks (std::string_view body)
{
    // Searched for in the whole text, attribute values and comments included, as before this
    // parser replaced JUCE's: a document holding them was never one of ours.
    if (findAscii (body, "<?", 0, false) != std::string_view::npos)
        return false;

    // Only an internal subset defines entities; a document type that merely names a file is
    // skipped, as there is nothing to read it from.
    const auto doctype = findAscii (body, "<!DOCTYPE", 0, true);
    return doctype == std::string_view::npos || body.find ('[', doctype) == std::string_view::npos;
}

class Parser
{
public:
    Parser (std::string_view textToParse, int depthLimit, ParseReport& reportToFill)
        : text (textToParse), maxDepth (depthLimit), report (reportToFill) {}

    std::unique_ptr<juce::XmlElement> parseDocument()
    {
        if (! skipPrologue() || ! startsWith ("<"))
            return nullptr;

        return parseRootElement();
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    using Children = std::vector<std::unique_ptr<juce::XmlElement>>;

    std::string_view text;
    std::size_t pos = 0;
    const int maxDepth;
    ParseReport& report;

    bool atEnd() const { return pos >= text.size(); }
    bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }
    bool startsWithIgnoringCase (std::string_view s) const { return equalsIgnoringCase (text.substr (pos, s.size()), s); }

    void skipSpace()
    {
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
    }

    // Moves past the end of `terminator` from here; false when it never comes.
    bool skipPast (std::string_view terminator)
    {
        const auto end = text.find (terminator, pos);
        if (end == std::string_view::npos)
            return false;
        pos = end + terminator.size();
        return true;
    }

    // A byte-order mark, the XML declaration, then any comments, white space and a document
    // type without an internal subset (the whole-text checks refused any other).
    bool skipPrologue()
    {
        if (startsWith ("\xef\xbb\xbf"))
            pos += 3;

        skipSpace();

        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return false;

        for (;;)
        {
            skipSpace();

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWithIgnoringCase ("<!DOCTYPE"))
            {
                if (! skipDocumentType())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool skipDocumentType()
    {
        char quote = 0;

        for (pos += 9; ! atEnd(); ++pos)
        {
            const char c = text[pos];

            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                ++pos;
                return true;
            }
        }

        return false;
    }

    std::optional<juce::String> readName()
    {
        const auto start = pos;
        while (! atEnd() && isNameByte (text[pos]))
            ++pos;

        if (pos == start)
            return std::nullopt;

        auto name = toString (text.substr (start, pos - start));
        if (! juce::XmlElement::isValidXmlName (name))
            return std::nullopt;
        return name;
    }

    // At '&': appends what the reference stands for and moves past it. False for anything but
    // a predefined entity or a reference to a character a string can hold.
    bool readReference (std::string& out)
    {
        // The longest accepted form, "&#x" and padded digits, fits well inside this.
        constexpr std::size_t longestBody = 16;
        const auto semicolon = text.substr (pos + 1, longestBody + 1).find (';');
        if (semicolon == std::string_view::npos || semicolon == 0)
            return false;

        const auto body = text.substr (pos + 1, semicolon);
        pos += semicolon + 2;

        static constexpr std::pair<std::string_view, char> predefined[] = {
            { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' }
        };

        for (const auto& [name, character] : predefined)
        {
            if (equalsIgnoringCase (body, name))
            {
                out += character;
                return true;
            }
        }

        if (body.size() < 2 || body[0] != '#')
            return false;

        const bool hex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substr (hex ? 2 : 1);
        std::uint32_t value = 0;

        if (digits.empty())
            return false;

        for (const char c : digits)
        {
            const int digit = c >= '0' && c <= '9' ? c - '0'
                            : hex && lower (c) >= 'a' && lower (c) <= 'f' ? lower (c) - 'a' + 10
                            : -1;
            if (digit < 0)
                return false;
            value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
            if (value > 0x10ffff)
                return false;
        }

        if (! isAllowedCharacter (value))
            return false;

        appendUtf8 (out, value);
        return true;
    }

    // At the opening quote: the value up to the matching quote, references decoded.
    std::optional<juce::String> readAttributeValue()
    {
        const char quote = text[pos++];
        const auto start = pos;
        std::string decoded;
        std::size_t references = 0, plainFrom = pos;

        for (;;)
        {
            if (atEnd())
                return std::nullopt;

            const char c = text[pos];

            if (c == quote)
                break;

            if (c == '&')
            {
                decoded.append (text.substr (plainFrom, pos - plainFrom));
                if (! readReference (decoded))
                    return std::nullopt;
                ++references;
                plainFrom = pos;
                continue;
            }

            ++pos;
        }

        const auto rawLength = pos - start;
        report.attributeReferenceWork += (std::uint64_t) references * rawLength;
        ++pos;

        if (references == 0)
            return toString (text.substr (start, rawLength));

        decoded.append (text.substr (plainFrom, pos - 1 - plainFrom));
        return toString (decoded);
    }

    // After the tag name: the attributes up to "/>" or ">".
    bool readAttributes (juce::XmlElement& element, bool& selfClosing)
    {
        int count = 0;

        for (;;)
        {
            skipSpace();

            if (startsWith ("/>"))
            {
                pos += 2;
                selfClosing = true;
                return true;
            }

            if (startsWith (">"))
            {
                ++pos;
                selfClosing = false;
                return true;
            }

            const auto name = readName();
            skipSpace();

            if (! name || ! startsWith ("="))
                return false;

            ++pos;
            skipSpace();

            if (! startsWith ("\"") && ! startsWith ("'"))
                return false;

            const auto value = readAttributeValue();

            if (! value || ++count > maxAttributesPerElement)
                return false;

            // The first of repeated names counts, as the parameters read it.
            if (! element.hasAttribute (*name))
                element.setAttribute (*name, *value);
        }
    }

    // After '<': the start tag.
    std::unique_ptr<juce::XmlElement> readStartTag (bool& selfClosing)
    {
        skipSpace();   // JUCE allows a gap after the '<'
        const auto name = readName();
        if (! name)
            return nullptr;

        auto element = std::make_unique<juce::XmlElement> (*name);
        if (! readAttributes (*element, selfClosing))
            return nullptr;
        return element;
    }

    // At "</": the end tag, which must name the element it closes.
    bool readEndTag (const juce::XmlElement& open)
    {
        pos += 2;
        const auto name = readName();
        skipSpace();

        if (! name || *name != open.getTagName() || ! startsWith (">"))
            return false;

        ++pos;
        return true;
    }

    // Character data up to the next markup that is not a comment; kept as a text element when
    // it holds more than white space.
    bool readText (Children& children)
    {
        std::string content;
        bool meaningful = false;

        for (;;)
        {
            if (atEnd())
                return false;

            const char c = text[pos];

            if (c == '<')
            {
                if (! startsWith ("<!--"))
                    break;

                pos += 4;
                if (! skipPast ("-->"))
                    return false;
                continue;
            }

            if (c == '&')
            {
                const auto before = content.size();
                if (! readReference (content))
                    return false;
                meaningful = meaningful || ! isSpace (content[before]);
                continue;
            }

            ++pos;

            if (c == '\r')
            {
                if (! atEnd() && text[pos] == '\n')
                    continue;
                content += '\n';
                continue;
            }

            content += c;
            meaningful = meaningful || ! isSpace (c);
        }

        if (meaningful)
            children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (toString (content))));
        return true;
    }

    bool readCData (Children& children)
    {
        pos += 9;
        const auto end = text.find ("]]>", pos);
        if (end == std::string_view::npos)
            return false;

        children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (toString (text.substr (pos, end - pos)))));
        pos = end + 3;
        return true;
    }

    static std::unique_ptr<juce::XmlElement> finish (OpenElement& open)
    {
        // Prepending is constant time; appending walks the children the element already has.
        for (auto child = open.children.rbegin(); child != open.children.rend(); ++child)
            open.element->prependChildElement (child->release());
        return std::move (open.element);
    }

    // One loop with a stack of open elements, so nesting costs no native stack.
    std::unique_ptr<juce::XmlElement> parseRootElement()
    {
        ++pos;
        bool selfClosing = false;
        auto root = readStartTag (selfClosing);
        report.rootStartTagEnd = pos;

        if (root == nullptr || selfClosing)
            return root;

        std::vector<OpenElement> open;
        open.push_back ({ std::move (root), {} });

        for (;;)
        {
            auto& top = open.back();

            if (atEnd())
                return nullptr;

            if (text[pos] != '<')
            {
                if (! readText (top.children))
                    return nullptr;
            }
            else if (startsWith ("</"))
            {
                if (! readEndTag (*top.element))
                    return nullptr;

                auto done = finish (top);
                open.pop_back();

                if (open.empty())
                    return done;
                open.back().children.push_back (std::move (done));
            }
            else if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return nullptr;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! readCData (top.children))
                    return nullptr;
            }
            else if (startsWith ("<!") || startsWith ("<?"))
            {
                return nullptr;
            }
            else
            {
                ++pos;
                auto child = readStartTag (selfClosing);

                if (child == nullptr)
                    return nullptr;

                if (selfClosing)
                    top.children.push_back (std::move (child));
                else if ((int) open.size() >= maxDepth)
                    return nullptr;
                else
                    open.push_back ({ std::move (child), {} });
            }
        }
    }
};

} // namespace

bool containsDocumentType (const void* data, std::size_t sizeInBytes)
{
    return findAscii ({ static_cast<const char*> (data), sizeInBytes }, "<!DOCTYPE", 0, true) != std::string_view::npos;
}

bool containsDocumentType (const juce::String& text)
{
    return containsDocumentType (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const void* data, std::size_t sizeInBytes, int maxDepth, ParseReport* report)
{
    ParseReport ignored;
    auto& filled = report != nullptr ? *report : ignored;
    filled = {};

    if (data == nullptr)
        return nullptr;

    std::string repaired;
    const auto text = wellFormedText ({ static_cast<const char*> (data), sizeInBytes }, repaired, filled.repairedUtf8);

    // The checks below look past the declaration only.
    auto body = text;
    std::size_t start = body.substr (0, 3) == "\xef\xbb\xbf" ? 3 : 0;
    while (start < body.size() && isSpace (body[start]))
        ++start;

    if (body.substr (start, 5) == "<?xml")
    {
        const auto end = findAscii (body, "?>", start, false);
        if (end == std::string_view::npos)
            return nullptr;
        body.remove_prefix (end + 2);
    }

    if (! passesWholeTextChecks (body))
        return nullptr;

    return Parser (text, maxDepth, filled).parseDocument();
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text, int maxDepth)
{
    return parseUntrusted (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxDepth);
}

} // namespace mw::xml
