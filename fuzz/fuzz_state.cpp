// Restores arbitrary bytes as a saved plug-in state. Whatever a blob holds, the processor must
// not crash, every parameter must stay finite and in range, a published sample layer must be
// complete, and saving then restoring what was restored must give the same state again.

#include "plugin/PluginProcessor.h"
#include "shared/MarlLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// The processor's key link gets a file of its own, never the user's.
struct LinkFileOverride
{
    juce::TemporaryFile file { ".xml" };
    mw::ScopedLinkFileOverride use { file.getFile() };
};

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    LinkFileOverride link;
    tw::ThudwellProcessor processor;
};

Harness& harness()
{
    static Harness h;
    return h;
}

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void checkParameters (tw::ThudwellProcessor& p)
{
    for (const auto& def : tw::paramDefs())
    {
        const float v = p.apvts.getRawParameterValue (def.id)->load();
        check (std::isfinite (v) && v >= def.minValue && v <= def.maxValue);
        const float normalised = p.apvts.getParameter (def.id)->getValue();
        check (normalised >= 0.0f && normalised <= 1.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = harness().processor;
    p.setStateInformation (data, (int) size);
    checkParameters (p);

    if (const auto layer = p.engine.getSample())
        check (layer->buffer.getNumChannels() == 1 && layer->buffer.getNumSamples() >= 16);

    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    p.getStateInformation (savedAgain);
    check (saved == savedAgain);
    return 0;
}
