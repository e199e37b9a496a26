// The step pads: what each kind of click writes, one gesture per write, the code menu and its
// late or dismissed results, the pattern presets, and how a pad shows its step.

#include "editor/StepPad.h"
#include "model/Pattern.h"
#include "plugin/PluginProcessor.h"
#include "shared/ui/Palette.h"
#include "support/Parameters.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

#include <memory>

using tw::test::plain;

namespace
{

using juce::ModifierKeys;

// Gesture begins and ends and value changes of one parameter, as a host hears them.
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    // The parameter keeps a plain pointer to this listener, so registration lasts exactly as long
    // as the object, and the parameter has to outlive it.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    // The conditional picks the counter itself, not a copy, so true increments begins and false
    // increments ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, values = 0;
};

// Connects one pad to a real processor and catches its menu instead of opening it, so a test can
// inspect the items and answer whenever it likes.
struct StepPadTest : public ::testing::Test
{
    StepPadTest()
    {
        // With the timer stopped, the history advances only when a test calls timerCallback, which
        // keeps the undo counts independent of real time.
        processor.history.stopTimer();
        // The pixel positions in the painting tests hold for this size only.
        pad.setSize (45, 62);
        pad.showMenu = [this] (const juce::PopupMenu& menu, std::function<void (int)> done)
        {
            // The menu arrives by reference, so a copy is kept for inspection after the call
            // returns.
            shownMenu = std::make_unique<juce::PopupMenu> (menu);
            menuDone = std::move (done);
        };
    }

    // Sets the code as a host would, converting it to the parameter's 0 to 1 range, and opens no
    // gesture.
    void setCode (int code)
    {
        auto* p = processor.apvts.getParameter ("step3");
        p->setValueNotifyingHost (p->convertTo0to1 ((float) code));
    }

    tw::ThudwellProcessor processor;
    // The pad's index counts from zero and the parameter names from one, so index 2 is "step3".
    // Being declared after the processor, the pad is destroyed before it.
    tw::StepPad pad { processor, 2 };
    std::unique_ptr<juce::PopupMenu> shownMenu;
    std::function<void (int)> menuDone;
};

const ModifierKeys leftClick { ModifierKeys::leftButtonModifier };
const ModifierKeys shiftClick { ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier };
const ModifierKeys rightClick { ModifierKeys::rightButtonModifier };
const ModifierKeys controlClick { ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier };

TEST_F (StepPadTest, ClicksFollowTheThreeRulesForEveryCode)
{
    // A plain click turns Off into On and any other code into Off. A shift click turns Accent into
    // On and any other code into Accent.
    struct Case { int code; int afterClick; int afterShiftClick; };
    const Case cases[] = {
        { tw::stepOff, tw::stepOn, tw::stepAccent },
        { tw::stepOn, tw::stepOff, tw::stepAccent },
        { tw::stepAccent, tw::stepOff, tw::stepOn },
        { tw::stepGhost, tw::stepOff, tw::stepAccent },
        { tw::stepRollX2, tw::stepOff, tw::stepAccent },
        { tw::stepRollX3, tw::stepOff, tw::stepAccent },
    };
    const char* const names[] = { "Off", "On", "Accent", "Ghost", "Roll x2", "Roll x3" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + std::to_string (c.code));
        EXPECT_EQ (tw::steppad::clickResult (c.code, shiftClick).code, c.afterShiftClick);

        // Each press changes the code, so it is set again before the next kind of click.
        setCode (c.code);
        tw::test::pressOn (pad, leftClick);
        EXPECT_EQ (pad.code(), c.afterClick);

        setCode (c.code);
        tw::test::pressOn (pad, shiftClick);
        EXPECT_EQ (pad.code(), c.afterShiftClick);

        // The last entry holds Ctrl and Shift together: the menu has to win over the shift rule.
        for (const auto& menuClick : { rightClick, controlClick, controlClick.withFlags (ModifierKeys::shiftModifier) })
        {
            setCode (c.code);
            // Cleared first, so a menu found afterwards must come from this click.
            shownMenu.reset();
            tw::test::pressOn (pad, menuClick);
            EXPECT_EQ (pad.code(), c.code) << "a menu click never toggles";
            ASSERT_NE (shownMenu, nullptr);

            // Item ids start at 1 because a popup menu reports 0 when dismissed. An id is
            // therefore the code plus one: Accent is code 2 and item 3.
            int id = 0;
            for (juce::PopupMenu::MenuItemIterator it (*shownMenu); it.next();)
            {
                const auto& item = it.getItem();
                ++id;
                EXPECT_EQ (item.itemID, id);
                EXPECT_EQ (item.text, names[id - 1]);
                EXPECT_TRUE (item.isEnabled);
                EXPECT_EQ (item.isTicked, id == c.code + 1) << item.text;
            }
            // Catches items missing from the end of the menu, which the loop alone would not
            // notice.
            EXPECT_EQ (id, 6);
        }
    }
}

TEST_F (StepPadTest, EachClickIsOneGestureAndOneUndoStep)
{
    auto* param = processor.apvts.getParameter ("step3");

    // The clicks build on each other: the first takes Off to On, the second On to Accent, so both
    // are real changes.
    for (const auto& mods : { leftClick, shiftClick })
    {
        // Made anew for each click, so the counts start at zero.
        GestureCounter counter (*param);
        const auto undoSteps = processor.history.undoDepth();

        tw::test::pressOn (pad, mods);
        EXPECT_EQ (counter.begins, 1);
        EXPECT_EQ (counter.ends, 1);
        EXPECT_GE (counter.values, 1);

        // Three ticks by hand let the history take in the edit; the later ones must not add a
        // second step.
        for (int tick = 0; tick < 3; ++tick)
            processor.history.timerCallback();
        EXPECT_EQ (processor.history.undoDepth(), undoSteps + 1);
    }
}

TEST_F (StepPadTest, MenuResultWritesItsCodeAndDismissingChangesNothing)
{
    auto* param = processor.apvts.getParameter ("step3");
    GestureCounter counter (*param);

    tw::test::pressOn (pad, rightClick);
    ASSERT_TRUE (menuDone);
    // Zero is the popup menu's result for being dismissed without a choice.
    menuDone (0);
    EXPECT_EQ (pad.code(), tw::stepOff);
    EXPECT_EQ (counter.begins, 0) << "a dismissed menu is no edit";

    tw::test::pressOn (pad, rightClick);
    menuDone (6);   // "Roll x3"
    EXPECT_EQ (pad.code(), tw::stepRollX3);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    tw::test::pressOn (pad, rightClick);
    menuDone (6);   // the ticked code again
    EXPECT_EQ (counter.begins, 1) << "choosing the current code is no edit";
}

TEST (StepPadMenu, ResultAfterThePadIsGoneIsIgnored)
{
    tw::ThudwellProcessor processor;
    std::function<void (int)> done;
    // Held on the heap so that it can be destroyed while its menu is still waiting for an answer.
    auto pad = std::make_unique<tw::StepPad> (processor, 0);
    pad->showMenu = [&done] (const juce::PopupMenu&, std::function<void (int)> d) { done = std::move (d); };

    const float before = processor.apvts.getRawParameterValue ("step1")->load();
    tw::test::pressOn (*pad, rightClick);
    pad.reset();
    ASSERT_TRUE (done);
    // A valid choice that would write Ghost if the pad still existed, so the unchanged value shows
    // that the late result was ignored.
    done (tw::stepGhost + 1);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("step1")->load(), before);
}

TEST_F (StepPadTest, PatternPresetsSetTheStepsAndTheLength)
{
    struct Case { const char* name; std::array<int, 16> steps; };
    // The empty braces fill all sixteen steps with zero, which is Off. In the second row 2 is
    // Accent, 1 is On, 4 is Roll x2 and 5 is Roll x3.
    const Case cases[] = {
        { "Clear", {} },
        { "Hard techno roll", { 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Steps start at the top of their range and the length at the bottom, so cleared steps and
        // a length of 16 can only come from the preset.
        for (int i = 0; i < 16; ++i)
            processor.apvts.getParameter ("step" + juce::String (i + 1))->setValueNotifyingHost (1.0f);
        processor.apvts.getParameter ("seq_len")->setValueNotifyingHost (0.0f);
        processor.apvts.getParameter ("decay")->setValueNotifyingHost (0.9f);
        // Read back after setting, since the parameter may round the value it was given.
        const float decay = plain (processor, "decay");

        const auto& presets = tw::patternPresets();
        const auto preset = std::find_if (presets.begin(), presets.end(), [&] (auto& p) { return p.name == c.name; });
        ASSERT_NE (preset, presets.end());
        processor.applyChanges (tw::changesForPatternText (preset->text), false);

        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (plain (processor, ("step" + juce::String (i + 1)).toRawUTF8()), (float) c.steps[(size_t) i]) << "step " << i + 1;
        EXPECT_EQ (plain (processor, "seq_len"), 16.0f);
        EXPECT_EQ (plain (processor, "decay"), decay) << "the sound is left alone";
    }
}

// Paints straight into a cleared transparent image of the pad's size, with no window or message
// loop.
juce::Image paintOf (tw::StepPad& pad)
{
    juce::Image image (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
    juce::Graphics g (image);
    pad.paint (g);
    return image;
}

// Brightest pixel of the number's area (above the roll dots, below the lamp).
int numberBrightness (const juce::Image& image)
{
    int best = 0;
    for (int y = 26; y < 44; ++y)
        for (int x = 12; x < 34; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Scaled by alpha so that a faint bright pixel counts as dim: full brightness at half
            // alpha gives about 127.
            best = std::max (best, (int) (c.getBrightness() * c.getFloatAlpha() * 255.0f));
        }
    return best;
}

TEST_F (StepPadTest, OutsideThePatternLengthTheNumberDimsButThePadStillWorks)
{
    // The flags are playing, then inside the length; the result tells whether either changed.
    // Repeating the same pair below therefore gives false.
    EXPECT_FALSE (pad.setFlags (false, true)) << "the starting flags";
    const int lit = numberBrightness (paintOf (pad));

    EXPECT_TRUE (pad.setFlags (false, false));
    EXPECT_FALSE (pad.setFlags (false, false));
    const int dim = numberBrightness (paintOf (pad));
    // The alphas 0x4c and 0xd9 are 76 and 217 of 255; a margin of 60 leaves room for the pad's
    // background.
    EXPECT_LT (dim + 60, lit);
    EXPECT_EQ (tw::steppad::numberColour (false).getAlpha(), 0x4c);
    EXPECT_EQ (tw::steppad::numberColour (true).getAlpha(), 0xd9);

    tw::test::pressOn (pad, leftClick);
    EXPECT_EQ (pad.code(), tw::stepOn);
}

TEST_F (StepPadTest, LampRollDotsAndPlayingOutline)
{
    struct Case { int code; juce::Colour lamp; int dots; };
    const auto orange = mw::ui::C::orange;
    const Case cases[] = {
        { tw::stepOff, juce::Colour (0xff4a4d52), 0 },
        { tw::stepOn, orange, 0 },
        { tw::stepAccent, juce::Colour (0xffffc07a), 0 },
        { tw::stepRollX2, orange, 2 },
        { tw::stepRollX3, orange, 3 },
    };
    // Dot centres for a 45 x 62 pad: aw = 41, centred on x = 22.5, top at y = 48.
    auto dotAt = [] (const juce::Image& image, float x) { return image.getPixelAt ((int) x, 50) == mw::ui::C::orange; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("code " + std::to_string (c.code));
        setCode (c.code);
        const auto image = paintOf (pad);
        EXPECT_EQ (image.getPixelAt (22, 10), c.lamp);
        // Positions are truncated to whole pixels. Two dots sit at x = 17 and 27, three at 12, 22
        // and 32, so each count has pixels the other leaves empty.
        EXPECT_EQ (dotAt (image, 22.5f), c.dots == 3);
        EXPECT_EQ (dotAt (image, 17.5f) && dotAt (image, 27.5f), c.dots == 2);
        EXPECT_EQ (dotAt (image, 12.5f) && dotAt (image, 32.5f), c.dots == 3);
        // The left edge at half height, where the outline of a playing step would show.
        EXPECT_NE (image.getPixelAt (1, 31), orange) << "not playing";
    }

    // Ghost is checked by colour and not by pixel, because its lamp is translucent and mixes with
    // what lies beneath.
    EXPECT_EQ (tw::steppad::lampFor (tw::stepGhost).colour, orange.withAlpha ((juce::uint8) 0x73));
    EXPECT_FALSE (tw::steppad::lampFor (tw::stepOff).glow.has_value());

    pad.setFlags (true, true);
    const auto playing = paintOf (pad);
    EXPECT_EQ (playing.getPixelAt (1, 31).getRed(), orange.getRed()) << "the outline of the playing step";

    // Three dots give the layout the most to fit into the tiny sizes below.
    setCode (tw::stepRollX3);
    for (const auto& [w, h] : { std::pair (1, 1), std::pair (4, 4), std::pair (12, 9) })
    {
        pad.setSize (w, h);
        paintOf (pad);   // a jassert fails the test in Debug
    }
}

} // namespace
