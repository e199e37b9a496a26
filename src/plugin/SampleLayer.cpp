// The processor's sample layer: decoding a dropped or restored file, publishing it to the
// engine, and releasing replaced layers so that the audio thread never frees one.
//
// The layer's lifetime, the one place it is written down:
// - Published pointer. The engine holds the current layer twice: as a shared_ptr (`sample`,
//   which owns it and which getSample() hands out) and as a raw pointer (`publishedSample`) that
//   the audio thread loads while it renders. std::atomic_load/store on a shared_ptr take a mutex
//   from a global pool in libstdc++, so the audio thread never touches the shared_ptr: it holds
//   no reference and never frees a layer.
// - Replacing. The replacing thread takes the engine's reference to the current layer before it
//   publishes the next (or none), so its own reference is the last one once the old layer is
//   no longer published. Only a render already running can still read the old raw pointer.
// - Render counters. The engine sets `rendering` for the length of every process() call and
//   counts `completedRenders` as each returns. A replaced layer is released at once when no
//   render is running; otherwise it is parked with the engine's completed-render count of that
//   moment and released by a later replacement once `rendering` is false or the count has
//   passed the one it was parked with. The counters and the published pointer are sequentially
//   consistent atomics: the audio thread's "rendering" store and its pointer loads cannot be
//   reordered against the replacing thread's pointer store and "rendering" load.
// - Voice tables. The voice table worker (VoiceTableWorker.h) takes a reference of its own
//   (getSample) for as long as it renders a table from the layer, and lets go when the table is
//   done; the tables themselves keep none.
// Layers are released only on the thread that replaces them, by the voice table worker when it
// held the last reference, or by the processor's destructor (when audio has stopped), never on
// the audio thread.

#include "plugin/PluginProcessor.h"
#include "plugin/SampleDecoder.h"

#include <algorithm>

namespace tw
{

bool ThudwellProcessor::layerSampleFile (juce::MemoryBlock fileBytes, const juce::String& name, juce::String& error)
{
    auto layer = decodeSample (fileBytes.getData(), fileBytes.getSize(), name, error);

    if (layer == nullptr)
        return false;

    // The layer and the bytes saved with the project change together, so a host saving on
    // another thread sees either the old pair or the new one.
    const juce::ScopedLock lock (stateLock);
    publishSample (std::move (layer));
    sampleFileData = std::move (fileBytes);
    sampleName = name;
    return true;
}

void ThudwellProcessor::removeSampleLayer()
{
    const juce::ScopedLock lock (stateLock);
    publishSample (nullptr);
    sampleFileData.reset();
    sampleName = juce::String();
}

ThudwellProcessor::SampleFile ThudwellProcessor::getSampleFile() const
{
    const juce::ScopedLock lock (stateLock);
    return { sampleName, sampleFileData };
}

void ThudwellProcessor::publishSample (std::shared_ptr<const SampleData> layer)
{
    releaseFinishedSamples();

    // Taken before setSample drops the engine's own reference to it.
    auto replaced = engine.getSample();
    engine.setSample (std::move (layer));

    if (replaced != nullptr)
        releaseOrParkSample (std::move (replaced));
}

void ThudwellProcessor::releaseOrParkSample (std::shared_ptr<const SampleData> layer)
{
    // The count is read first: if the engine is idle now, any render running when it was read
    // has finished; otherwise a later count above it means that render has returned.
    const auto completed = engine.completedRenders.load();

    if (engine.rendering.load())
        parkedSamples.push_back ({ std::move (layer), completed });
}

void ThudwellProcessor::releaseFinishedSamples()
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
