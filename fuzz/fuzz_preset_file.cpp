// Arbitrary bytes as a user preset file: loading must never crash, never push a parameter out
// of its range or make it non-finite, and saving under the file's name must stay inside the
// preset folder.

#include "ProbeFailure.h"
#include "probes/PresetFileProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct FuzzWorld
{
    juce::ScopedJuceInitialiser_GUI juce;  // this thread becomes the message thread
    juce::TemporaryFile scratch { ".twpreset" };
    juce::TemporaryFile documents;
    tw::ThudwellProcessor processor;

    FuzzWorld() { documents.getFile().createDirectory(); }
    ~FuzzWorld() { documents.getFile().deleteRecursively(); }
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
    tw::fuzz::abortOnProblem ("preset file", tw::fuzz::probePresetFile (w.processor, w.documents.getFile(),
                                                                       w.scratch.getFile(), data, size));

    return 0;
}
