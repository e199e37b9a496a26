#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw::ui
{

// The look of a Talven plug-in window: key-cap buttons, silver knobs with an orange arc.
class OrangeChromeLook : public juce::LookAndFeel_V4
{
public:
    OrangeChromeLook();
};

} // namespace mw::ui
