// The benchmarks' main: JUCE runs headless for the whole run (parameters notify their host
// through the message manager; processors use a temporary key link file) and is shut down
// before main returns, while JUCE's own singletons still exist.
//
// Benchmark files therefore create no JUCE initialiser and keep no JUCE object that needs the
// message manager (a processor, a component, a timer) in a static: such a static outlives this
// main and tears JUCE down during static destruction, after the singletons it touches are gone.

#include "engine/CpuDispatch.h"
#include "support/HeadlessJuce.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // TW_ENGINE_BASELINE=1 runs the engine's baseline code even on a CPU that has more, so the
    // two can be compared on one machine.
    if (const char* baseline = std::getenv ("TW_ENGINE_BASELINE"); baseline != nullptr && baseline[0] == '1')
        tw::isa::forceBaseline (true);

    {
        const tw::test::HeadlessJuce juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        std::fputs ("tw_bench: JUCE is still initialised after the run: a benchmark file keeps its own "
                    "juce::ScopedJuceInitialiser_GUI (or a JUCE object) in a static; leave that to this main.\n",
                    stderr);
        std::_Exit (1);   // static destruction would now shut JUCE down after its singletons
    }
    return 0;
}
