#pragma once

// The names of the keys and scales as the maker's plug-ins show, store and share them.

#include <array>

namespace mw::keys
{

// The twelve keys, C = 0 ... B = 11, with sharps (never flats).
inline constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F",
                                                        "F#", "G", "G#", "A", "A#", "B" };

// The scales the key link shares, in index order.
inline constexpr std::array<const char*, 5> scaleNames { "Minor", "Major", "Minor Pent", "Major Pent", "Chromatic" };

} // namespace mw::keys
