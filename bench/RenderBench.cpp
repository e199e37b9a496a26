// Offline renders on the calling thread. The kick display re-renders a hit on the message
// thread, so renderHit must stay well inside one 33 ms panel frame. "x_realtime" is seconds
// of audio rendered per second of wall time.

#include "render/OfflineRender.h"

#include <benchmark/benchmark.h>

namespace
{

tw::Pattern benchPattern()
{
    tw::Pattern p;
    for (int i = 0; i < 16; i += 4)
        p.steps[(size_t) i] = tw::stepOn;
    p.steps[14] = tw::stepRollX3;
    p.humanize = 0.3f;
    return p;
}

void reportRate (benchmark::State& state, double audioSecondsPerRender)
{
    state.counters["x_realtime"] = benchmark::Counter (audioSecondsPerRender * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

void BM_RenderHit (benchmark::State& state)
{
    const tw::Settings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::render::renderHit (settings, nullptr));
    reportRate (state, 4.0);   // a hit always renders 4 s, whatever it returns
}
BENCHMARK (BM_RenderHit)->Unit (benchmark::kMillisecond);

void BM_RenderLoop128 (benchmark::State& state)
{
    const tw::Settings settings;
    const auto pattern = benchPattern();
    const auto part = (tw::render::Part) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::render::renderLoop (settings, pattern, nullptr, 128.0, part));
    reportRate (state, 20.0 * 60.0 / 128.0);   // one bar of pre-roll plus four bars
    state.SetLabel (part == tw::render::Part::KickAndRumble ? "KickAndRumble"
                    : part == tw::render::Part::KickOnly    ? "KickOnly"
                                                            : "RumbleOnly");
}
BENCHMARK (BM_RenderLoop128)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace
