#pragma once

// Character-level helpers of the untrusted-XML parser (UntrustedXml.h has the public ones).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mw::xml
{

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the bytes there do not
// form one: a stray continuation byte, an overlong form, a surrogate, a cut-off sequence.
std::size_t utf8SequenceLength (const unsigned char* p, std::size_t remaining);

// The bytes up to the first zero byte, every byte that does not begin a well-formed sequence
// replaced by U+FFFD. Returns a view of `bytes` itself when nothing needed repair, else of `storage`.
std::string_view wellFormedText (std::string_view bytes, std::string& storage, bool& repaired);

// Appends the UTF-8 form of a character (at most U+10FFFF, not a surrogate).
void appendUtf8 (std::string& out, std::uint32_t character);

} // namespace mw::xml
