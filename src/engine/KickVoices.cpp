#include "engine/KickVoices.h"

#include "engine/EngineConstants.h"
#include "engine/Tuning.h"
#include "engine/Xorshift.h"

#include <algorithm>
#include <cmath>

namespace tw
{
namespace
{

constexpr float twoPiF = 6.2831853071795864769f;
constexpr float eToMinus6 = 0.0024787521766663585f;   // e^-6

// The shaped decay of the body and sub envelopes: curve 0 is a straight line from 1 to 0,
// curve 1 an exponential normalised to reach 0 at x = 1, which drops quickly and hangs on.
float decayShape (float x, float curve)
{
    const float lin = 1.0f - x;
    const float n = (std::exp (-6.0f * x) - eToMinus6) / (1.0f - eToMinus6);
    return lin + (n - lin) * curve;
}

// Envelope of a decay segment running from x = 0 to x = 1.
inline float decaySegment (float x, float curve)
{
    if (x >= 1.0f) return 0.0f;
    if (x <= 0.0f) return 1.0f;
    return decayShape (x, curve);
}

inline float nextNoise (std::uint32_t& state)
{
    state = xorshift32 (state);
    return (float) state * 4.656612873077392578125e-10f - 1.0f;   // x * 2^-31 - 1
}

enum ClickType { beater, tick, noise, wood, metal, snap };

} // namespace

// Everything renderVoice needs that depends only on the Settings, the sample rate and the
// sample layer: computed once per call, outside the sample loop.
struct KickVoices::VoiceConstants
{
    float secondsPerSample, sampleRateF;
    double secondsPerSampleD;       // the same in double, for the voice's clock and phase
    // The envelopes' times in seconds: the body's attack, hold and decay; the sub's decay and
    // fade-in; the click's decay and the window it sounds in; the sample layer's decay; the pitch
    // drop's time.
    float attack, hold, decay, subDecay, subFade, clickDecay, clickWindow, sampleDecay, pitchTime;
    double endTime;                 // the longest layer's length + 0.01 s
    float pitchBend, pitchSemis, maxFrequency, decayCurve;
    float pitchSettled;             // from here on the pitch ratio rounds to exactly 1
    float bodyGain, clickGain, sampleGain, subGain;
    // While levels ramp: their values from the voice's first sample of the call on.
    const float* bodyGains = nullptr;
    const float* clickGains = nullptr;
    const float* sampleGains = nullptr;
    const float* subGains = nullptr;
    bool driveSub;
    float tone, metalSteps[6];
    SvfCoefficients f0, f1, fw;
    const float* sampleFrames = nullptr;   // null: no sample term
    int sampleLength = 0;
    double sampleStep = 1.0;            // sample frames per output sample, pitch included
};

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
    return { v.active, v.time, v.frequency, v.glideFrom, v.glideTime, v.fadeGain, v.fadeStep };
}

void KickVoices::process (const Settings& s, const LevelRamps& ramps, const SampleData* layer,
                          const KickTrigger* triggers, int numTriggers, int offsetBase, float* kick, float* sub,
                          int numSamples) noexcept
{
    auto& st = state;
    std::fill (kick, kick + numSamples, 0.0f);
    std::fill (sub, sub + numSamples, 0.0f);

    const auto renderVoices = [&] (int from, int to)
    {
        if (to <= from)
            return;
        for (auto& v : st.voices)
            if (v.active)
                renderVoice (v, s, ramps, layer, kick + from, sub + from, from, to - from);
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

    v = Voice {};
    v.active = true;
    v.bodyPhase = s.phase / 360.0;

    const float vel = std::clamp (velocity, 0.0f, 1.0f);
    v.velocityGain = (1.0f - s.vel_sens) + s.vel_sens * vel;

    const float f = triggerFrequency (s, note);
    v.frequency = v.glideFrom = f;
    if (anyRinging && s.glide > 0.0f)
    {
        v.glideFrom = st.lastFrequency;
        v.glideTime = s.glide / 1000.0f;
    }
    st.lastFrequency = f;

    v.noiseState = ((std::uint32_t) offset * 0x9E3779B1u) ^ (std::uint32_t) (int) (vel * 1000.0f) ^ 0x9E3779B9u;

    if (layer != nullptr)
        v.samplePosition = s.smp_start * layer->buffer.getNumSamples();
}

namespace
{

// The per-sample loop of one voice, specialised for its body wave and click type so neither
// choice is a branch inside the loop, and for layer levels that ramp in this call.
// V is KickVoices::Voice, C KickVoices::VoiceConstants.
template <int Wave, int Click, bool Ramped, typename V, typename C>
void renderVoiceSamples (V& v, const C& c, float* kickOut, float* subOut, int numSamples);

// Renders on a local copy of the voice, so its fields stay in registers across the output
// stores, and writes it back once.
template <int Wave, int Click, bool Ramped, typename V, typename C>
void renderVoiceCopy (V& voice, const C& c, float* kickOut, float* subOut, int numSamples)
{
    V v = voice;
    renderVoiceSamples<Wave, Click, Ramped> (v, c, kickOut, subOut, numSamples);
    voice = v;
}

// The body's frequency at voice time t: the glide from the previous kick's pitch, then the
// pitch drop, capped below the Nyquist frequency.
template <typename V, typename C>
inline float bodyFrequency (const V& v, const C& c, float t) noexcept
{
    float base = v.frequency;
    if (v.glideTime > 0.0f && t < v.glideTime)
    {
        const float u = std::clamp (t / v.glideTime, 0.0f, 1.0f);
        base = v.glideFrom * std::pow (v.frequency / v.glideFrom, (3.0f - 2.0f * u) * u * u);
    }

    float ratio = 1.0f;
    if (t < c.pitchSettled)
    {
        const float px = t / c.pitchTime;
        const float e = std::exp (-sound::fortyDecibelDecay * px);
        const float lin = std::max (1.0f - px, 0.0f);
        const float env = e + (lin * lin - e) * c.pitchBend;
        ratio = std::exp2 (env * c.pitchSemis);
    }
    return std::min (ratio * base, c.maxFrequency);
}

// The body wave from its phase (in radians) and the sine s of it.
template <int Wave>
inline float bodyWave (float phase, float s) noexcept
{
    if constexpr (Wave == 1)      return s + 0.25f * (s * s - 0.5f);
    else if constexpr (Wave == 2) return std::asin (std::clamp (s, -1.0f, 1.0f)) * 0.63661977236758134f;
    else if constexpr (Wave == 3) return std::tanh (2.5f * s) * (1.0f / 0.98661429815143f);
    else if constexpr (Wave == 4) return std::sin (phase + 0.35f * s);
    else                          return s;
}

// Attack, hold and shaped decay of the body.
template <typename C>
inline float bodyEnvelope (const C& c, float t) noexcept
{
    if (t < c.attack)
        return t / c.attack;
    if (t < c.attack + c.hold)
        return 1.0f;
    return decaySegment ((t - c.attack - c.hold) / c.decay, c.decayCurve);
}

// The sub: the body's sine, faded in over the sub fade and decaying on its own curve.
template <typename C>
inline float subLayer (const C& c, float t, float s) noexcept
{
    float q = 1.0f;
    if (c.subFade > 0.0f)
    {
        const float u = std::clamp (t / c.subFade, 0.0f, 1.0f);
        q = (3.0f - 2.0f * u) * u * u;
    }
    return s * q * decaySegment (t / c.subDecay, 0.7f);
}

// The click of its type, with its own decay; silent past its window.
template <int Click, typename V, typename C>
inline float clickLayer (V& v, const C& c, float t) noexcept
{
    if (! (t < c.clickWindow && c.clickGain > 0.0f))
        return 0.0f;

    const float g = std::exp (-sound::fortyDecibelDecay * t / c.clickDecay);
    const float k = v.impulse;
    v.impulse = 0.0f;
    float m;
    if constexpr (Click == beater)
    {
        float bp = v.beaterPhase + (3.0f * std::exp (-t / 0.0015f) + 1.0f) * c.tone * c.secondsPerSample;
        v.beaterPhase = bp - std::floor (bp);
        m = std::sin (twoPiF * v.beaterPhase) + std::exp (-t / 0.001f) * 0.3f * nextNoise (v.noiseState);
    }
    else if constexpr (Click == tick)
    {
        m = 4.0f * svfTick (c.f1, v.filterState[0], v.filterState[1], k).band;
    }
    else if constexpr (Click == noise)
    {
        m = 1.6f * svfTick (c.f1, v.filterState[0], v.filterState[1], nextNoise (v.noiseState)).band;
    }
    else if constexpr (Click == wood)
    {
        const float b1 = svfTick (c.f1, v.filterState[0], v.filterState[1], k).band;
        const float b2 = svfTick (c.fw, v.filterState[2], v.filterState[3], k).band;
        m = 9.0f * (b1 + 0.6f * b2);
    }
    else if constexpr (Click == metal)
    {
        float sum = 0.0f;
        for (int j = 0; j < 6; ++j)
        {
            sum += v.metalPhase[j] < 0.5f ? 1.0f : -1.0f;
            const float p = v.metalPhase[j] + c.metalSteps[j];
            v.metalPhase[j] = p - std::floor (p);
        }
        m = 1.4f * svfTick (c.f0, v.filterState[0], v.filterState[1], sum / 6.0f).high;
    }
    else
    {
        const float hiss = svfTick (c.f0, v.filterState[0], v.filterState[1], nextNoise (v.noiseState)).high;
        const float ring = svfTick (c.f1, v.filterState[2], v.filterState[3], k).band;
        m = hiss * std::exp (-sound::fortyDecibelDecay * t / (0.6f * c.clickDecay)) + 3.0f * ring;
    }
    return g * m;
}

// The sample layer, read with linear interpolation, held to its end and faded over the last
// 15 % of its decay.
template <typename V, typename C>
inline float sampleLayer (V& v, const C& c, float t) noexcept
{
    if (c.sampleFrames == nullptr)
        return 0.0f;
    const int j = (int) v.samplePosition;
    if (j >= c.sampleLength - 1)
        return 0.0f;
    const float frac = (float) (v.samplePosition - j);
    const float y = c.sampleFrames[j] + (c.sampleFrames[j + 1] - c.sampleFrames[j]) * frac;
    const float x = t / c.sampleDecay;
    const float gain = x < 0.85f ? 1.0f : (x < 1.0f ? (1.0f - x) / 0.15f : 0.0f);
    v.samplePosition += c.sampleStep;
    return y * gain;
}

// Moves the voice on by one sample: the steal fade, then its time. False once it has ended.
template <typename V, typename C>
inline bool advanceVoice (V& v, const C& c) noexcept
{
    if (v.fadeStep > 0.0f)
    {
        v.fadeGain -= v.fadeStep;
        if (v.fadeGain <= 0.0f)
            return false;
    }
    v.time += c.secondsPerSampleD;
    return ! (v.time > c.endTime);
}

template <int Wave, int Click, bool Ramped, typename V, typename C>
void renderVoiceSamples (V& v, const C& c, float* kickOut, float* subOut, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float t = (float) v.time;

        v.bodyPhase += (double) bodyFrequency (v, c, t) * c.secondsPerSampleD;
        v.bodyPhase -= std::floor (v.bodyPhase);
        const float phase = twoPiF * (float) v.bodyPhase;
        const float s = std::sin (phase);

        const float body = bodyWave<Wave> (phase, s);
        const float envelope = bodyEnvelope (c, t);
        const float sub = subLayer (c, t, s);
        const float click = clickLayer<Click> (v, c, t);
        const float sampled = sampleLayer (v, c, t);

        float bodyGain = c.bodyGain, clickGain = c.clickGain, sampleGain = c.sampleGain, subGain = c.subGain;
        if constexpr (Ramped)
        {
            bodyGain = c.bodyGains[i];
            clickGain = c.clickGains[i];
            sampleGain = c.sampleGains[i];
            subGain = c.subGains[i];
        }
        const float voiceGain = v.velocityGain * v.fadeGain;
        const float layers = body * envelope * bodyGain + click * clickGain + sampled * sampleGain;
        const float subPart = sub * subGain;
        if (c.driveSub)
        {
            kickOut[i] += voiceGain * (layers + subPart);
        }
        else
        {
            kickOut[i] += voiceGain * layers;
            subOut[i] += voiceGain * subPart;
        }

        if (! advanceVoice (v, c))
        {
            v.active = false;
            return;
        }
    }
}

template <int Wave, bool Ramped, typename V, typename C>
void renderVoiceForWave (int click, V& v, const C& c, float* kickOut, float* subOut, int n)
{
    switch (click)
    {
        case beater: renderVoiceCopy<Wave, beater, Ramped> (v, c, kickOut, subOut, n); break;
        case tick:   renderVoiceCopy<Wave, tick, Ramped>   (v, c, kickOut, subOut, n); break;
        case noise:  renderVoiceCopy<Wave, noise, Ramped>  (v, c, kickOut, subOut, n); break;
        case wood:   renderVoiceCopy<Wave, wood, Ramped>   (v, c, kickOut, subOut, n); break;
        case metal:  renderVoiceCopy<Wave, metal, Ramped>  (v, c, kickOut, subOut, n); break;
        default:     renderVoiceCopy<Wave, snap, Ramped>   (v, c, kickOut, subOut, n); break;
    }
}

template <bool Ramped, typename V, typename C>
void renderVoiceOfShape (int wave, int click, V& v, const C& c, float* kickOut, float* subOut, int n)
{
    switch (wave)
    {
        case 1:  renderVoiceForWave<1, Ramped> (click, v, c, kickOut, subOut, n); break;
        case 2:  renderVoiceForWave<2, Ramped> (click, v, c, kickOut, subOut, n); break;
        case 3:  renderVoiceForWave<3, Ramped> (click, v, c, kickOut, subOut, n); break;
        case 4:  renderVoiceForWave<4, Ramped> (click, v, c, kickOut, subOut, n); break;
        default: renderVoiceForWave<0, Ramped> (click, v, c, kickOut, subOut, n); break;
    }
}

} // namespace

void KickVoices::renderVoice (Voice& v, const Settings& s, const LevelRamps& ramps, const SampleData* layer, float* kickOut,
                              float* subOut, int blockOffset, int numSamples)
{
    VoiceConstants c;
    c.secondsPerSampleD = 1.0 / sampleRate;
    c.secondsPerSample = (float) c.secondsPerSampleD;
    c.sampleRateF = (float) sampleRate;
    c.attack = s.attack / 1000.0f;
    c.hold = s.hold / 1000.0f;
    c.decay = std::max (s.decay / 1000.0f, 0.01f);
    c.subDecay = std::max (s.sub_decay / 1000.0f, 0.01f);
    c.subFade = s.sub_fade / 1000.0f;
    c.clickDecay = std::max (s.click_decay / 1000.0f, 0.001f);
    c.clickWindow = 1.5f * c.clickDecay + 0.003f;
    c.sampleDecay = std::max (s.smp_decay / 1000.0f, 0.001f);
    c.pitchTime = std::max (s.pitch_time / 1000.0f, 0.001f);
    // Past 5 pitch times the envelope is at most e^-23, times the largest pitch amount (60
    // semitones, 5 octaves): 5e-10 octaves, whose exp2 rounds to exactly 1.0f. Skipping the two
    // calls there changes no sample.
    c.pitchSettled = 5.0f * c.pitchTime;
    c.pitchBend = s.pitch_bend;
    c.pitchSemis = s.pitch_amt / 12.0f;
    c.maxFrequency = sound::maxFrequencyRatioF * c.sampleRateF;
    c.decayCurve = s.decay_curve;
    c.bodyGain = s.body_level * sound::bodyGain;
    c.clickGain = s.click_level * sound::clickGain;
    c.sampleGain = s.smp_level * sound::sampleGain;
    c.subGain = s.sub_level * sound::subGain;
    const bool ramped = ramps.voiceLevelsRamp();
    bool sampleHeard = s.smp_level > 0.0f;
    if (ramped)
    {
        c.bodyGains = ramps.values (LevelRamps::bodyRamp) + blockOffset;
        c.clickGains = ramps.values (LevelRamps::clickRamp) + blockOffset;
        c.sampleGains = ramps.values (LevelRamps::sampleRamp) + blockOffset;
        c.subGains = ramps.values (LevelRamps::subRamp) + blockOffset;
        // A layer fading to silence is still computed while it fades (a block's ramp runs
        // one way, so its loudest value is at one end).
        const int last = blockOffset + std::max (numSamples - 1, 0);
        c.clickGain = std::max (ramps.values (LevelRamps::clickRamp)[blockOffset], ramps.values (LevelRamps::clickRamp)[last]);
        sampleHeard = std::max (ramps.values (LevelRamps::sampleRamp)[blockOffset], ramps.values (LevelRamps::sampleRamp)[last]) > 0.0f;
    }
    c.driveSub = s.drive_sub;

    double length = std::max ({ (double) c.clickWindow, (double) c.attack + c.hold + c.decay, (double) c.subFade + c.subDecay });

    if (layer != nullptr && layer->buffer.getNumChannels() > 0 && layer->sampleRate > 0.0)
    {
        c.sampleStep = std::exp2 (s.smp_pitch / 12.0) * layer->sampleRate / sampleRate;
        if (sampleHeard)
        {
            c.sampleFrames = layer->buffer.getReadPointer (0);
            c.sampleLength = layer->buffer.getNumSamples();
            length = std::max (length, std::min (c.sampleLength / layer->sampleRate, (double) c.sampleDecay));
        }
    }
    c.endTime = length + 0.01;

    c.tone = s.click_tone;
    // Indices outside the table play as Snap.
    const int click = s.click_type >= beater && s.click_type < snap ? s.click_type : (int) snap;
    static constexpr float metalRatios[6] { 1.0f, 1.342f, 1.2312f, 1.6532f, 1.9523f, 2.1523f };
    for (int j = 0; j < 6; ++j)
        c.metalSteps[j] = 0.3f * c.tone * metalRatios[j] * c.secondsPerSample;
    const float r = click == tick ? 0.75f : (click == wood ? 0.985f : 0.25f);
    c.f0 = clickFilters[0].get (click == snap ? 0.6 * c.tone : (double) c.tone, sound::gentleDamping, sampleRate);
    c.f1 = clickFilters[1].get (c.tone, 2.0f - 1.98f * r, sampleRate);
    c.fw = clickFilters[2].get (1.47 * c.tone, 0.0596f, sampleRate);

    if (ramped)
        renderVoiceOfShape<true> (s.body_wave, click, v, c, kickOut, subOut, numSamples);
    else
        renderVoiceOfShape<false> (s.body_wave, click, v, c, kickOut, subOut, numSamples);
}

} // namespace tw
