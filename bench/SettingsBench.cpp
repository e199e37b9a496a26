#include "plugin/Settings.h"
#include "support/ParameterHost.h"

#include <benchmark/benchmark.h>

namespace
{

// Cost of the per-block parameter snapshot (52 look-ups by id and atomic loads).
void settingsFromState (benchmark::State& state)
{
    tw::test::ParameterHost host;
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::Settings::fromState (host.apvts));
}
BENCHMARK (settingsFromState);

} // namespace
