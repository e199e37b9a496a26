// Cost of one key link update: lock, read and parse the shared file, merge, write it back
// through a temporary file. Runs twice a second per plug-in instance on the message thread.

#include "shared/MarlHistory.h"
#include "shared/MarlLink.h"
#include "support/ParameterHost.h"

#include <benchmark/benchmark.h>

namespace
{

// One update with `otherMembers` other live instances already in the file.
void linkUpdate (benchmark::State& state)
{
    juce::TemporaryFile file (".xml");
    const mw::ScopedLinkFileOverride useFile (file.getFile());

    juce::XmlElement root ("MarlLink");
    const auto farFuture = juce::String (juce::Time::currentTimeMillis() + 3600 * 1000);

    for (int i = 0; i < (int) state.range (0); ++i)
    {
        auto* m = root.createNewChildElement ("Member");
        m->setAttribute ("id", juce::String::toHexString (0x100000000000LL + i));
        m->setAttribute ("name", "Talven Other " + juce::String (i));
        m->setAttribute ("linked", "1");
        m->setAttribute ("seen", farFuture);
    }

    root.writeTo (file.getFile());

    {
        tw::test::ParameterHost host;
        host.setPlain ("link", 1.0f);
        mw::MarlLink link ("Talven Kick Rumble");
        link.stopTimer();
        link.bindParameters (host);

        for (auto _ : state)
            link.update (false);

        benchmark::DoNotOptimize (link.getMembers().size());
    }
}
BENCHMARK (linkUpdate)->Arg (0)->Arg (4)->Arg (16)->Unit (benchmark::kMicrosecond);

// What every commit check costs: one capture of all parameters and one comparison.
void historyCaptureAndCompare (benchmark::State& state)
{
    tw::test::ParameterHost host;
    mw::MarlHistory history (host, 2);
    history.stopTimer();

    for (auto _ : state)
        benchmark::DoNotOptimize (history.capture() == history.committedValues());
}
BENCHMARK (historyCaptureAndCompare);

} // namespace
