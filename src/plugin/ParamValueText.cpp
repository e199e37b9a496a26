/*
 * Turns text typed for a float parameter into its plain value. parseParamValue lets splitNumber
 * cut the text into a number and a lower-case unit, then asks unitFactor what that unit is worth
 * for the entry and multiplies the two. Either helper can refuse, which makes the result empty.
 * Nothing is clamped to the entry's range here.
 */
#include "plugin/ParamValueText.h"

#include <cmath>

namespace tw
{
namespace
{

// The leading number of `text` and what follows it, or nothing when it does not start with one.
std::optional<std::pair<double, juce::String>> splitNumber (juce::String text)
{
    text = text.trim().replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-");   // U+2212 minus
    // A comma counts as the decimal point only when the text has no point: "1,5" reads as 1.5,
    // while "1,234.5" stops at the comma and leaves ",234.5" as a unit no entry takes.
    if (! text.containsChar ('.'))
        text = text.replaceCharacter (',', '.');

    int end = 0;
    if (text[end] == '-' || text[end] == '+')
        ++end;
    const int digitsFrom = end;
    bool point = false;
    for (; juce::CharacterFunctions::isDigit (text[end]) || (text[end] == '.' && ! point); ++end)
        point = point || text[end] == '.';

    const auto number = text.substring (0, end);
    // A lone sign or a lone point gets through the scan without a digit, so both are refused here.
    if (end == digitsFrom || number.retainCharacters ("0123456789").isEmpty())
        return std::nullopt;

    // A long enough run of digits overflows to infinity, which must not reach a parameter.
    const double value = number.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return std::pair { value, text.substring (end).trim().toLowerCase() };
}

// How many of the entry's plain units one of `unit` is; 0 when the entry does not take it.
double unitFactor (const ParamDef& def, const juce::String& unit)
{
    const auto degree = juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    struct Unit { const char* shown; const char* typed; double factor; };
    static const Unit units[] {
        { "ms", "", 1.0 }, { "ms", "ms", 1.0 }, { "ms", "s", 1000.0 }, { "ms", "sec", 1000.0 },
        { "Hz", "", 1.0 }, { "Hz", "hz", 1.0 }, { "Hz", "khz", 1000.0 }, { "Hz", "k", 1000.0 },
        { "dB", "", 1.0 }, { "dB", "db", 1.0 },
        { "st", "", 1.0 }, { "st", "st", 1.0 },
        { "ct", "", 1.0 }, { "ct", "ct", 1.0 },
        { "deg", "", 1.0 }, { "deg", "deg", 1.0 },
    };

    if (def.id == "seq_len")
        return unit.isEmpty() || unit == "steps" || unit == "step" ? 1.0 : 0.0;
    // Amounts are held as fractions and typed as percent: "98" and "98 %" both give 0.98.
    if (def.unit.isEmpty())
        return unit.isEmpty() || unit == "%" ? 0.01 : 0.0;
    if (def.unit == "deg" && unit == degree)
        return 1.0;

    for (const auto& u : units)
        if (def.unit == u.shown && unit == u.typed)
            return u.factor;
    return 0.0;
}

} // namespace

std::optional<float> parseParamValue (const ParamDef& def, const juce::String& text)
{
    const auto split = splitNumber (text);
    if (! split)
        return std::nullopt;

    const double factor = unitFactor (def, split->second);
    if (factor == 0.0)
        return std::nullopt;
    return (float) (split->first * factor);
}

} // namespace tw
