#include "engine/KickEngine.h"

#include <algorithm>
#include <cmath>

namespace tw
{

KickEngine::KickEngine() = default;
KickEngine::~KickEngine() = default;

void KickEngine::prepare (double newSampleRate, int newMaxBlockSize, bool withRumble)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (newMaxBlockSize, 16);

    kickBuffer.setSize (1, maxBlockSize);
    subBuffer.setSize (1, maxBlockSize);
    // Each stage's prepare() leaves it reset.
    ramps.prepare (sampleRate, maxBlockSize);
    voices.prepare (sampleRate);
    chain.prepare (sampleRate, maxBlockSize);
    rumble.prepare (sampleRate, maxBlockSize, withRumble);
    prepared = true;
    idle = false;
}

void KickEngine::reset() noexcept
{
    if (! prepared)
        return;   // nothing sounds

    ramps.reset();
    voices.reset();
    chain.reset();
    rumble.reset();
    idle = false;
}

void KickEngine::setSample (std::shared_ptr<const SampleData> layer)
{
    // The audio thread only ever sees the raw pointer (plugin/SampleLayer.cpp).
    const SampleData* raw = layer.get();
    std::atomic_store (&sample, std::move (layer));
    publishedSample.store (raw);
}

std::shared_ptr<const SampleData> KickEngine::getSample() const
{
    return std::atomic_load (&sample);
}

double KickEngine::latencyInSamples() const
{
    return chain.latencyInSamples();
}

bool KickEngine::buildRequestedVoiceTable (const std::atomic<bool>* cancel)
{
    VoiceTableKey key;
    if (! voiceTables.takeRequest (key))
    {
        voiceTables.releaseRetired();
        return false;
    }
    if (voiceTables.publishes (key))
        return true;

    // The layer the request names, if it is still the published one (a request naming another
    // follows when the rendering thread sees the new layer), held only while the table renders.
    auto layer = getSample();
    if (layer.get() != key.layer())
        return true;
    if (auto table = renderVoiceTable (key, std::move (layer), cancel))
        voiceTables.publish (std::move (table));
    else if (cancel != nullptr && cancel->load())
        voiceTables.returnRequest();   // stopped halfway: the next worker renders it
    return true;
}

const VoiceTable* KickEngine::findVoiceTable (const VoiceTableKey& key)
{
    const VoiceTable* table = voiceTables.find (key);
    if (table == nullptr && inlineTables)
    {
        buildRequestedVoiceTable();
        table = voiceTables.find (key);
    }
    tableReady = table != nullptr;
    return table;
}

void KickEngine::process (const Settings& settings, double bpm, const Trigger* triggers, int numTriggers,
                          float* const* mainOut, float* const* rumbleOut, int numSamples)
{
    // Marks the whole call as one render for the thread that retires sample layers.
    struct RenderScope
    {
        explicit RenderScope (KickEngine& e) : engine (e) { engine.rendering.store (true); }
        ~RenderScope()
        {
            engine.completedRenders.fetch_add (1);
            engine.rendering.store (false);
        }
        KickEngine& engine;
    } renderScope (*this);
    silent = true;   // until a block is computed

    if (numSamples <= 0 || ! prepared)
    {
        // Nothing to render, or not prepared yet: silence rather than unsized buffers.
        jassert (numSamples <= 0);
        writeSilence (mainOut, rumbleOut, std::max (numSamples, 0));
        return;
    }

    if (triggers == nullptr)
        numTriggers = 0;

    if (numSamples <= maxBlockSize)
    {
        processBlock (settings, bpm, triggers, numTriggers, 0, mainOut, rumbleOut, numSamples);
        return;
    }

    // Oversized block: prepared-size chunks. Each chunk takes, in array order, the triggers
    // that start before its end; it reads them in place with offsets relative to its start,
    // so no trigger list is built. Triggers at or beyond the block end are never used.
    int next = 0;
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - start);
        const int first = next;
        while (next < numTriggers && triggers[next].offset < start + length)
            ++next;

        float* main[] { mainOut[0] + start, mainOut[1] + start };
        float* rumbleChunk[] { nullptr, nullptr };
        if (rumbleOut != nullptr)
        {
            rumbleChunk[0] = rumbleOut[0] + start;
            rumbleChunk[1] = rumbleOut[1] + start;
        }
        processBlock (settings, bpm, triggers + first, next - first, start, main,
                      rumbleOut != nullptr ? rumbleChunk : nullptr, length);
    }
}

bool KickEngine::isIdle (const Settings& s, int numTriggers) const noexcept
{
    if (numTriggers > 0 || ! voices.isIdle() || ! chain.isIdle (s))
        return false;
    // The rumble keeps its state while off, idle or not.
    return Rumble::isOff (s, ramps) || rumble.isIdle (s);
}

void KickEngine::writeSilence (float* const* mainOut, float* const* rumbleOut, int numSamples) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (mainOut[ch], mainOut[ch] + numSamples, 0.0f);
        if (rumbleOut != nullptr)
            std::fill (rumbleOut[ch], rumbleOut[ch] + numSamples, 0.0f);
    }
    outputPeak.store (0.0f);
    clipReduction.store (0.0f);
    rumblePeak.store (0.0f);
}

void KickEngine::processBlock (const Settings& s, double bpm, const Trigger* triggers, int numTriggers,
                               int offsetBase, float* const* mainOut, float* const* rumbleOut, int numSamples)
{
    ramps.update (s, numSamples);

    // An idle engine would compute silence (below -140 dBFS): it writes it instead, and only the
    // duck's clock runs on. Every state it leaves alone is already that quiet.
    if (isIdle (s, numTriggers))
    {
        // Gains ramping over silence need not: they stand on their settings.
        ramps.settle();
        if (! idle)
            chain.settle (s);
        idle = true;
        voices.skip();
        rumble.skip (numSamples);
        writeSilence (mainOut, rumbleOut, numSamples);
        return;
    }

    idle = false;
    silent = false;
    // The audio thread reads the layer through the published raw pointer only (see setSample).
    const SampleData* layer = publishedSample.load();
    // Not asked for while idle, which costs next to nothing: a kick after a change made in
    // silence plays live while its table is rendered.
    const auto key = voices.tableKey (s, layer);
    const VoiceTable* table = findVoiceTable (key);
    float* kick = kickBuffer.getWritePointer (0);
    float* sub = subBuffer.getWritePointer (0);
    voices.process (s, ramps, layer, key, table, triggers, numTriggers, offsetBase, kick, sub, numSamples);
    chain.process (s, ramps, kick, sub, numSamples);
    const float rumbleLevel = rumble.process (s, bpm, ramps, kick, voices.anyActive(), voices.kickStarts(), numSamples);
    const auto meters = chain.writeOutput (s, ramps, kick, rumble.left(), rumble.right(), mainOut, rumbleOut, numSamples);
    outputPeak.store (meters.peak);
    clipReduction.store (meters.reduction);
    rumblePeak.store (rumbleLevel);
}

} // namespace tw
