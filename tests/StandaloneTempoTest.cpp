// The standalone app's tempo: what it reads from the settings file and from what is typed, the
// play head that gives it to the processor as its host's tempo (PLAY's message and the exported
// loops follow it), and the title bar control that sets it.

#include "editor/StatusLine.h"
#include "render/Sound.h"
#include "standalone/Tempo.h"
#include "support/PanelFixture.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

namespace
{

using namespace tw::standalone;

TEST (StandaloneTempo, TextBecomesATempoWithinItsRangeOrNone)
{
    struct Case { const char* text; double expected; };
    const Case cases[] {
        { "100", 100.0 },     { "126.5", 126.5 },     { " 174 BPM ", 174.0 }, { "90bpm", 90.0 },
        { "12", minTempo },   { "0", minTempo },      { "999", maxTempo },    { "300.1", maxTempo },
        { "", -1.0 },         { "fast", -1.0 },       { "1e9", -1.0 },        { "-120", -1.0 },
        { "1.2.3", -1.0 },    { ".", -1.0 },          { "BPM", -1.0 },        { "nan", -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseTempo (c.text, -1.0), c.expected) << '"' << c.text << '"';

    EXPECT_EQ (tempoLabel (128.0), "128 BPM");
    EXPECT_EQ (tempoLabel (126.5), "126.5 BPM");
}

TEST (StandaloneTempo, KeptInTheSettingsClampedAndDefaultingTo128)
{
    juce::PropertySet settings;
    EXPECT_EQ (storedTempo (settings), defaultTempo);

    storeTempo (settings, 96.5);
    EXPECT_EQ (settings.getValue (tempoKey), "96.5");
    EXPECT_EQ (storedTempo (settings), 96.5);

    storeTempo (settings, 1000.0);
    EXPECT_EQ (storedTempo (settings), maxTempo);

    settings.setValue (tempoKey, "<damaged>");
    EXPECT_EQ (storedTempo (settings), defaultTempo);
}

class StandaloneTempoOnProcessor : public tw::test::PanelFixture
{
protected:
    void block()
    {
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> out (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (out, midi);
    }

    TempoPlayHead head;
};

TEST_F (StandaloneTempoOnProcessor, TheProcessorTakesItAsTheHostTempo)
{
    head.setBpm (100.0);
    useTempo (processor, head);
    EXPECT_EQ (processor.getPlayHead(), &head);
    // Seen at once, before any audio device runs a block.
    EXPECT_EQ (processor.hostBpm.load(), 100.0);
    EXPECT_EQ (tw::render::snapshotOf (processor).bpm, 100.0) << "the exported loops' tempo";
    click (panel().playButton);
    EXPECT_EQ (statusLine(), "Playing the pattern at 100 BPM. Press STOP to stop.");

    head.setBpm (87.5);
    block();
    EXPECT_EQ (processor.hostBpm.load(), 87.5);
    EXPECT_FALSE (processor.hostPlaying.load()) << "the app has no transport of its own";
    processor.setPlayHead (nullptr);
}

TEST (StandaloneTempoControl, DragWheelAndTypingSetTheTempo)
{
    TempoControl control;
    control.setSize (TempoControl::preferredWidth(), 18);
    std::vector<double> changes;
    control.onTempoChange = [&] (double bpm) { changes.push_back (bpm); };
    EXPECT_EQ (control.getText(), "128 BPM");

    // Up by 20 pixels is 10 BPM faster; with Shift, tenths.
    const juce::Point<float> start (20.0f, 9.0f);
    control.mouseDown (tw::test::clickAt (control, start));
    control.mouseDrag (tw::test::pointerAt (control, start.translated (0.0f, -20.0f), start, true));
    EXPECT_EQ (control.getTempo(), 138.0);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    control.mouseDown (tw::test::pointerAt (control, start, start, false, shift));
    control.mouseDrag (tw::test::pointerAt (control, start.translated (0.0f, 10.0f), start, true, shift));
    EXPECT_EQ (control.getTempo(), 137.5);
    EXPECT_EQ (control.getText(), "137.5 BPM");

    // Dragged far past an end, it stops there.
    control.mouseDown (tw::test::clickAt (control, start));
    control.mouseDrag (tw::test::pointerAt (control, start.translated (0.0f, -2000.0f), start, true));
    EXPECT_EQ (control.getTempo(), maxTempo);

    juce::MouseWheelDetails wheel { 0.0f, -0.5f, false, false, false };
    control.mouseWheelMove (tw::test::clickAt (control, start), wheel);
    EXPECT_EQ (control.getTempo(), maxTempo - 1.0);

    // Typed (the window tests type into the real box): nonsense keeps the tempo.
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, double>> { { "90", 90.0 }, { "fast", 90.0 },
                                                                                               { "20 bpm", minTempo } })
    {
        control.typed (text);
        EXPECT_EQ (control.getTempo(), expected) << text;
        EXPECT_EQ (control.getText(), tempoLabel (expected)) << text;
    }

    // One report per new tempo, none for the refused text.
    const std::vector<double> reported { 138.0, 137.5, maxTempo, maxTempo - 1.0, 90.0, minTempo };
    EXPECT_EQ (changes, reported);
}

} // namespace
