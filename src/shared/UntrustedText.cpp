// The character and number reading under the untrusted-XML parser: UTF-8 checked byte by byte,
// and numbers read with the standard library instead of JUCE's readDoubleValue.

#include "shared/UntrustedText.h"
#include "shared/UntrustedXml.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace mw::xml
{

// The lead byte fixes the length and the range of the second byte; later bytes need only the
// 10xxxxxx form. At least one byte must remain, since p[0] is read unchecked.
std::size_t utf8SequenceLength (const unsigned char* p, std::size_t remaining)
{
    const auto lead = p[0];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;   // the range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
    else if (lead == 0xe0)                  { length = 3; low = 0xa0; }    // no overlong forms
    else if (lead >= 0xe1 && lead <= 0xec)  length = 3;
    else if (lead == 0xed)                  { length = 3; high = 0x9f; }   // no surrogates
    else if (lead >= 0xee && lead <= 0xef)  length = 3;
    else if (lead == 0xf0)                  { length = 4; low = 0x90; }
    else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
    else if (lead == 0xf4)                  { length = 4; high = 0x8f; }   // nothing past U+10FFFF
    else                                    return 0;

    // The length test comes first, so p[1] is not read past the end. ED A0 80, which would be
    // surrogate U+D800, fails because A0 is above 9F.
    if (remaining < length || p[1] < low || p[1] > high)
        return 0;

    for (std::size_t k = 2; k < length; ++k)
        if ((p[k] & 0xc0) != 0x80)
            return 0;

    return length;
}

// The first pass only looks for a bad byte, so well-formed text costs no copy. The returned view
// lives no longer than the buffer it points into.
std::string_view wellFormedText (std::string_view bytes, std::string& storage, bool& repaired)
{
    // Cut before checking, so bytes after the zero cannot set repaired.
    if (const auto zero = bytes.find ('\0'); zero != std::string_view::npos)
        bytes = bytes.substr (0, zero);

    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    std::size_t i = 0;

    while (i < bytes.size())
    {
        const auto n = utf8SequenceLength (p + i, bytes.size() - i);
        if (n == 0)
            break;
        i += n;
    }

    repaired = i < bytes.size();
    if (! repaired)
        return bytes;

    storage.assign (bytes.data(), i);
    storage.reserve (bytes.size() + 16);

    while (i < bytes.size())
    {
        if (const auto n = utf8SequenceLength (p + i, bytes.size() - i); n > 0)
        {
            storage.append (bytes.data() + i, n);
            i += n;
        }
        else
        {
            storage.append ("\xef\xbf\xbd");
            // One byte at a time, so that a good character after a cut-off sequence survives: E2
            // 82 41 becomes two U+FFFD and then "A".
            ++i;
        }
    }

    return storage;
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        // U+00E9 gives C3 A9: the top bits 3 go into the lead byte, the low six bits 29 (hex) into
        // the next.
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

// Unlike wellFormedText, this does not stop at a zero byte, which counts as a valid character;
// empty input is well formed.
bool isWellFormedUtf8 (const void* data, std::size_t sizeInBytes)
{
    const auto* p = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < sizeInBytes;)
    {
        const auto n = utf8SequenceLength (p + i, sizeInBytes - i);
        if (n == 0)
            return false;
        i += n;
    }

    return true;
}

// Reads the number at the start and ignores what follows, so "12 dB" gives 12. Text with no number
// there gives nullopt. from_chars does not depend on the locale.
std::optional<double> readNumber (const juce::String& text)
{
    const char* first = text.toRawUTF8();
    const char* last = first + text.getNumBytesAsUTF8();

    while (first < last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    // from_chars takes no leading plus. In "+-5" it is kept, so that the text is refused and not
    // read as -5.
    if (first < last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);

    if (error == std::errc())
        return value;

    if (error != std::errc::result_out_of_range)
        return std::nullopt;

    // Out of range: too large unless the exponent is negative (then too small).
    const std::string_view number (first, (std::size_t) (end - first));
    const auto e = number.find_first_of ("eE");
    const bool negative = ! number.empty() && number.front() == '-';

    // "1e-999" becomes 0.0 and "-1e999" minus infinity; the sign is kept even on zero.
    if (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-')
        return negative ? -0.0 : 0.0;

    constexpr auto infinity = std::numeric_limits<double>::infinity();
    return negative ? -infinity : infinity;
}

} // namespace mw::xml
