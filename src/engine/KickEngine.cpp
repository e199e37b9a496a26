#include "engine/KickEngine.h"

#include "engine/Decibels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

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
    rampBuffer.setSize (numRamps, maxBlockSize);
    rampSamples = std::max (1, (int) std::lround (rampSeconds * sampleRate));

    for (auto* o : { &oversampler, &dryOversampler })
    {
        *o = std::make_unique<juce::dsp::Oversampling<float>> (
            1, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        (*o)->initProcessing ((size_t) maxBlockSize);
    }
    dryHistory.assign ((size_t) dryHistoryLength, 0.0f);
    dryPrimeScratch.assign ((size_t) dryHistoryLength, 0.0f);

    const auto lineLength = (size_t) (2.5 * sampleRate) + 8;
    delayLeft.assign (lineLength, 0.0f);
    delayRight.assign (lineLength, 0.0f);
    // The reverb smooths its gains from the values it holds when the rate is set. Starting
    // from its own defaults (dry level 0.4) would leak 10 ms of dry kick into the rumble of
    // the first block, which is the whole of an offline hit render, so it starts from the
    // rumble's own settings instead.
    reverb.setParameters (rumbleReverbParameters (0.35f + 0.63f * Settings {}.rmb_decay));
    reverb.setSampleRate (sampleRate);

    punchCoefficients = { (float) std::exp (-1.0 / (0.0005 * sampleRate)), (float) std::exp (-1.0 / (0.02 * sampleRate)),
                          (float) std::exp (-1.0 / (0.015 * sampleRate)), (float) std::exp (-1.0 / (0.15 * sampleRate)),
                          (float) (1.0 - std::exp (-1.0 / (0.001 * sampleRate))) };
    reset();
}

void KickEngine::reset() noexcept
{
    if (oversampler == nullptr)
        return;   // not prepared: nothing sounds

    kickBuffer.clear();
    subBuffer.clear();
    rumbleBuffer.clear();

    oversampler->reset();
    dryOversampler->reset();
    dryAligned = false;
    dryHistoryWrite = dryHistoryFill = 0;

    filtersDirty = true;
    filterRampLeft = 0;
    for (auto* b : { &lowCut1, &lowCut2, &lowShelf, &midPeak, &highShelf })
        b->resetState();
    dcX1 = dcY1 = 0.0f;
    crushHeld = 0.0f;
    crushCount = 0.0;
    std::fill (std::begin (toneState), std::end (toneState), 0.0f);
    std::fill (std::begin (punchEnv), std::end (punchEnv), 0.0f);
    punchGain = 1.0f;
    rampsSnapped = false;

    reverb.reset();
    lastRoomSize = -1.0f;
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    delayWrite = 0;
    lastRumble = { 1, 0.0, 0.0 };
    std::fill (std::begin (feedbackFilter), std::end (feedbackFilter), 0.0f);
    std::fill (&lowPassState[0][0][0], &lowPassState[0][0][0] + 8, 0.0f);
    std::fill (&tuneState[0][0], &tuneState[0][0] + 4, 0.0f);
    std::fill (&highPassState[0][0][0], &highPassState[0][0][0] + 8, 0.0f);
    std::fill (std::begin (sideState), std::end (sideState), 0.0f);
    timeSinceKick = 10.0;
    numKickPositions = 0;
    idle = false;
    samplesWithoutVoice = (int) sampleRate;
    quietLineWrites = (int) delayLeft.size();
    quietRumble = (int) sampleRate;

    for (auto& v : voices)
        v = Voice {};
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
    return oversampler != nullptr ? (double) oversampler->getLatencyInSamples() : 0.0;
}

KickEngine::VoiceView KickEngine::voiceView (int slot) const noexcept
{
    const auto& v = voices[(size_t) std::clamp (slot, 0, numVoices - 1)];
    return { v.active, v.time, v.frequency, v.glideFrom, v.glideTime, v.fadeGain, v.fadeStep };
}

bool KickEngine::anyVoiceActive() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const Voice& v) { return v.active; });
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

    if (numSamples <= 0 || oversampler == nullptr)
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
        float* rumble[] { nullptr, nullptr };
        if (rumbleOut != nullptr)
        {
            rumble[0] = rumbleOut[0] + start;
            rumble[1] = rumbleOut[1] + start;
        }
        processBlock (settings, bpm, triggers + first, next - first, start, main,
                      rumbleOut != nullptr ? rumble : nullptr, length);
    }
}

void KickEngine::updateRamps (const Settings& s, int numSamples) noexcept
{
    // Gains as the sample loops use them, so that a settled ramp gives exactly today's products.
    // The two levels in dB are converted only when they change: a silent block costs little else.
    if (s.out_gain != outGainDb || ! rampsSnapped)
        outGainNow = decibelsToGain (outGainDb = s.out_gain);
    if (s.ceiling != ceilingDb || ! rampsSnapped)
        ceilingGainNow = decibelsToGain (ceilingDb = s.ceiling);
    const float targets[numRamps] {
        outGainNow, ceilingGainNow,
        s.body_level * 0.8f, s.click_level * 0.6f, s.smp_level * 0.8f, s.sub_level * 0.7f,
        s.drive_mix,
        s.rmb_level,
        s.rmb_duck
    };
    for (int r = 0; r < numRamps; ++r)
    {
        auto& ramp = ramps[(size_t) r];
        if (rampsSnapped)
            ramp.setTarget (targets[r], rampSamples);
        else
            ramp.snap (targets[r]);
        rampsInBlock[(size_t) r] = ramp.isRamping();
        if (rampsInBlock[(size_t) r])
            ramp.fill (rampBuffer.getWritePointer (r), numSamples);
    }
    rampsSnapped = true;

    voiceLevelsRamp = ramping (bodyRamp) || ramping (clickRamp) || ramping (sampleRamp) || ramping (subRamp);
    if (voiceLevelsRamp)
        for (auto r : { bodyRamp, clickRamp, sampleRamp, subRamp })
            rampOrFill (r, numSamples);
}

const float* KickEngine::rampOrFill (Ramp r, int numSamples) noexcept
{
    float* values = rampBuffer.getWritePointer (r);
    if (! ramping (r))
        std::fill (values, values + numSamples, rampTarget (r));
    return values;
}

bool KickEngine::isIdle (const Settings& s, int numTriggers) const noexcept
{
    // A filter gliding to new settings has states to carry; the gains alone do not matter.
    if (filterRampLeft > 0)
        return false;
    // The oversampler's short filters have long run dry once a block has passed without voices.
    if (numTriggers > 0 || anyVoiceActive() || samplesWithoutVoice < 1024)
        return false;

    const auto quiet = [] (std::initializer_list<float> values)
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::abs (v) < quietLevel; });
    };
    if (! quiet ({ toneState[0], toneState[1], dcX1, dcY1 }))
        return false;
    for (const auto* b : { &lowCut1, &lowCut2, &lowShelf, &midPeak, &highShelf })
        if (! quiet ({ b->s1, b->s2 }))
            return false;
    // The punch gain shapes the next kick's onset. Once its followers have died away so far that
    // its target rounds to exactly 1 (their difference is scaled by up to 1000) and its step
    // towards it rounds to nothing, it stays where it is, computed or not.
    if (s.punch != 0.0f
        && ! (std::max (punchEnv[0], punchEnv[1]) < 1.0e-11f
              && punchGain + (1.0f - punchGain) * punchCoefficients.smoothing == punchGain))
        return false;

    if (rumbleOff (s))
        return true;   // the rumble keeps its state while off, idle or not
    if (! reverb.isQuiet() || (s.rmb_delay > 0 && quietLineWrites < (int) delayLeft.size()))
        return false;
    // The rumble's filters ring for well under 100 ms (the key resonator at 20 Hz the longest):
    // their states must have shown below the level at the output for that long.
    return quietRumble >= (int) (0.1 * sampleRate);
}

void KickEngine::settleChain (const Settings& s) noexcept
{
    // What the chain's filters hold by now would decay to exactly 0 (flushed) within a second
    // or so; it is set to 0 at once, and a working punch shaper to its resting state (its gain
    // would stall a rounding step short of 1). The low-cut filters at 25 Hz would otherwise
    // carry the rounding of these last traces into the next kick: an idle engine plays it as a
    // freshly prepared one does.
    oversampler->reset();
    dryOversampler->reset();
    dryHistoryFill = 0;   // as good as zeros: what it held has died away in the reset filters
    toneState[0] = toneState[1] = 0.0f;
    dcX1 = dcY1 = 0.0f;
    for (auto* b : { &lowCut1, &lowCut2, &lowShelf, &midPeak, &highShelf })
        b->resetState();
    if (s.punch != 0.0f)
    {
        punchEnv[0] = punchEnv[1] = 0.0f;
        punchGain = 1.0f;
    }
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
    updateRamps (s, numSamples);

    // An idle engine would compute silence (below -140 dBFS): it writes it instead, and only the
    // duck's clock runs on. Every state it leaves alone is already that quiet.
    if (isIdle (s, numTriggers))
    {
        // Gains ramping over silence need not: they stand on their settings.
        for (int r = 0; r < numRamps; ++r)
            ramps[(size_t) r].snap (ramps[(size_t) r].getTarget());
        if (! idle)
            settleChain (s);
        idle = true;
        numKickPositions = 0;
        timeSinceKick += numSamples / sampleRate;
        writeSilence (mainOut, rumbleOut, numSamples);
        return;
    }

    idle = false;
    float* kick = kickBuffer.getWritePointer (0);
    float* sub = subBuffer.getWritePointer (0);
    std::fill (kick, kick + numSamples, 0.0f);
    std::fill (sub, sub + numSamples, 0.0f);

    const auto renderVoices = [&] (int from, int to)
    {
        if (to <= from)
            return;
        for (auto& v : voices)
            if (v.active)
                renderVoice (v, s, kick + from, sub + from, from, to - from);
    };

    // Voices ring up to each trigger, then the trigger starts its own voice.
    numKickPositions = 0;
    int p = 0;
    for (int i = 0; i < numTriggers; ++i)
    {
        const auto& trig = triggers[i];
        // 64-bit so that no offset, however far outside the block, overflows.
        const auto offset = (long long) trig.offset - offsetBase;
        const int end = (int) std::clamp (offset, (long long) p, (long long) numSamples);
        renderVoices (p, end);
        startVoice (s, (int) offset, trig.velocity, trig.note);
        if (numKickPositions < maxKickPositions)
            kickPositions[(size_t) numKickPositions++] = end;
        p = end;
    }
    renderVoices (p, numSamples);

    // The undriven kick, for the drive mix.
    std::copy (kick, kick + numSamples, rumbleBuffer.getWritePointer (2));

    applyDrive (s, numSamples);
    applyToneDcAndMix (s, numSamples);
    updateFilters (s);
    applyPunchAndEq (s, numSamples);
    const float rumbleLevel = renderRumble (s, bpm, numSamples);
    writeOutput (s, mainOut, rumbleOut, numSamples);
    rumblePeak.store (rumbleLevel);

    samplesWithoutVoice = anyVoiceActive() || numTriggers > 0 ? 0 : std::min (samplesWithoutVoice + numSamples, (int) sampleRate);
}

} // namespace tw
