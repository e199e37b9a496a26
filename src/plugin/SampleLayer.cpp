// The processor's sample layer: decoding a dropped or restored file, publishing it to the
// engine and keeping replaced layers alive long enough that the audio thread never frees one.
//
// The layer's lifetime, the one place it is written down:
// - Published pointer. The engine holds the current layer twice: as a shared_ptr (`sample`,
//   which owns it and which getSample() hands out) and as a raw pointer (`publishedSample`) that
//   the audio thread loads while it renders. std::atomic_load/store on a shared_ptr take a mutex
//   from a global pool in libstdc++, so the audio thread never touches the shared_ptr: it holds
//   no reference and never frees a layer.
// - Retire list. Before a new layer (or none) is published, the current one moves into
//   `retiredSamples`, so the engine's own reference is never the last while the audio thread may
//   still read the old raw pointer. The list keeps the newest four.
// - Parked layers. Four newer layers do not prove that the audio thread is done with an older
//   one: a host restoring states in a tight loop can replace the layer many times during one
//   render. A layer that drops out of the retire list is no longer published, so only a render
//   already running can read it: it is released at once when none is running, otherwise parked
//   in `parkedSamples` with the engine's completed-render count of that moment.
// - Render counters. The engine sets `rendering` for the length of every process() call and
//   counts `completedRenders` as each returns. A parked layer is released once `rendering` is
//   false or the count has passed the one it was parked with. The counters and the published
//   pointer are sequentially consistent atomics: the audio thread's "rendering" store and its
//   pointer loads cannot be reordered against the loader's pointer store and "rendering" load.
// Layers are released only on the thread that loads them, never on the audio thread.

#include "plugin/PluginProcessor.h"
#include "plugin/SampleDecoder.h"

#include <algorithm>

namespace tw
{
namespace
{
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
