/*
 * Turns key presses and Cmd/Ctrl+clicks on a rotary knob into requests, and works out how far a
 * nudge moves a parameter. Nothing here changes a parameter: keyPressed passes the action to
 * onKey, and nudgedValue only returns the new normalised value.
 */
#include "editor/KnobSlider.h"

#include <cmath>

namespace tw
{

KnobKey knobKeyFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return KnobKey::none;

    const bool fine = mods.isShiftDown();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return fine ? KnobKey::fineUp : KnobKey::up;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return fine ? KnobKey::fineDown : KnobKey::down;
    // Shift has a meaning only with the arrows, so Shift+Home or Shift+Return is left untaken.
    if (fine)
        return KnobKey::none;
    // Backspace is the key labelled "delete" on Mac keyboards.
    if (code == juce::KeyPress::homeKey || code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return KnobKey::reset;
    if (code == juce::KeyPress::returnKey)
        return KnobKey::enterValue;
    return KnobKey::none;
}

float nudgedValue (const juce::RangedAudioParameter& parameter, int direction, bool fine)
{
    const auto& range = parameter.getNormalisableRange();
    const float now = parameter.getValue();
    const float moved = juce::jlimit (0.0f, 1.0f, now + (float) direction * (fine ? 0.002f : 0.02f));
    if (range.interval <= 0.0f)
        return moved;

    // A stepped range moves by whole steps, and by at least one.
    const float plainNow = range.convertFrom0to1 (now);
    // On a linear range 0 to 10 with interval 1, a nudge up from 5 gives 5.2, which snaps back to
    // 5; the test below catches that and goes to 6, returned as 0.6.
    float plain = range.snapToLegalValue (range.convertFrom0to1 (moved));
    if (std::abs (plain - plainNow) < range.interval * 0.5f)
        plain = range.snapToLegalValue (plainNow + (float) direction * range.interval);
    return range.convertTo0to1 (plain);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // A drag does not count as a click, and Ctrl+click on a Mac is the popup gesture, so neither
    // asks for a value.
    if (e.mods.isCommandDown() && ! e.mods.isPopupMenu() && e.mouseWasClicked() && onValueEntryRequested != nullptr)
        onValueEntryRequested();
}

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto action = knobKeyFor (key);
    // Answering false lets JUCE offer the key to the parent components.
    if (action == KnobKey::none || onKey == nullptr)
        return false;
    onKey (action);
    return true;
}

} // namespace tw
