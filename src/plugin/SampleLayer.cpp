// The processor's sample layer: decoding a dropped or restored file, publishing it to the
// engine and keeping replaced layers alive long enough that the audio thread never frees one.

#include "plugin/PluginProcessor.h"
#include "plugin/SampleDecoder.h"

#include <algorithm>

namespace tw
{
namespace
{
// Replaced layers kept in retiredSamples. The engine's audio thread reads the published layer
// through a raw pointer and holds no reference, so the loading thread releases every layer.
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
    releaseParkedSamples();

    auto current = engine.getSample();

    if (current == nullptr)
        return;

    retiredSamples.push_back (std::move (current));

    if (retiredSamples.size() > retiredLayersKept)
    {
        auto oldest = std::move (retiredSamples.front());
        retiredSamples.erase (retiredSamples.begin());
        releaseOrParkSample (std::move (oldest));
    }
}

// Four newer layers do not prove the audio thread is done with an old one: a host restoring
// states in a tight loop can replace the layer many times during one render. A layer that left
// the retire list is no longer published, so only a render already running can still read it.
void ThudwellProcessor::releaseOrParkSample (std::shared_ptr<const SampleData> layer)
{
    // The count is read first: if the engine is idle now, any render running when it was read
    // has finished; otherwise a later count above it means that render has returned.
    const auto completed = engine.completedRenders.load();

    if (engine.rendering.load())
        parkedSamples.push_back ({ std::move (layer), completed });
}

void ThudwellProcessor::releaseParkedSamples()
{
    if (parkedSamples.empty())
        return;

    const auto completed = engine.completedRenders.load();

    if (! engine.rendering.load())
    {
        parkedSamples.clear();
        return;
    }

    parkedSamples.erase (std::remove_if (parkedSamples.begin(), parkedSamples.end(),
                                         [completed] (const ParkedSample& p) { return p.completedRendersThen < completed; }),
                         parkedSamples.end());
}

} // namespace tw
