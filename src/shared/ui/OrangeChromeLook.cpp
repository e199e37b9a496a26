/*
 * Paints buttons, toggles, popup menus, combo boxes and sliders in one light style with an orange
 * accent. The constructor fills the colour table that JUCE's stock drawing reads, such as button
 * text, while the overrides take their colours straight from the palette. Key caps and rotary
 * knobs go to shared helpers, which receive rectangles already inset from the component and never
 * negative in size. The "accent" property on a button and "bipolar" on a linear slider change the
 * drawing without a subclass.
 */
#include "shared/ui/OrangeChromeLook.h"

#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/HardwareKnob.h"
#include "shared/ui/Palette.h"

#include <algorithm>

namespace mw::ui
{

OrangeChromeLook::OrangeChromeLook()
{
    // JUCE's colour ids are enums of many different classes, so they are stored as int. No button
    // background colour is listed because drawButtonBackground ignores the colour it is given.
    const std::pair<int, juce::Colour> table[] = {
        { juce::ResizableWindow::backgroundColourId,        C::bg },
        { juce::PopupMenu::backgroundColourId,              C::panel },
        { juce::PopupMenu::textColourId,                    C::text },
        { juce::PopupMenu::highlightedBackgroundColourId,   C::orange },
        { juce::PopupMenu::highlightedTextColourId,         juce::Colours::black },
        { juce::PopupMenu::headerTextColourId,              C::orangeHi },
        { juce::ComboBox::textColourId,                     juce::Colours::white },
        { juce::ComboBox::arrowColourId,                    C::orangeLo },
        { juce::Label::textColourId,                        C::text },
        { juce::TextButton::textColourOffId,                juce::Colours::white },
        { juce::TextButton::textColourOnId,                 juce::Colours::white },
        { juce::ListBox::backgroundColourId,                juce::Colours::white },
        { juce::ScrollBar::thumbColourId,                   C::orange },
        { juce::BubbleComponent::backgroundColourId,        juce::Colours::white },
        { juce::TooltipWindow::backgroundColourId,          juce::Colours::white },
        { juce::TooltipWindow::outlineColourId,             C::orange },
        { juce::BubbleComponent::outlineColourId,           C::orange },
        { juce::TooltipWindow::textColourId,                C::text },
        { juce::TextEditor::backgroundColourId,             juce::Colours::white },
        { juce::TextEditor::textColourId,                   C::text },
        { juce::TextEditor::outlineColourId,                C::chromeLo },
        { juce::Slider::textBoxTextColourId,                C::text },
        { juce::AlertWindow::backgroundColourId,            C::panel },
        { juce::AlertWindow::textColourId,                  C::text },
    };

    // Ids missing from the table keep the values LookAndFeel_V4 gave them.
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

//==================================================================================================
void OrangeChromeLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool over, bool down)
{
    // Buttons are key caps: lit while toggled on, or always when marked as the accent.
    const bool lit = button.getToggleState() || (bool) button.getProperties()["accent"];
    // A disabled button must not react to the pointer, so hover is masked here; the pressed flag
    // is passed on as it comes.
    const bool hover = over && button.isEnabled();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // The cap sits 1.5 px in at the sides and 2 px at top and bottom: a 100 x 30 button gets a 97
    // x 26 cap. The max calls keep a button smaller than the insets from producing a negative
    // size.
    hw::drawKeycap (g, { 1.5f, 2.0f, std::max (w - 3.0f, 0.0f), std::max (h - 4.0f, 0.0f) }, lit, hover, down, 4.5f);
}

juce::Font OrangeChromeLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text grows with the button up to a limit: 20 px high gives 11, and from about 26 px upwards
    // it stays at 14.
    return font (std::min (0.55f * (float) buttonHeight, 14.0f), true);
}

void OrangeChromeLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool over, bool)
{
    // H and W leave a 1 px margin on each side; the + 1 terms further down put that margin back
    // when positions are worked out.
    const float H = (float) std::max (button.getHeight() - 2, 0);
    const float W = (float) std::max (button.getWidth() - 2, 0);
    const float s = std::min (W, std::min (18.0f, H));
    const bool on = button.getToggleState();

    // The lamp is centred in a cell s wide at the left edge. For a 100 x 24 button, H is 22, W is
    // 98 and s is 18, so the lamp starts at x = 4, y = 6.
    const juce::Rectangle<float> lamp ((s - 12.0f) / 2.0f + 1.0f, (H - 12.0f) / 2.0f + 1.0f, 12.0f, 12.0f);

    if (on)
    {
        // The glow, at about 35% opacity, is painted before the lamp, which then covers its middle
        // and leaves a soft 3 px ring.
        g.setColour (C::orange.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (lamp.withSizeKeepingCentre (18.0f, 18.0f));
    }

    g.setColour (on ? C::orange : C::dark);
    g.fillEllipse (lamp);
    g.setColour (C::chrome);
    g.drawEllipse (lamp, 1.2f);

    g.setColour (on || over ? C::text : C::textDim);
    g.setFont (font (12.0f, true));
    // The label starts 4 px after the lamp cell and ends at the right margin: with s = 18 and W =
    // 98 it runs from x = 23 for 76 px, to 99. Text that is too long is squeezed or shortened,
    // since only one line is allowed.
    g.drawFittedText (button.getButtonText(),
                      { juce::roundToInt (s + 1.0f) + 4, 1, std::max (juce::roundToInt (W - s) - 4, 0), juce::roundToInt (H) },
                      juce::Justification::centredLeft, 1);
}

//==================================================================================================
void OrangeChromeLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (C::panel);
    // The border lies inside the bounds, so it has to come after the fill or it would be painted
    // over.
    g.setColour (C::orange);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font OrangeChromeLook::getPopupMenuFont()
{
    // JUCE's default item sizing measures with this font too, so changing it also changes the
    // menu's width.
    return font (14.0f, false);
}

//==================================================================================================
void OrangeChromeLook::drawComboBox (juce::Graphics& g, int width, int height, bool down,
                                     int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> cap (1.0f, 1.5f, std::max (w - 2.0f, 0.0f), std::max (h - 3.0f, 0.0f));

    // Passing true counts the pointer over child components as well; the text label covers most of
    // the box, and hover would drop out above it otherwise.
    hw::drawKeycap (g, cap, false, box.isMouseOver (true), down, 4.0f);

    // Passing false asks about the box alone, so focus inside a child, such as a label being
    // edited, draws no ring.
    if (box.hasKeyboardFocus (false))
    {
        g.setColour (C::orange);
        g.drawRoundedRectangle (cap, 4.0f, 1.2f);
    }

    juce::Path arrow;
    // A downward triangle 8 px wide, ending 8 px from the right edge. In a 120 x 24 box its
    // corners are (104, 10), (112, 10) and (108, 15). The button rectangle JUCE passes is not
    // used.
    arrow.addTriangle (w - 16.0f, h / 2.0f - 2.0f, w - 8.0f, h / 2.0f - 2.0f, w - 12.0f, h / 2.0f + 3.0f);
    g.setColour (C::orange);
    g.fillPath (arrow);
}

juce::Font OrangeChromeLook::getComboBoxFont (juce::ComboBox&)
{
    return font (12.5f, true);
}

void OrangeChromeLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 16, exactly where drawComboBox starts its arrow, so the two must
    // be changed together.
    label.setBounds (4, 0, box.getWidth() - 20, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

//==================================================================================================
void OrangeChromeLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float, juce::Slider::SliderStyle,
                                         juce::Slider& slider)
{
    // Expects a horizontal slider with one value: the style argument is ignored and sliderPos is
    // read as an x coordinate. The track takes the middle half of the height.
    const juce::Rectangle<float> track ((float) x + 1.0f, (float) y + 0.25f * (float) height,
                                        std::max ((float) width - 2.0f, 0.0f), 0.5f * (float) height);
    // sliderPos is in pixels, not a proportion. The clamp keeps the fill inside the track, and the
    // non-negative track width keeps its limits in the order std::clamp requires.
    const float p = std::clamp (sliderPos, track.getX(), track.getRight());
    // A bipolar fill starts at the middle of the track, wherever the slider's value of zero may
    // lie.
    const float from = (bool) slider.getProperties()["bipolar"] ? track.getCentreX() : track.getX();

    g.setColour (C::dark);
    g.fillRoundedRectangle (track, 3.0f);

    g.setColour (C::orange);
    // Taking min and max lets the fill run either way. On a bipolar track from 1 to 101, the
    // centre is 51: a position of 31 fills 31 to 51, and 81 fills 51 to 81.
    g.fillRoundedRectangle (track.withLeft (std::min (from, p)).withRight (std::max (from, p)), 3.0f);

    g.setColour (C::chromeLo);
    g.drawRoundedRectangle (track, 3.0f, 1.0f);
}

void OrangeChromeLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float position, float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       std::max ((float) width - 4.0f, 0.0f), std::max ((float) height - 4.0f, 0.0f));
    // The position stays a 0 to 1 proportion here, unlike the pixel position of drawLinearSlider.
    drawHardwareKnob (g, area, position, startAngle, endAngle, hardwareKnobStyleFor (slider, C::orange));
}

} // namespace mw::ui
