// Arbitrary bytes as the shared key link file: the update must neither crash nor push a
// parameter out of range, and must always leave a readable link file with this instance in
// it exactly once (and gone again after closing).

#include "ProbeFailure.h"
#include "probes/LinkFileProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct FuzzWorld
{
    juce::ScopedJuceInitialiser_GUI juce;  // this thread becomes the message thread
    juce::TemporaryFile file { ".xml" };
    tw::test::ParameterHost host;
};

FuzzWorld& world()
{
    static FuzzWorld w;
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& w = world();
    tw::fuzz::abortOnProblem ("link file", tw::fuzz::probeLinkFile (w.host, w.file.getFile(), data, size));

    return 0;
}
