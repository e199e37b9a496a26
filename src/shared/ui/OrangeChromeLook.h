/*
 * Restyles JUCE's standard controls by overriding LookAndFeel_V4, which still handles whatever is
 * not overridden. JUCE calls these methods while painting and laying out components. Components do
 * not own the look set on them, so it must outlive its use: detach it with setLookAndFeel
 * (nullptr) before destroying it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mw::ui
{

// The look of a Talven plug-in window: key-cap buttons, silver knobs with an orange arc.
// Set on the main panel; its children inherit it.
class OrangeChromeLook : public juce::LookAndFeel_V4
{
public:
    OrangeChromeLook();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Leaves room for the arrow that drawComboBox paints at the right edge.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Fills from the centre when the slider's "bipolar" property is true. Setting a property does
    // not trigger a repaint, so set it before the slider is shown.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};

} // namespace mw::ui
