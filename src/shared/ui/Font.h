#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mw::ui
{

// Every font of the window: the default sans-serif typeface at a height, bold or plain.
juce::Font font (float height, bool bold);

} // namespace mw::ui
