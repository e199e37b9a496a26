// The panel from the keyboard: Tab and Shift+Tab through the controls in reading order, the
// keys of a focused knob and a focused choice, and the keys the panel leaves to the host.

#include "editor/KeyboardFocus.h"
#include "editor/PanelLayout.h"
#include "editor/ParameterControls.h"
#include "support/PanelFixture.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using tw::test::PanelFixture;
using tw::test::plain;
using tw::test::setPlain;

class Keyboard : public PanelFixture
{
protected:
    // The parameter id of a focus target, or its text for the other buttons.
    juce::String nameOf (juce::Component* c)
    {
        for (const auto& [id, control] : panel().controlById)
            if (control->isParentOf (c))
                return id;
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b->getButtonText();
        return c == &panel().wordsBox ? "words" : "?";
    }

    juce::StringArray namesInOrder()
    {
        juce::StringArray names;
        for (auto* c : panel().keyboardFocus.targets())
            names.add (nameOf (c));
        return names;
    }

    bool press (int keyCode, int modifiers = 0) { return editor->keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0)); }

    tw::KnobCtl& knob (const juce::String& id) { return dynamic_cast<tw::KnobCtl&> (*panel().controlById.at (id)); }
};

TEST (ReadingOrder, PartFirstThenRowsThenLeftToRight)
{
    const std::vector<tw::ReadingPlace> places {
        { 1, { 300, 10, 50, 20 } }, { 0, { 50, 40, 50, 20 } }, { 1, { 10, 50, 50, 20 } },
        { 0, { 10, 40, 50, 20 } },  { 1, { 10, 10, 50, 20 } }, { 2, { 0, 0, 50, 20 } },
        // A row whose parts are not level: a lower, smaller button beside a tall knob, and a bar
        // a little higher than the buttons beside it.
        { 3, { 100, 21, 40, 28 } }, { 3, { 0, 0, 40, 84 } }, { 3, { 200, 0, 40, 84 } },
        { 4, { 300, 10, 40, 26 } }, { 4, { 0, 16, 40, 32 } },
    };
    EXPECT_EQ (tw::readingOrder (places), (std::vector<size_t> { 3, 1, 4, 0, 2, 5, 7, 6, 8, 10, 9 }));
}

TEST_F (Keyboard, TabVisitsTheTopBarThenEachSectionRowByRow)
{
    tick();   // the preset button shows its name
    const auto names = namesInOrder();
    const auto at = [&names] (const char* name) { return names.indexOf (name); };

    // The top bar, left to right.
    EXPECT_TRUE (names.joinIntoString (" ").startsWith ("< " + panel().presetButton.getButtonText()
                                                        + " > SURPRISE ME HIT words MAKE IT ")) << names.joinIntoString (" ");

    // Body: its LOCK pad on the title row, then the two rows of controls.
    const juce::StringArray body { "body_wave", "body_level", "pitch_amt", "pitch_time", "pitch_bend",
                                   "attack", "hold", "decay", "decay_curve", "phase" };
    const int first = at ("body_wave");
    ASSERT_GT (first, 0);
    EXPECT_EQ (names[first - 1], "LOCK");
    for (int i = 0; i < body.size(); ++i)
        EXPECT_EQ (names[first + i], body[i]) << i;

    // Whole sections one after the other, in panel order, every control exactly once.
    int lastSection = -1;
    for (const auto& [id, control] : panel().controlById)
        EXPECT_EQ (std::count (names.begin(), names.end(), id), 1) << id;
    for (const auto& name : names)
    {
        const auto it = panel().controlById.find (name);
        if (it == panel().controlById.end())
            continue;
        int section = 0;
        while (! panel().getSections()[(size_t) section].bounds.contains (it->second->getBounds().getCentre()))
            ++section;
        EXPECT_GE (section, lastSection) << name;
        lastSection = section;
    }
    EXPECT_LT (at ("key"), at ("fine"));
    EXPECT_LT (at ("seq_rate"), at ("seq_len"));
    EXPECT_EQ (names.joinIntoString (" ").fromFirstOccurrenceOf ("seq_on ", true, false).upToFirstOccurrenceOf (" seq_len", false, false),
               "seq_on PLAY PATTERN seq_rate");
}

TEST_F (Keyboard, TabAndShiftTabMoveTheShownFocusAndWrapAround)
{
    const auto targets = panel().keyboardFocus.targets();
    ASSERT_GT (targets.size(), 60u);
    EXPECT_EQ (panel().keyboardFocus.current(), nullptr);
    EXPECT_FALSE (panel().keyboardFocus.isVisible());

    ASSERT_TRUE (press (juce::KeyPress::tabKey));
    EXPECT_EQ (panel().keyboardFocus.current(), targets.front());
    EXPECT_TRUE (panel().keyboardFocus.isVisible());
    press (juce::KeyPress::tabKey);
    EXPECT_EQ (panel().keyboardFocus.current(), targets[1]);
    press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (panel().keyboardFocus.current(), targets.back());
    press (juce::KeyPress::tabKey);
    EXPECT_EQ (panel().keyboardFocus.current(), targets.front());

    // The ring goes round the whole control, legend included, and above everything.
    panel().keyboardFocus.showOn (knob ("decay"));
    EXPECT_EQ (panel().keyboardFocus.current(), &knob ("decay").slider);
    EXPECT_TRUE (panel().keyboardFocus.getBounds().contains (knob ("decay").getBounds()));
    EXPECT_TRUE (panel().keyboardFocus.isAlwaysOnTop());

    // Ctrl+Tab is not ours.
    EXPECT_FALSE (press (juce::KeyPress::tabKey, juce::ModifierKeys::commandModifier));
}

TEST_F (Keyboard, AFocusedKnobNudgesAndResets)
{
    struct Case { const char* id; int key; int modifiers; double proportionChange; bool toDefault; };
    const int shift = juce::ModifierKeys::shiftModifier;
    const Case cases[] {
        { "decay", juce::KeyPress::upKey, 0, 0.02, false },     { "decay", juce::KeyPress::rightKey, 0, 0.02, false },
        { "decay", juce::KeyPress::downKey, 0, -0.02, false },  { "decay", juce::KeyPress::upKey, shift, 0.002, false },
        { "decay", juce::KeyPress::leftKey, shift, -0.002, false },
        { "out_gain", juce::KeyPress::homeKey, 0, 0.0, true },  { "out_gain", juce::KeyPress::deleteKey, 0, 0.0, true },
        { "punch", juce::KeyPress::backspaceKey, 0, 0.0, true },
    };
    for (const auto& c : cases)
    {
        auto& k = knob (c.id);
        auto* p = processor.apvts.getParameter (c.id);
        p->setValueNotifyingHost (0.5f);
        ASSERT_TRUE (k.slider.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0))) << c.id << " " << c.key;
        const float want = c.toDefault ? p->getDefaultValue() : 0.5f + (float) c.proportionChange;
        EXPECT_NEAR (p->getValue(), want, 1e-5f) << c.id << " key " << c.key << " modifiers " << c.modifiers;
    }

    // A stepped range moves by whole steps, at least one per press.
    setPlain (processor, "seq_len", 16.0f);
    knob ("seq_len").slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (plain (processor, "seq_len"), 15.0f);
    knob ("seq_len").slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (plain (processor, "seq_len"), 14.0f);

    // Return opens the exact value field.
    EXPECT_TRUE (knob ("decay").slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (knob ("decay").isValueEntryOpen());
}

TEST_F (Keyboard, AFocusedChoiceOpensWithReturn)
{
    auto& box = dynamic_cast<tw::ChoiceCtl&> (*panel().controlById.at ("body_wave")).box;
    ASSERT_TRUE (box.getWantsKeyboardFocus());
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (box.isPopupActive());
    box.hidePopup();
}

// The space bar starts and stops the host's transport, and so do the host's own keys: neither a
// focused control nor the panel takes them, so they reach the host.
TEST_F (Keyboard, TheSpaceBarAndTheHostsKeysGoOnToTheHost)
{
    const float before = plain (processor, "decay");
    const juce::KeyPress hostKeys[] {
        juce::KeyPress (juce::KeyPress::spaceKey),          juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::commandModifier, 0),
        juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0),
        juce::KeyPress (juce::KeyPress::numberPad0),        juce::KeyPress (juce::KeyPress::endKey),
        juce::KeyPress (juce::KeyPress::pageUpKey),         juce::KeyPress ('r'), juce::KeyPress ('l'),
    };
    for (const auto& key : hostKeys)
    {
        EXPECT_FALSE (knob ("decay").slider.keyPressed (key)) << key.getTextDescription();
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();
    }
    EXPECT_EQ (plain (processor, "decay"), before);
}

} // namespace
