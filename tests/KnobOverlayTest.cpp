// What a knob shows over the panel: its value bubble while the pointer works it, and the text
// field that takes an exact value in the bubble's place.

#include "editor/ParameterControls.h"
#include "support/PanelFixture.h"
#include "support/Parameters.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

namespace
{

using tw::test::PanelFixture;
using tw::test::plain;
using tw::test::setPlain;

class KnobOverlay : public PanelFixture
{
protected:
    tw::KnobCtl& knob (const juce::String& id) { return dynamic_cast<tw::KnobCtl&> (*panel().controlById.at (id)); }

    // A click on the knob's centre with these modifiers, pressed and released where it began.
    void clickKnob (tw::KnobCtl& k, juce::ModifierKeys mods)
    {
        const auto centre = k.slider.getLocalBounds().getCentre().toFloat();
        const auto withButton = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        k.slider.mouseDown (tw::test::pointerAt (k.slider, centre, centre, false, withButton));
        k.slider.mouseUp (tw::test::pointerAt (k.slider, centre, centre, false, mods));
    }

    // Types into the open field and presses a key there; the field answers its keys as messages.
    void typeAndPress (tw::KnobCtl& k, const juce::String& text, int keyCode)
    {
        ASSERT_TRUE (k.isValueEntryOpen());
        auto& field = k.valueEntry()->field;
        field.setText (text, false);
        field.keyPressed (juce::KeyPress (keyCode));
        pump();
    }

    // The history records an edit on its third quiet tick.
    void letTheHistorySettle()
    {
        for (int i = 0; i < 3; ++i)
            processor.history.timerCallback();
    }

    const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };
};

// The bubble is drawn by the panel itself, above the controls and inside the panel, for every
// knob wherever it sits: a window of its own would show as a black box on a display without a
// compositor and could leave the plug-in's window.
TEST_F (KnobOverlay, TheValueBubbleIsPartOfThePanelAndStaysInsideIt)
{
    int knobs = 0;
    for (const auto& [id, control] : panel().controlById)
    {
        auto* knob = dynamic_cast<tw::KnobCtl*> (control);
        if (knob == nullptr)
            continue;
        ++knobs;

        const auto centre = knob->slider.getLocalBounds().getCentre().toFloat();
        knob->slider.mouseDown (tw::test::pointerAt (knob->slider, centre, centre, false));
        auto* bubble = knob->slider.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr) << id;
        EXPECT_FALSE (bubble->isOnDesktop()) << id;
        EXPECT_EQ (bubble->getParentComponent(), &panel()) << id;
        EXPECT_TRUE (bubble->isAlwaysOnTop()) << id;
        EXPECT_TRUE (panel().getLocalBounds().contains (bubble->getBounds())) << id << " " << bubble->getBounds().toString();
        knob->slider.mouseUp (tw::test::pointerAt (knob->slider, centre, centre, false));
        EXPECT_EQ (knob->slider.getCurrentPopupDisplay(), nullptr) << id;
    }
    EXPECT_GT (knobs, 40);
}

//==================================================================================================
// An exact value

TEST_F (KnobOverlay, CommandClickOpensTheValueFieldInTheBubblesPlace)
{
    auto& decay = knob ("decay");
    setPlain (processor, "decay", 612.0f);

    clickKnob (decay, {});
    EXPECT_FALSE (decay.isValueEntryOpen()) << "a plain click";
    clickKnob (decay, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_FALSE (decay.isValueEntryOpen()) << "Alt-click resets";
    setPlain (processor, "decay", 612.0f);

    clickKnob (decay, command);
    ASSERT_TRUE (decay.isValueEntryOpen());
    auto* entry = decay.valueEntry();
    EXPECT_EQ (entry->getParentComponent(), &panel());
    EXPECT_TRUE (entry->isAlwaysOnTop());
    EXPECT_TRUE (panel().getLocalBounds().contains (entry->getBounds())) << entry->getBounds().toString();
    EXPECT_EQ (entry->field.getText(), "612 ms");

    // Where the bubble would show, against the knob: the same placement rules and size margins.
    const auto knobArea = panel().getLocalArea (&decay.slider, decay.slider.getLocalBounds());
    EXPECT_TRUE (entry->getBounds().expanded (2).intersects (knobArea)
                 || std::abs (entry->getBounds().getCentreX() - knobArea.getCentreX()) <= 1)
        << entry->getBounds().toString() << " for a knob at " << knobArea.toString();
}

TEST_F (KnobOverlay, ATypedValueInTheShownUnitsAppliesClampedAsOneEdit)
{
    struct Case { const char* id; const char* typed; float expected; };
    const Case cases[] {
        { "decay", "450 ms", 450.0f },    { "decay", "1.5 s", 1500.0f },    { "decay", "99 s", 4000.0f },
        { "out_gain", "-3 dB", -3.0f },   { "out_gain", "-50 dB", -24.0f }, { "body_level", "98%", 0.98f },
        { "body_level", "150", 1.0f },    { "seq_len", "7.4", 7.0f },       { "click_tone", "2.4 kHz", 2400.0f },
    };

    for (const auto& c : cases)
    {
        auto& k = knob (c.id);
        const auto* def = tw::findParamDef (c.id);
        setPlain (processor, c.id, (def->minValue + def->maxValue) / 2.0f);
        letTheHistorySettle();
        const float before = plain (processor, c.id);
        const auto steps = processor.history.undoDepth();

        clickKnob (k, command);
        typeAndPress (k, c.typed, juce::KeyPress::returnKey);
        EXPECT_FALSE (k.isValueEntryOpen()) << c.typed;
        EXPECT_NEAR (plain (processor, c.id), c.expected, 1e-4f * (def->maxValue - def->minValue)) << c.id << " " << c.typed;

        letTheHistorySettle();
        EXPECT_EQ (processor.history.undoDepth(), steps + 1) << c.id << " " << c.typed;
        processor.history.undo();
        EXPECT_NEAR (plain (processor, c.id), before, 1e-4f * (def->maxValue - def->minValue)) << c.id;
    }
}

TEST_F (KnobOverlay, EscapeOrTextThatIsNoValueChangesNothing)
{
    auto& decay = knob ("decay");
    const float before = plain (processor, "decay");
    const auto steps = processor.history.undoDepth();

    clickKnob (decay, command);
    typeAndPress (decay, "1200 ms", juce::KeyPress::escapeKey);
    EXPECT_FALSE (decay.isValueEntryOpen());

    clickKnob (decay, command);
    typeAndPress (decay, "very long", juce::KeyPress::returnKey);
    EXPECT_TRUE (decay.isValueEntryOpen()) << "the field stays for another try";
    typeAndPress (decay, "450 Hz", juce::KeyPress::returnKey);
    EXPECT_TRUE (decay.isValueEntryOpen());

    letTheHistorySettle();
    EXPECT_EQ (plain (processor, "decay"), before);
    EXPECT_EQ (processor.history.undoDepth(), steps);
}

} // namespace
