#pragma once

// Mouse events for driving components in tests without a display: a press at a point of the
// component with the given modifier keys, from the desktop's main mouse source.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tw::test
{

inline juce::MouseEvent mousePress (juce::Component& target, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    juce::Point<float> at = { 5.0f, 5.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, at, now, 1, false);
}

// Clicks as the mouse would deliver them: the press only (the components act on mouseDown).
inline void click (juce::Component& target, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    target.mouseDown (mousePress (target, mods));
}

} // namespace tw::test
