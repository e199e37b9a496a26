#include "engine/KickVoices.h"

#include "engine/CpuDispatch.h"
#include "engine/EngineConstants.h"
#include "engine/Lanes.h"
#include "engine/Tuning.h"
#include "engine/VoiceChunk.h"
#include "engine/Xorshift.h"

#include <algorithm>
#include <cmath>

namespace tw
{

using namespace voice;

void KickVoices::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

KickVoices::State KickVoices::freshState() const noexcept
{
    State fresh;
    fresh.samplesWithoutVoice = (int) sampleRate;
    return fresh;
}

void KickVoices::reset() noexcept
{
    state = freshState();
}

bool KickVoices::anyActive() const noexcept
{
    return std::any_of (state.voices.begin(), state.voices.end(), [] (const Voice& v) { return v.active; });
}

KickVoices::View KickVoices::view (int slot) const noexcept
{
    const auto& v = state.voices[(size_t) std::clamp (slot, 0, numVoices - 1)];
    return { v.active, v.time, v.frequency, v.glideFrom, v.glideTime, v.fadeGain, v.fadeStep, v.fromTable };
}

VoiceTableKey KickVoices::tableKey (const Settings& s, const SampleData* layer) const noexcept
{
    const float f = state.anyStarted ? state.lastFrequency : triggerFrequency (s, -1);
    return VoiceTableKey::of (s, sampleRate, layer, f);
}

void KickVoices::process (const Settings& s, const LevelRamps& ramps, const SampleData* layer, const VoiceTableKey& key,
                          const VoiceTable* table, const KickTrigger* triggers, int numTriggers, int offsetBase,
                          float* kick, float* sub, int numSamples) noexcept
{
    auto& st = state;
    std::fill (kick, kick + numSamples, 0.0f);
    std::fill (sub, sub + numSamples, 0.0f);

    // A voice's past under other settings is not the table's: it stays live to its end. Levels
    // that ramp are live for every voice that sounds while they do.
    const bool ramped = ramps.voiceLevelsRamp();
    if (! key.sameSound (st.lastKey))
        for (auto& v : st.voices)
            v.steady = false;
    st.lastKey = key;
    if (ramped || (table != nullptr && ! table->serves (key)))
        table = nullptr;

    const auto renderVoices = [&] (int from, int to)
    {
        if (to <= from)
            return;
        for (auto& v : st.voices)
            if (v.active)
                renderVoice (v, s, ramps, layer, table, kick + from, sub + from, from, to - from);
    };

    // Voices ring up to each trigger, then the trigger starts its own voice.
    st.numKickStarts = 0;
    int p = 0;
    for (int i = 0; i < numTriggers; ++i)
    {
        const auto& trig = triggers[i];
        // 64-bit so that no offset, however far outside the block, overflows.
        const auto offset = (long long) trig.offset - offsetBase;
        const int end = (int) std::clamp (offset, (long long) p, (long long) numSamples);
        renderVoices (p, end);
        startVoice (s, layer, (int) offset, trig.velocity, trig.note);
        if (st.numKickStarts < maxKickStarts)
            st.kickStarts[(size_t) st.numKickStarts++] = end;
        p = end;
    }
    renderVoices (p, numSamples);
    if (ramped)
        for (auto& v : st.voices)
            v.steady = false;

    st.samplesWithoutVoice = anyActive() || numTriggers > 0 ? 0 : std::min (st.samplesWithoutVoice + numSamples, (int) sampleRate);
}

float KickVoices::triggerFrequency (const Settings& s, int note) const
{
    double f = keyFrequency (s);
    if (note >= 0 && s.track)
        f *= std::exp2 ((note - 36) / 12.0);
    return (float) (f < 15.0 ? 15.0 : std::min (f, 400.0));
}

void KickVoices::startVoice (const Settings& s, const SampleData* layer, int offset, float velocity, int note)
{
    auto& st = state;
    bool anyRinging = false;
    for (auto& v : st.voices)
    {
        if (! v.active)
            continue;
        anyRinging = true;
        if (v.fadeStep == 0.0f)
            v.fadeStep = (float) (1.0 / (0.004 * sampleRate));
    }

    auto& v = st.voices[(size_t) st.nextVoice];
    st.nextVoice = (st.nextVoice + 1) % numVoices;

    const float f = triggerFrequency (s, note);
    v = startedVoice (s, layer, f);

    const float vel = std::clamp (velocity, 0.0f, 1.0f);
    v.velocityGain = (1.0f - s.vel_sens) + s.vel_sens * vel;

    if (anyRinging && s.glide > 0.0f)
    {
        v.glideFrom = st.lastFrequency;
        v.glideTime = s.glide / 1000.0f;
    }
    st.lastFrequency = f;
    st.anyStarted = true;

    v.noiseState = ((std::uint32_t) offset * 0x9E3779B1u) ^ (std::uint32_t) (int) (vel * 1000.0f) ^ 0x9E3779B9u;
}

namespace
{

// Adds sample j of the chunk k (sample i of the call) with its click at the layers' levels.
template <bool Ramped>
inline void addChunkSample (const VoiceConstants& c, const Chunk& k, int j, int i, float click, float* kickOut,
                            float* subOut) noexcept
{
    float bodyGain = c.bodyGain, clickGain = c.clickGain, sampleGain = c.sampleGain, subGain = c.subGain;
    if constexpr (Ramped)
    {
        bodyGain = c.bodyGains[i];
        clickGain = c.clickGains[i];
        sampleGain = c.sampleGains[i];
        subGain = c.subGains[i];
    }
    const float layers = layerSum (k.body[j] * k.envelope[j] * bodyGain, click * clickGain, k.sampled[j] * sampleGain);
    addVoiceSample (c, k.gain[j], layers, k.sub[j] * subGain, kickOut[i], subOut[i]);
}

// One live voice, specialised for its body wave and click type so neither choice is a branch
// inside the loop, and for layer levels that ramp in this call: chunk by chunk, its steady
// layers pass by pass, the click over the chunk, then the sum per sample (a loop in lanes where
// the click is silent all through the chunk: clickLayer gives 0 there and moves nothing).
template <int Wave, int Click, bool Ramped>
void renderVoiceSamples (VoiceState& v, const VoiceConstants& c, float* kickOut, float* subOut, int numSamples)
{
    Chunk k;
    for (int from = 0; from < numSamples; from += chunkLength)
    {
        runClock (v, c, k, std::min (chunkLength, numSamples - from));
        steadyLayers<Wave> (v, c, k);
        float click[chunkLength];
        if (clickLayers<Click> (v, c, k.t, click, k.length))
            for (int j = 0; j < k.length; ++j)
                addChunkSample<Ramped> (c, k, j, from + j, click[j], kickOut, subOut);
        else
            for (int j = 0; j < k.length; ++j)
                addChunkSample<Ramped> (c, k, j, from + j, 0.0f, kickOut, subOut);
        if (k.ended)
        {
            v.active = false;
            return;
        }
    }
}

// Adds g * the stored sums of [from, to) to the outputs, as addVoiceSample adds each sample: in
// lanes, the same two operations per sample.
inline void addStoredSums (const VoiceConstants& c, float g, const float* layers, const float* sub, float* kickOut,
                           float* subOut, int from, int to) noexcept
{
    using lanes::Floats8;
    int i = from;
    if (c.driveSub)
    {
        for (; i + 8 <= to; i += 8)
            lanes::storeLanes (kickOut + i, lanes::loadLanes<Floats8> (kickOut + i)
                                                + g * (lanes::loadLanes<Floats8> (layers + i) + lanes::loadLanes<Floats8> (sub + i)));
    }
    else
    {
        for (; i + 8 <= to; i += 8)
        {
            lanes::storeLanes (kickOut + i, lanes::loadLanes<Floats8> (kickOut + i) + g * lanes::loadLanes<Floats8> (layers + i));
            lanes::storeLanes (subOut + i, lanes::loadLanes<Floats8> (subOut + i) + g * lanes::loadLanes<Floats8> (sub + i));
        }
    }
    for (; i < to; ++i)
        addVoiceSample (c, g, layers[i], sub[i], kickOut[i], subOut[i]);
}

// The stored sums of [i, n) past the click window (the call's samples, from the table's
// position from): the voice's gain, fade and end as advanceVoice moves them, its clock the
// table's. Returns the samples played up to the voice's end, or n.
int playStoredSums (VoiceState& v, const VoiceConstants& c, const VoiceTable& table, int from, int i, int n,
                    float* kickOut, float* subOut) noexcept
{
    const float* layers = table.layers.data() + from;
    const float* sub = table.sub.data() + from;
    const float fadeStep = v.fadeStep;
    if (fadeStep > 0.0f)
    {
        // Stolen: the fade runs down sample by sample and may end the voice first.
        float fade = v.fadeGain;
        for (; i < n; ++i)
        {
            addVoiceSample (c, v.velocityGain * fade, layers[i], sub[i], kickOut[i], subOut[i]);
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                v.fadeGain = fade;
                v.rendered = from + i + 1;
                v.time = table.time[(size_t) (from + i)];   // the clock stops before this step
                v.active = false;
                return i + 1;
            }
        }
        v.fadeGain = fade;
    }
    else
    {
        addStoredSums (c, v.velocityGain * v.fadeGain, layers, sub, kickOut, subOut, i, n);
    }

    // The table's voice ends on its last sample, as the live one does on the same clock.
    v.rendered = from + n;
    v.time = table.time[(size_t) v.rendered];
    if (v.rendered == table.length)
        v.active = false;
    return n;
}

// The same samples played from the voice's table: velocity, steal fade and clock as live, the
// click live inside its window (between the stored body and sample terms, as layerSum adds
// them), the stored sums after it. Returns the samples played: fewer than numSamples only when
// the voice ended, or ran past the table's end (then it goes on live).
template <int Click>
int playTableSamples (VoiceState& v, const VoiceConstants& c, const VoiceTable& table, float* kickOut, float* subOut,
                      int numSamples)
{
    const int from = v.rendered;
    const int n = std::min (numSamples, table.length - from);
    const int window = std::clamp (table.windowEnd - from, 0, n);
    const float* layers = table.layers.data() + from;   // from < length: inside both
    const float* sub = table.sub.data() + from;

    int i = 0;
    while (i < window)
    {
        // The click over a chunk at a time, at the times the table's clock gives.
        const int length = std::min (chunkLength, window - i);
        float t[chunkLength], click[chunkLength];
        for (int j = 0; j < length; ++j)
            t[j] = (float) table.time[(size_t) (from + i + j)];
        clickLayers<Click> (v, c, t, click, length);
        for (int j = 0; j < length; ++j, ++i)
        {
            const float sampled = table.sampled[(size_t) (from + i)];
            addVoiceSample (c, v.velocityGain * v.fadeGain, layerSum (layers[i], click[j] * c.clickGain, sampled),
                            sub[i], kickOut[i], subOut[i]);
            if (! advanceVoice (v, c))
            {
                v.active = false;
                return i + 1;
            }
        }
    }
    if (i < n)
    {
        const int played = playStoredSums (v, c, table, from, i, n, kickOut, subOut);
        if (! v.active)
            return played;
    }

    // The state the live voice would have here, for whoever renders it next.
    v.bodyPhase = table.bodyPhase[(size_t) v.rendered];
    if (! table.samplePosition.empty())
        v.samplePosition = table.samplePosition[(size_t) v.rendered];
    return n;
}

// Renders on a local copy of the voice, so its fields stay in registers across the output
// stores, and writes it back once: from the table while it holds the voice, then live.
template <int Wave, int Click, bool Ramped>
void renderVoiceCopy (VoiceState& voice, const VoiceConstants& c, const VoiceTable* table, float* kickOut,
                      float* subOut, int numSamples)
{
    VoiceState v = voice;
    int done = 0;
    if (table != nullptr)
        done = playTableSamples<Click> (v, c, *table, kickOut, subOut, numSamples);
    if (v.active && done < numSamples)
        renderVoiceSamples<Wave, Click, Ramped> (v, c, kickOut + done, subOut + done, numSamples - done);
    voice = v;
}

template <int Wave, bool Ramped>
void renderVoiceForWave (const VoiceConstants& c, VoiceState& v, const VoiceTable* table, float* kickOut,
                         float* subOut, int n)
{
    switch (c.click)
    {
        case beater: renderVoiceCopy<Wave, beater, Ramped> (v, c, table, kickOut, subOut, n); break;
        case tick:   renderVoiceCopy<Wave, tick, Ramped>   (v, c, table, kickOut, subOut, n); break;
        case noise:  renderVoiceCopy<Wave, noise, Ramped>  (v, c, table, kickOut, subOut, n); break;
        case wood:   renderVoiceCopy<Wave, wood, Ramped>   (v, c, table, kickOut, subOut, n); break;
        case metal:  renderVoiceCopy<Wave, metal, Ramped>  (v, c, table, kickOut, subOut, n); break;
        default:     renderVoiceCopy<Wave, snap, Ramped>   (v, c, table, kickOut, subOut, n); break;
    }
}

template <bool Ramped>
void renderVoiceOfShape (int wave, const VoiceConstants& c, VoiceState& v, const VoiceTable* table, float* kickOut,
                         float* subOut, int n)
{
    switch (wave)
    {
        case 1:  renderVoiceForWave<1, Ramped> (c, v, table, kickOut, subOut, n); break;
        case 2:  renderVoiceForWave<2, Ramped> (c, v, table, kickOut, subOut, n); break;
        case 3:  renderVoiceForWave<3, Ramped> (c, v, table, kickOut, subOut, n); break;
        case 4:  renderVoiceForWave<4, Ramped> (c, v, table, kickOut, subOut, n); break;
        default: renderVoiceForWave<0, Ramped> (c, v, table, kickOut, subOut, n); break;
    }
}

} // namespace

void KickVoices::renderVoice (Voice& v, const Settings& s, const LevelRamps& ramps, const SampleData* layer,
                              const VoiceTable* table, float* kickOut, float* subOut, int blockOffset, int numSamples)
{
    const auto c = voiceConstants (s, sampleRate, layer, &ramps, blockOffset, numSamples, clickFilters);

    // The table holds this voice only if it has followed the table's settings from its start.
    const bool fromTable = table != nullptr && ! c.ramped && v.steady && v.glideTime == 0.0f
                           && v.frequency == table->key.voiceFrequency() && v.rendered < table->length;
    const VoiceTable* use = fromTable ? table : nullptr;
    v.fromTable = fromTable;
    isa::dispatch ([&]
    {
        if (c.ramped)
            renderVoiceOfShape<true> (s.body_wave, c, v, use, kickOut, subOut, numSamples);
        else
            renderVoiceOfShape<false> (s.body_wave, c, v, use, kickOut, subOut, numSamples);
    });
}

} // namespace tw
