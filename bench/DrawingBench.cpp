// The hardware primitives against the panel's 33 ms frame, drawn into software images as the
// window's own paint does: the grain over the whole design-size panel (the tile is built
// once, outside the timing), one knob and one key cap.

#include "shared/ui/Hardware.h"
#include "shared/ui/HardwareKnob.h"
#include "shared/ui/Palette.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;

void grainFillPanel (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::RGB, juce::roundToInt (1240 * scale), juce::roundToInt (916 * scale), true);
    mw::hw::grainTile();

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        mw::hw::fillGrain (g, { 0.0f, 0.0f, 1240.0f, 916.0f }, 1.0f);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (grainFillPanel)->ArgName ("scalePercent")->Arg (100)->Arg (85)->Arg (200)->Unit (benchmark::kMicrosecond);

void oneKnob (benchmark::State& state)
{
    juce::Image image (juce::Image::RGB, 72, 72, true);
    mw::ui::HardwareKnobStyle style;
    style.accent = mw::ui::C::orange;
    style.bipolar = state.range (0) != 0;
    float position = 0.0f;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (mw::hw::col::body);
        mw::ui::drawHardwareKnob (g, { 2.0f, 2.0f, 68.0f, 68.0f }, position, 1.2f * pi, 2.8f * pi, style);
        position = position >= 1.0f ? 0.0f : position + 0.01f;
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (oneKnob)->ArgName ("bipolar")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void oneKeycap (benchmark::State& state)
{
    const bool lit = state.range (0) != 0;
    juce::Image image (juce::Image::RGB, 80, 34, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (mw::hw::col::body);
        mw::hw::drawKeycap (g, { 1.5f, 2.0f, 77.0f, 30.0f }, lit, false, false, 4.5f);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (oneKeycap)->ArgName ("lit")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace
