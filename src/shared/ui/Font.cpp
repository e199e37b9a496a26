/*
 * Picks a style flag from the bold switch and leaves building the font to the compat layer.
 */
#include "shared/ui/Font.h"

#include "shared/JuceCompat.h"

namespace mw::ui
{

juce::Font font (float height, bool bold)
{
    return compat::makeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

} // namespace mw::ui
