#include "shared/ui/Hardware.h"

namespace mw::hw
{

const juce::Image& grainTile()
{
    static const juce::Image tile (juce::Image::ARGB, 256, 256, true);
    return tile;
}

void fillGrain (juce::Graphics&, juce::Rectangle<float>, float) {}
void drawScrew (juce::Graphics&, juce::Point<float>) {}
void drawScreen (juce::Graphics&, juce::Rectangle<float>) {}
void drawScreenGlare (juce::Graphics&, juce::Rectangle<float>) {}
void drawKeycap (juce::Graphics&, juce::Rectangle<float>, bool, bool, bool, float) {}

} // namespace mw::hw
