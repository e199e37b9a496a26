// The window's displays on the message thread, against the panel's 33 ms frame: the kick
// display's re-render (an offline render of one hit, its peak buckets and the repaint request)
// and one paint of each display at the panel's sizes into a software image.

#include "editor/HitDisplay.h"
#include "editor/ScopeDisplay.h"
#include "editor/SettingsHash.h"
#include "editor/StepPad.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

void paintInto (juce::Component& c, juce::Image& image)
{
    juce::Graphics g (image);
    c.paint (g);
}

// The default kick (about 0.7 s) and the longest one, which runs the render's full four
// seconds. Nearly all of the cost is the render itself.
void hitDisplayUpdate (benchmark::State& state)
{
    tw::ThudwellProcessor processor;
    tw::HitDisplay display (processor);
    display.setSize (804, 170);
    tw::Settings s;
    if (state.range (0) == 1)
    {
        s.hold = 300.0f;
        s.decay = 4000.0f;
        s.sub_decay = 6000.0f;
    }
    for (auto _ : state)
    {
        display.update (s);
        benchmark::DoNotOptimize (display.shownPeaks().data());
    }
    state.counters["hit_ms"] = display.shownLengthMs();
}
BENCHMARK (hitDisplayUpdate)->ArgName ("longest")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void hitDisplayPaint (benchmark::State& state)
{
    tw::ThudwellProcessor processor;
    tw::HitDisplay display (processor);
    display.setSize (804, 170);
    display.update (tw::Settings {});
    juce::Image image (juce::Image::ARGB, 804, 170, true);
    for (auto _ : state)
        paintInto (display, image);
}
BENCHMARK (hitDisplayPaint)->Unit (benchmark::kMillisecond);

// Repainted on every tick: a busy six seconds of history and all three meters up.
void scopeDisplayPaint (benchmark::State& state)
{
    tw::ThudwellProcessor p;
    for (size_t i = 0; i < p.scope.size(); ++i)
        p.scope[i].store (0.5f + 0.45f * (float) std::sin ((double) i * 0.31));

    tw::ScopeDisplay scope (p);
    scope.setSize (396, 170);
    scope.holdMeters ({ 0.9f, 3.0f, 0.3f });
    juce::Image image (juce::Image::ARGB, 396, 170, true);
    for (auto _ : state)
        paintInto (scope, image);
}
BENCHMARK (scopeDisplayPaint)->Unit (benchmark::kMillisecond);

// All sixteen pads, as the panel repaints them every 15 ticks.
void stepPadsPaint (benchmark::State& state)
{
    tw::ThudwellProcessor processor;
    std::vector<std::unique_ptr<tw::StepPad>> pads;
    for (int i = 0; i < 16; ++i)
    {
        pads.push_back (std::make_unique<tw::StepPad> (processor, i));
        pads.back()->setSize (45, 62);
    }
    juce::Image image (juce::Image::ARGB, 45, 62, true);
    for (auto _ : state)
        for (auto& pad : pads)
            paintInto (*pad, image);
}
BENCHMARK (stepPadsPaint)->Unit (benchmark::kMillisecond);

// Taken on every panel tick to see whether the sound changed.
void settingsFingerprint (benchmark::State& state)
{
    tw::ThudwellProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::settingsHash (p.apvts, p.engine.getSample().get()));
}
BENCHMARK (settingsFingerprint);

} // namespace
