// The orange chrome look: its colour table and how it draws the standard widgets, read back
// from components painted into software images.

#include "shared/ui/HardwareKnob.h"
#include "shared/ui/OrangeChromeLook.h"
#include "shared/ui/Palette.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{

namespace C = mw::ui::C;
using tw::test::countPixels;
using tw::test::isDark;
using tw::test::isOrange;

// Each test gets its own fixture and so its own look. A test either asks the look directly for
// colours, fonts and layout, or sets up a widget, has paint() draw it, and probes single pixels of
// the image. The probe coordinates hold only for the size passed to paint() and for a scale of 1.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // The component drawn by the look at the given size, as the window would show it.
    juce::Image paint (juce::Component& c, int w, int h)
    {
        c.setLookAndFeel (&look);
        c.setBounds (0, 0, w, h);
        // The snapshot needs no window on screen. At scale 1.0 one image pixel is one component
        // unit, so tests can use layout coordinates as pixel positions.
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        // Detached again before returning, so the widget holds no reference to the fixture's look
        // once it is drawn.
        c.setLookAndFeel (nullptr);
        return image;
    }

    mw::ui::OrangeChromeLook look;
};

TEST_F (LookAndFeelTest, StandardWidgetsTakeThePaletteColours)
{
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ResizableWindow::backgroundColourId, C::bg },
        { juce::PopupMenu::highlightedBackgroundColourId, C::orange },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::black },
        { juce::PopupMenu::headerTextColourId, C::orangeHi },
        { juce::ComboBox::textColourId, juce::Colours::white },
        { juce::ComboBox::arrowColourId, C::orangeLo },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TooltipWindow::outlineColourId, C::orange },
        { juce::TextEditor::outlineColourId, C::chromeLo },
        { juce::AlertWindow::backgroundColourId, C::panel },
        { juce::Slider::textBoxTextColourId, C::text },
    };

    // The id is printed in hex, the form in which JUCE's headers declare colour ids. EXPECT lets
    // the loop go on, so one run reports every wrong entry.
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;
}

TEST_F (LookAndFeelTest, ButtonsAreKeycapsLitWhenToggledOrMarkedAsAccent)
{
    struct Case { const char* name; bool toggled, accent, lit; };
    const Case cases[] = { { "plain", false, false, false }, { "toggled", true, false, true },
                           { "accent", false, true, true } };

    for (const auto& c : cases)
    {
        juce::TextButton button ("HIT");
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // The property is set in all three cases, to false for two of them, so the look has to
        // read its value: its mere presence must not light the cap.
        button.getProperties().set ("accent", c.accent);
        const auto image = paint (button, 80, 30);

        // Left of the text, inside the cap (which starts at x 1.5).
        const auto cap = image.getPixelAt (6, 15);
        EXPECT_EQ (isOrange (cap), c.lit) << c.name << ": " << cap.toDisplayString (true);
        // Checked as well as orange, since a cap of some third colour would pass as "not orange"
        // when it should be dark.
        EXPECT_EQ (isDark (cap), ! c.lit) << c.name << ": " << cap.toDisplayString (true);
    }
}

TEST_F (LookAndFeelTest, FontsFollowTheirWidgets)
{
    juce::TextButton button;
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 40).getHeight(), 14.0f);
    EXPECT_TRUE (look.getTextButtonFont (button, 40).isBold());

    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());

    juce::ComboBox box;
    box.setBounds (0, 0, 120, 24);
    juce::Label label;
    // Called directly, this both places the label and sets its font. In a box 120 wide the text
    // spans x 4 to 104, which leaves 16 px on the right for the arrow.
    look.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (4, 0, 100, 24));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.5f);
    EXPECT_TRUE (label.getFont().isBold());
}

TEST_F (LookAndFeelTest, ComboBoxIsADarkCapWithAnOrangeArrow)
{
    juce::ComboBox box;
    box.addItem ("One", 1);
    const auto image = paint (box, 120, 24);

    // x 108 lies beyond the text area, which ends at 104 for this width.
    EXPECT_TRUE (isOrange (image.getPixelAt (108, 11))) << image.getPixelAt (108, 11).toDisplayString (true);
    EXPECT_TRUE (isDark (image.getPixelAt (3, 12)));
}

TEST_F (LookAndFeelTest, ToggleLampIsOrangeOnlyWhenOn)
{
    for (bool on : { false, true })
    {
        juce::ToggleButton toggle ("Drive the Sub");
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = paint (toggle, 120, 24);

        // A 12 px lamp centred in the first 18 px: centre (10, 12).
        const auto lamp = image.getPixelAt (10, 12);
        EXPECT_EQ (isOrange (lamp), on) << lamp.toDisplayString (true);
        EXPECT_EQ (isDark (lamp), ! on) << lamp.toDisplayString (true);
    }
}

TEST_F (LookAndFeelTest, KnobStyleFollowsTheSlider)
{
    struct Case { const char* name; double min, max; bool property, bipolar; float centre; };
    // Where the range straddles zero, the centre is zero's place in it: for -12 to 24 that is 12 /
    // 36 = 1/3. A range starting at zero is bipolar only if marked, and its centre is then the
    // middle, 0.5.
    const Case cases[] = {
        { "symmetric", -1.0, 1.0, false, true, 0.5f },
        { "lopsided", -12.0, 24.0, false, true, 1.0f / 3.0f },
        { "marked", 0.0, 1.0, true, true, 0.5f },
        { "plain", 0.0, 1.0, false, false, 0.5f },
        { "zero at the bottom", 0.0, 10.0, false, false, 0.5f },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setRange (c.min, c.max);
        // False here must not veto a range that straddles zero: the first two cases are bipolar
        // without the mark.
        slider.getProperties().set ("bipolar", c.property);
        const auto style = mw::ui::hardwareKnobStyleFor (slider, C::orangeLo);

        EXPECT_EQ (style.bipolar, c.bipolar) << c.name;
        EXPECT_NEAR (style.centre, c.centre, 1e-6) << c.name;
        EXPECT_EQ (style.accent, C::orangeLo) << c.name;
        EXPECT_FLOAT_EQ (style.size, 0.74f) << c.name;
        EXPECT_TRUE (style.enabled) << c.name;
    }

    juce::Component parent;
    juce::Slider inside;
    parent.addAndMakeVisible (inside);
    parent.setEnabled (false);
    // The slider's own enabled flag is still on; JUCE's isEnabled() also takes the parents into
    // account, and the style has to follow that.
    EXPECT_FALSE (mw::ui::hardwareKnobStyleFor (inside, C::orange).enabled);
}

TEST_F (LookAndFeelTest, RotarySlidersAreHardwareKnobs)
{
    for (double value : { 0.0, 1.0 })
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange (0.0, 1.0);
        knob.setValue (value, juce::dontSendNotification);
        const auto image = paint (knob, 64, 64);

        // Counted over the whole image: at the minimum not one orange pixel may remain, while at
        // the maximum some must show, wherever the knob puts them.
        EXPECT_EQ (countPixels (image, isOrange) > 0, value > 0.0) << value;
        EXPECT_GT (image.getPixelAt (32, 30).getBrightness(), 0.8f) << "the silver cap";
    }
}

TEST_F (LookAndFeelTest, BarSlidersFillFromTheLeftOrFromTheCentre)
{
    struct Case { bool bipolar; bool leftLit, rightLit; };

    for (auto c : { Case { false, true, true }, Case { true, false, true } })
    {
        juce::Slider bar (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        bar.setRange (-1.0, 1.0);
        // 0.6 in -1 to 1 is 0.8 of the way along, so the fill ends near x 11 + 0.8 * 178 = 153.
        // The probe at 110 is therefore inside it and the one at 185 beyond it.
        bar.setValue (0.6, juce::dontSendNotification);
        // The range straddles zero in both cases, yet the unmarked bar is expected to fill from
        // the left: for bars the property decides, unlike the knob style, where such a range is
        // enough.
        bar.getProperties().set ("bipolar", c.bipolar);
        const auto image = paint (bar, 200, 20);

        // JUCE insets the track by the thumb radius (10 px here): it runs from 11 to 189.
        // A quarter of the way in (left of the centre), and just right of it.
        EXPECT_EQ (isOrange (image.getPixelAt (50, 10)), c.leftLit) << "bipolar " << c.bipolar;
        EXPECT_EQ (isOrange (image.getPixelAt (110, 10)), c.rightLit) << "bipolar " << c.bipolar;
        EXPECT_TRUE (isDark (image.getPixelAt (185, 10))) << "past the value the track is dark";
    }
}

} // namespace
