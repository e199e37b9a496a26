// The plug-in window on the message thread, which the host shares, against the panel's 33 ms
// timer: opening the editor on a prepared processor, one full paint of the panel (every child
// included) at scale 1 and 2, and one idle timer tick, alone and with the repaints it asks for.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

std::unique_ptr<tw::ThudwellProcessor> preparedProcessor()
{
    auto p = std::make_unique<tw::ThudwellProcessor>();
    p->prepareToPlay (48000.0, 512);
    return p;
}

std::unique_ptr<tw::ThudwellEditor> quietEditor (tw::ThudwellProcessor& p)
{
    auto e = std::make_unique<tw::ThudwellEditor> (p);
    e->content.stopTimer();   // ticked by hand below
    return e;
}

// Includes the first render of the kick display.
void editorOpen (benchmark::State& state)
{
    auto processor = preparedProcessor();
    for (auto _ : state)
        benchmark::DoNotOptimize (quietEditor (*processor).get());
}
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond);

void panelFullPaint (benchmark::State& state)
{
    auto processor = preparedProcessor();
    auto editor = quietEditor (*processor);
    auto& panel = editor->content;
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1240 * scale), juce::roundToInt (916 * scale), false);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, true);
    }
    state.SetLabel ("scale " + std::to_string (state.range (0)));
}
BENCHMARK (panelFullPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// A resting sound: the tick hashes the settings, follows meters, pads, buttons and the help line;
// every 15th tick refreshes the link label and the pads.
void panelIdleTick (benchmark::State& state)
{
    auto processor = preparedProcessor();
    auto editor = quietEditor (*processor);
    for (int i = 0; i < 4; ++i)
        editor->content.timerCallback();

    for (auto _ : state)
        editor->content.timerCallback();
}
BENCHMARK (panelIdleTick)->Unit (benchmark::kMicrosecond);

// A window as the host shows it: the editor inside a parent, cached as an image, so that a paint
// redraws only what was invalidated since the last one and then copies the whole cached window.
struct CachedWindow
{
    explicit CachedWindow (tw::ThudwellEditor& editor) : image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), false)
    {
        editor.setBufferedToImage (true);
        host.setSize (editor.getWidth(), editor.getHeight());
        host.addAndMakeVisible (editor);
        paint();
    }

    void paint()
    {
        juce::Graphics g (image);
        host.paintEntireComponent (g, true);
    }

    juce::Component host;
    juce::Image image;
};

// The same tick, then the repaints it asked for, at the editor's opening size (0.85). The figure
// includes one copy of the whole cached window, which windowCopyOnly measures alone.
void panelIdleTickWithRepaints (benchmark::State& state)
{
    auto processor = preparedProcessor();
    auto editor = quietEditor (*processor);
    for (int i = 0; i < 4; ++i)
        editor->content.timerCallback();
    CachedWindow window (*editor);

    for (auto _ : state)
    {
        editor->content.timerCallback();
        window.paint();
    }
}
BENCHMARK (panelIdleTickWithRepaints)->Unit (benchmark::kMicrosecond);

void windowCopyOnly (benchmark::State& state)
{
    auto processor = preparedProcessor();
    auto editor = quietEditor (*processor);
    CachedWindow window (*editor);

    for (auto _ : state)
        window.paint();
}
BENCHMARK (windowCopyOnly)->Unit (benchmark::kMicrosecond);

} // namespace
