#pragma once

// Reading a value typed by a user in the units the panel shows it in: the inverse of the
// display formatter of the float parameters.

#include "plugin/ParamCatalogue.h"

#include <optional>

namespace tw
{

// The plain value of `text` for the float entry `def`, unclamped, or nothing when the text is
// not a number in one of the entry's units. A bare number is in the unit the value is shown in
// ("450" on a time is 450 ms, "98" on an amount is 98 %); the larger unit the display switches
// to is read too ("1.5 s", "2.4 kHz"); letter case, spaces, a decimal comma and a typographic
// minus are allowed.
std::optional<float> parseParamValue (const ParamDef& def, const juce::String& text);

} // namespace tw
