#include "engine/KickEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace tw
{

KickEngine::KickEngine() = default;
KickEngine::~KickEngine() = default;

void KickEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (newMaxBlockSize, 16);

    kickBuffer.setSize (1, maxBlockSize);
    subBuffer.setSize (1, maxBlockSize);
    rumbleBuffer.setSize (3, maxBlockSize);
    kickBuffer.clear();
    subBuffer.clear();
    rumbleBuffer.clear();

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) maxBlockSize);
    oversampler->reset();

    const auto lineLength = (size_t) (2.5 * sampleRate) + 8;
    delayLeft.assign (lineLength, 0.0f);
    delayRight.assign (lineLength, 0.0f);
    reverb.setSampleRate (sampleRate);

    filtersDirty = true;
    reverb.reset();
    lastRoomSize = -1.0f;
    for (auto* b : { &lowCut1, &lowCut2, &lowShelf, &midPeak, &highShelf })
        b->resetState();
    dcX1 = dcY1 = 0.0f;
    crushHeld = 0.0f;
    crushCount = 0;
    std::fill (std::begin (toneState), std::end (toneState), 0.0f);
    std::fill (std::begin (punchEnv), std::end (punchEnv), 0.0f);
    punchGain = 1.0f;
    delayWrite = 0;
    lastDelayLength = 1;
    std::fill (std::begin (feedbackFilter), std::end (feedbackFilter), 0.0f);
    std::fill (&lowPassState[0][0][0], &lowPassState[0][0][0] + 8, 0.0f);
    std::fill (&tuneState[0][0], &tuneState[0][0] + 4, 0.0f);
    std::fill (&highPassState[0][0][0], &highPassState[0][0][0] + 8, 0.0f);
    std::fill (std::begin (sideState), std::end (sideState), 0.0f);
    timeSinceKick = 10.0;
    numKickPositions = 0;

    for (auto& v : voices)
        v = Voice {};
}

void KickEngine::setSample (std::shared_ptr<const SampleData> layer)
{
    // The audio thread only ever sees the raw pointer; ownership stays with `sample` and with
    // the caller's retire list.
    const SampleData* raw = layer.get();
    std::atomic_store (&sample, std::move (layer));
    publishedSample.store (raw, std::memory_order_release);
}

std::shared_ptr<const SampleData> KickEngine::getSample() const
{
    return std::atomic_load (&sample);
}

double KickEngine::latencyInSamples() const
{
    return oversampler != nullptr ? (double) oversampler->getLatencyInSamples() : 0.0;
}

KickEngine::VoiceView KickEngine::voiceView (int slot) const noexcept
{
    const auto& v = voices[(size_t) std::clamp (slot, 0, numVoices - 1)];
    return { v.active, v.time, v.frequency, v.glideFrom, v.glideTime, v.fadeGain, v.fadeStep };
}

void KickEngine::process (const Settings&, double, const Trigger*, int,
                          float* const* mainOut, float* const* rumbleOut, int numSamples)
{
    // Synthesis is being completed; until then the engine renders silence.
    for (int ch = 0; ch < 2 && numSamples > 0; ++ch)
    {
        std::fill (mainOut[ch], mainOut[ch] + numSamples, 0.0f);
        if (rumbleOut != nullptr)
            std::fill (rumbleOut[ch], rumbleOut[ch] + numSamples, 0.0f);
    }
    outputPeak.store (0.0f);
    clipReduction.store (0.0f);
    rumblePeak.store (0.0f);
}

} // namespace tw
