#pragma once

// The few places where JUCE 7.0.5 (Debian's) and JUCE 8 differ in API. Everything else in the
// project is written against the subset both versions share.

#include <juce_graphics/juce_graphics.h>

namespace mw::compat
{

#if JUCE_MAJOR_VERSION >= 8
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (juce::FontOptions (height, styleFlags));
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}
#else
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}

inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
#endif

} // namespace mw::compat
