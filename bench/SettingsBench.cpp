#include "../tests/support/ParameterHost.h"
#include "plugin/PatternReader.h"
#include "plugin/SettingsReader.h"

#include <benchmark/benchmark.h>

namespace
{

// The per-block parameter snapshots as the processor takes them: through sources whose
// pointers were looked up once (52 and 20 atomic loads).
void settingsFromState (benchmark::State& state)
{
    tw::test::ParameterHost host;
    const tw::SettingsSource source (host.apvts);
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::settingsFromState (source));
}
BENCHMARK (settingsFromState);

void patternFromState (benchmark::State& state)
{
    tw::test::ParameterHost host;
    const tw::PatternSource source (host.apvts);
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::patternFromState (source));
}
BENCHMARK (patternFromState);

// The same straight from the tree, looking every id up by name first (off the audio thread).
void settingsFromTree (benchmark::State& state)
{
    tw::test::ParameterHost host;
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::settingsFromState (host.apvts));
}
BENCHMARK (settingsFromTree);

} // namespace
