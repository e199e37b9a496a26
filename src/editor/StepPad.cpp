/*
 * Draws one step's pad and turns mouse clicks into new step codes. The free functions in steppad
 * decide what a click, the lamp, the dots and the number colour should be from their arguments
 * alone, and the component applies them. The pad keeps no copy of the code: code() reads the
 * parameter afresh, write() changes it and asks for a repaint. The playing and inLength flags are
 * stored, and come in through setFlags().
 */
#include "editor/StepPad.h"

#include "model/Pattern.h"
#include "plugin/PluginProcessor.h"
#include "shared/ParameterGesture.h"
#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

#include <algorithm>

namespace tw
{
namespace steppad
{

Click clickResult (int code, juce::ModifierKeys mods)
{
    // Tested before Shift, so Control with Shift opens the menu too.
    if (mods.isCtrlDown() || mods.isRightButtonDown())
        return { true, code };

    if (mods.isShiftDown())
        return { false, code == stepAccent ? stepOn : stepAccent };

    // The old code isn't remembered: clicking a ghost step twice gives Off, then On.
    return { false, code != stepOff ? stepOff : stepOn };
}

juce::PopupMenu codeMenu (int code)
{
    static const char* const names[] = { "Off", "On", "Accent", "Ghost", "Roll x2", "Roll x3" };

    juce::PopupMenu menu;
    // Item ids run one above the codes because JUCE reports 0 for a dismissed menu; the names must
    // stay in code order.
    for (int c = 0; c < 6; ++c)
        menu.addItem (c + 1, names[c], true, c == code);
    return menu;
}

Lamp lampFor (int code)
{
    const auto orange = mw::ui::C::orange;
    switch (code)
    {
        case stepOff:    return { std::nullopt, juce::Colour (0xff4a4d52) };
        case stepAccent: return { juce::Colour (0xffffc07a), juce::Colour (0xffffc07a) };
        case stepGhost:  return { orange, orange.withAlpha ((juce::uint8) 0x73) };
        default:         return { orange, orange };
    }
}

int rollDots (int code)
{
    return code == stepRollX2 ? 2 : code == stepRollX3 ? 3 : 0;
}

juce::Colour numberColour (bool inLength)
{
    // The cast picks the 0 to 255 overload of withAlpha(): 0xd9 is about 85% opaque, 0x4c about
    // 30%.
    return juce::Colours::white.withAlpha ((juce::uint8) (inLength ? 0xd9 : 0x4c));
}

} // namespace steppad

StepPad::StepPad (ThudwellProcessor& processor, int i)
    : param (processor.apvts.getParameter ("step" + juce::String (i + 1))), index (i)
{
    jassert (param != nullptr);
}

bool StepPad::setFlags (bool isPlaying, bool isInLength)
{
    if (isPlaying == playing && isInLength == inLength)
        return false;
    playing = isPlaying;
    inLength = isInLength;
    repaint();
    return true;
}

int StepPad::code() const
{
    // Rounded because the trip through the normalised range can land just beside the whole number.
    return juce::roundToInt (param->convertFrom0to1 (param->getValue()));
}

void StepPad::write (int newCode)
{
    // One begin/end pair around the write: the host and the edit history see one gesture.
    mw::setAsGesture (*param, param->convertTo0to1 ((float) newCode));
    repaint();
}

void StepPad::mouseDown (const juce::MouseEvent& e)
{
    const auto click = steppad::clickResult (code(), e.mods);

    if (click.opensMenu)
        openCodeMenu();
    else
        write (click.code);
}

void StepPad::openCodeMenu()
{
    // The menu may close after the pad is gone; its result is then ignored.
    auto chosen = [safe = juce::Component::SafePointer<StepPad> (this)] (int result)
    {
        // Id 4 writes code 3, Ghost; id 0 writes nothing.
        if (safe != nullptr && result > 0)
            safe->write (result - 1);
    };

    auto menu = steppad::codeMenu (code());

    if (showMenu)
        showMenu (menu, std::move (chosen));
    else
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (chosen));
}

// paint() hands the hover state to the keycap, so it must run again when the pointer comes or
// goes.
void StepPad::mouseEnter (const juce::MouseEvent&) { repaint(); }
void StepPad::mouseExit (const juce::MouseEvent&) { repaint(); }

void StepPad::paint (juce::Graphics& g)
{
    const auto orange = mw::ui::C::orange;
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const float aw = std::max (width - 4.0f, 0.0f);
    const float ah = std::max (height - 4.0f, 0.0f);
    const int c = code();

    mw::hw::drawKeycap (g, { 2.0f, 2.0f, aw, ah }, false, isMouseOver (false), false, 5.0f);

    // The lamp across the top of the cap, with a soft glow when the step sounds.
    const float inset = 0.18f * aw;
    // A pad 54 pixels wide has a cap of 50: the lamp starts at 11 and is 32 wide.
    const float lampX = inset + 2.0f;
    const float lampWidth = std::max (aw - 2.0f * inset, 0.0f);
    const auto lamp = steppad::lampFor (c);

    if (lamp.glow.has_value())
    {
        g.setColour (lamp.glow->withAlpha ((juce::uint8) 0x59));
        // Reaches 2.5 pixels past the lamp on each side, and is filled first so the lamp stays on
        // top.
        g.fillRoundedRectangle ({ lampX - 2.5f, 5.5f, std::max (lampWidth + 5.0f, 0.0f), 10.0f }, 4.0f);
    }
    g.setColour (lamp.colour);
    g.fillRoundedRectangle ({ lampX, 8.0f, lampWidth, 5.0f }, 2.5f);

    // Rolls: one dot per hit of the step, centred under the number.
    const int dots = steppad::rollDots (c);
    g.setColour (orange);
    for (int i = 0; i < dots; ++i)
    {
        // Dots sit 10 pixels apart around the cap's middle: offsets -5 and 5 for two, -10, 0 and
        // 10 for three.
        const float centreX = aw / 2.0f + 2.0f - 5.0f * (float) (dots - 1) + 10.0f * (float) i;
        g.fillEllipse (centreX - 2.5f, height - 14.0f, 5.0f, 5.0f);
    }

    g.setColour (steppad::numberColour (inLength));
    g.setFont (mw::ui::font (11.0f, true));
    g.drawText (juce::String (index + 1), juce::Rectangle<float> (2.0f, 14.0f, aw, std::max (height - 16.0f, 0.0f)),
                juce::Justification::centred, true);

    if (playing)
    {
        g.setColour (orange);
        // The 2 pixel stroke is centred 1 pixel in from the edge, so it fills the margin left
        // around the cap.
        g.drawRoundedRectangle ({ 1.0f, 1.0f, std::max (aw + 2.0f, 0.0f), std::max (ah + 2.0f, 0.0f) }, 6.0f, 2.0f);
    }
}

} // namespace tw
