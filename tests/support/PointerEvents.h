#pragma once

// Mouse events made by hand, for driving a component's handlers without a window or a real
// pointer. The main mouse source exists even headless.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tw::test
{

// An event at `position` on `target` for a press that began at `pressedAt`; `dragged` says
// whether JUCE would count the pointer as moved since the press.
inline juce::MouseEvent pointerAt (juce::Component& target, juce::Point<float> position,
                                   juce::Point<float> pressedAt, bool dragged,
                                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, pressedAt, now, 1, dragged);
}

// A press and release at one point.
inline juce::MouseEvent clickAt (juce::Component& target, juce::Point<float> position)
{
    return pointerAt (target, position, position, false);
}

// A press delivered straight to the component's mouseDown, for components that act on the press.
inline void pressOn (juce::Component& target,
                     juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    target.mouseDown (pointerAt (target, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false, mods));
}

} // namespace tw::test
