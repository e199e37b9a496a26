// The preset name belongs to the sound: undo, redo and the A/B slots bring each state's name back
// with it, the window marks a sound edited since it was chosen with a trailing "*", and saved
// states keep the plain name.

#include "editor/ParameterControls.h"
#include "support/PanelFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using tw::test::setPlain;

class PresetName : public tw::test::PanelFixture
{
protected:
    // The history's 100 ms timer, ticked until an edit left alone is committed.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            processor.history.timerCallback();
    }

    void words (const juce::String& text)
    {
        panel().wordsBox.setText (text, false);
        click (panel().makeButton);
        settle();
    }

    void key (int code, int modifiers)
    {
        ASSERT_TRUE (editor->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0)));
    }

    // What the preset button reads after the panel's next tick.
    juce::String shown()
    {
        tick();
        return panel().presetButton.getButtonText();
    }

    static constexpr int cmd = juce::ModifierKeys::commandModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;
};

TEST_F (PresetName, UndoAndRedoBringTheNameBackWithTheSound)
{
    const auto initDecay = tw::test::plain (processor, "decay");
    words ("berlin rumble, dark and long");
    ASSERT_EQ (shown(), "berlin rumble, dark and long");
    click (panel().nextButton);   // Init Kick is the first factory preset: the next one
    settle();
    const auto second = processor.getPresetName();
    ASSERT_NE (second, "berlin rumble, dark and long");

    key ('Z', cmd);
    EXPECT_EQ (processor.getPresetName(), "berlin rumble, dark and long");
    EXPECT_EQ (shown(), "berlin rumble, dark and long");
    key ('Z', cmd);
    EXPECT_EQ (processor.getPresetName(), "Init Kick");
    EXPECT_EQ (shown(), "Init Kick") << "the sound is Init Kick's again, unedited";
    EXPECT_NEAR (tw::test::plain (processor, "decay"), initDecay, 0.01f);

    key ('Z', cmd | shift);
    EXPECT_EQ (shown(), "berlin rumble, dark and long");
    key ('Y', cmd);
    EXPECT_EQ (shown(), second);
}

TEST_F (PresetName, TheSlotsKeepTheirOwnNames)
{
    click (historyButton ("B"));                      // B starts as a copy of A's Init Kick
    words ("short punchy 909");
    ASSERT_EQ (shown(), "short punchy 909");

    click (historyButton ("A"));
    EXPECT_EQ (shown(), "Init Kick");
    click (historyButton ("B"));
    EXPECT_EQ (shown(), "short punchy 909");

    // Renamed without a change of sound (saved under a new name): the slot keeps the new name.
    processor.setPresetName ("My 909");
    settle();
    click (historyButton ("A"));
    click (historyButton ("B"));
    EXPECT_EQ (shown(), "My 909");

    // Copied into the other slot, the name goes with the sound.
    click (historyButton ("B>A"));
    click (historyButton ("A"));
    EXPECT_EQ (shown(), "My 909");
}

TEST_F (PresetName, AnEditedSoundIsMarkedUntilItIsTheChosenOneAgain)
{
    EXPECT_EQ (shown(), "Init Kick");

    setPlain (processor, "decay", 1500.0f);
    EXPECT_EQ (shown(), "Init Kick*");
    EXPECT_EQ (processor.getPresetName(), "Init Kick") << "the mark is not part of the name";
    settle();

    setPlain (processor, "decay", tw::findParamDef ("decay")->defaultValue);
    EXPECT_EQ (shown(), "Init Kick") << "moved back by hand to the chosen sound";
    settle();
    key ('Z', cmd);
    EXPECT_EQ (shown(), "Init Kick*") << "undo to the edited state brings the mark back";
    key ('Z', cmd);
    EXPECT_EQ (shown(), "Init Kick");

    // What belongs to the track is no edit of the sound.
    for (const auto* id : { "key", "octave", "seq_len", "step3" })
    {
        const auto* def = tw::findParamDef (id);
        setPlain (processor, id, def->maxValue);
        EXPECT_EQ (shown(), "Init Kick") << id;
    }

    // A new choice starts unedited.
    words ("deep distorted");
    setPlain (processor, "body_level", 0.1f);
    EXPECT_EQ (shown(), "deep distorted*");
    click (panel().surpriseButton);
    EXPECT_EQ (shown(), "Surprise");
}

TEST_F (PresetName, SavedStatesCarryThePlainNameAndRestoreUnedited)
{
    words ("dark rolling rumble");
    setPlain (processor, "decay", 1800.0f);
    ASSERT_EQ (shown(), "dark rolling rumble*");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "dark rolling rumble");

    tw::ThudwellProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (other.getPresetName(), "dark rolling rumble");
    EXPECT_EQ (other.presetDisplayName(), "dark rolling rumble");
    EXPECT_NEAR (tw::test::plain (other, "decay"), 1800.0f, 0.5f);
}

TEST_F (PresetName, AHostChoosingAProgramOnItsOwnThreadMovesTheBaselineWithTheName)
{
    std::thread host ([this] { processor.setCurrentProgram (3); });
    host.join();
    settle();
    EXPECT_EQ (processor.history.undoDepth(), 0u) << "a host's program change is no undo step";
    EXPECT_EQ (shown(), processor.getProgramName (3));

    setPlain (processor, "decay", 1700.0f);
    settle();
    key ('Z', cmd);
    EXPECT_EQ (shown(), processor.getProgramName (3));
}

} // namespace
