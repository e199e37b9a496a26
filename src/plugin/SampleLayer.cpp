// The processor's sample layer: decoding a dropped or restored file, publishing it to the
// engine and keeping replaced layers alive long enough that the audio thread never frees one.

#include "plugin/PluginProcessor.h"
#include "plugin/SampleDecoder.h"

namespace tw
{
namespace
{
// Replaced layers kept alive. The engine's audio thread reads the published layer through a
// raw pointer and holds no reference, so a layer may be freed only once several newer ones
// have been published after it; releasing the oldest of these happens here, on the loader.
constexpr std::size_t retiredLayersKept = 4;
} // namespace

bool ThudwellProcessor::loadSampleFromMemory (const void* data, size_t sizeInBytes,
                                              const juce::String& name, juce::String& error)
{
    auto layer = decodeSample (data, sizeInBytes, name, error);

    if (layer == nullptr)
        return false;

    // The old layer must be parked before setSample drops the engine's own reference to it.
    retireCurrentSample();
    engine.setSample (std::move (layer));
    return true;
}

void ThudwellProcessor::clearSample()
{
    retireCurrentSample();
    engine.setSample (nullptr);
    sampleFileData.reset();
    sampleName = juce::String();
}

void ThudwellProcessor::retireCurrentSample()
{
    auto current = engine.getSample();

    if (current == nullptr)
        return;

    retiredSamples.push_back (std::move (current));

    if (retiredSamples.size() > retiredLayersKept)
        retiredSamples.erase (retiredSamples.begin());
}

} // namespace tw
