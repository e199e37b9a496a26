#include "engine/OutputChain.h"

#include "engine/BiquadWavefront.h"
#include "engine/CpuDispatch.h"
#include "engine/DriveCurves.h"
#include "engine/EngineConstants.h"
#include "engine/SoftClipper.h"
#include "engine/ToneAndPunch.h"


#include <algorithm>
#include <cmath>

namespace tw
{
OutputChain::OutputChain() = default;
OutputChain::~OutputChain() = default;

void OutputChain::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;
    glideSamples = LevelRamps::rampLength (sampleRate);
    dryBuffer.setSize (1, maxBlockSize);
    oversampler.prepare (maxBlockSize);
    dryOversampler.prepare (maxBlockSize);
    prepared = true;
    dryHistory.assign ((size_t) dryHistoryLength, 0.0f);
    dryPrimeScratch.assign ((size_t) dryHistoryLength, 0.0f);
    // A follower's coefficient c as the step 1 - c it takes towards its input.
    const auto step = [this] (double seconds) { return 1.0f - (float) std::exp (-1.0 / (seconds * sampleRate)); };
    punchCoefficients = { step (0.0005), step (0.02), step (0.015), step (0.15),
                          (float) (1.0 - std::exp (-1.0 / (0.001 * sampleRate))) };
    reset();
}

void OutputChain::reset() noexcept
{
    state = State {};
    oversampler.reset();
    dryOversampler.reset();
}

double OutputChain::latencyInSamples() const
{
    return prepared ? oversampler.latencyInSamples() : 0.0;
}

void OutputChain::process (const Settings& s, LevelRamps& ramps, float* kick, const float* sub, int numSamples)
{
    // The undriven kick, for the drive mix.
    std::copy (kick, kick + numSamples, dryBuffer.getWritePointer (0));
    applyDrive (s, ramps, kick, numSamples);
    updateFilters (s);
    // A glide designs the EQ's sections afresh between its samples: then the EQ runs on its own.
    const bool gliding = state.filterRampLeft > 0;
    applyToneToEq (s, ramps, kick, sub, numSamples, ! gliding);
    if (gliding)
        glideEq (kick, numSamples);
}

bool OutputChain::isIdle (const Settings& s) const noexcept
{
    const auto& st = state;
    // A filter gliding to new settings has states to carry; the gains alone do not matter.
    if (st.filterRampLeft > 0)
        return false;
    const auto quiet = [] (std::initializer_list<float> values)
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::abs (v) < quietLevel; });
    };
    if (! quiet ({ st.toneState[0], st.toneState[1], st.dcX1, st.dcY1 }))
        return false;
    for (const auto* b : { &st.lowCut1, &st.lowCut2, &st.lowShelf, &st.midPeak, &st.highShelf })
        if (! quiet ({ b->s1, b->s2 }))
            return false;
    // The punch gain shapes the next kick's onset. Once its followers have died away so far that
    // its target rounds to exactly 1 (their difference is scaled by up to 1000) and its step
    // towards it rounds to nothing, it stays where it is, computed or not.
    return s.punch == 0.0f
        || (std::max (st.punchEnv[0], st.punchEnv[1]) < 1.0e-11f
            && st.punchGain + (1.0f - st.punchGain) * punchCoefficients.smoothing == st.punchGain);
}

void OutputChain::settle (const Settings& s) noexcept
{
    auto& st = state;
    oversampler.reset();
    dryOversampler.reset();
    st.dryHistoryFill = 0;   // as good as zeros: what it held has died away in the reset filters
    st.toneState[0] = st.toneState[1] = 0.0f;
    st.dcX1 = st.dcY1 = 0.0f;
    for (auto* b : { &st.lowCut1, &st.lowCut2, &st.lowShelf, &st.midPeak, &st.highShelf })
        b->resetState();
    if (s.punch != 0.0f)
    {
        st.punchEnv[0] = st.punchEnv[1] = 0.0f;
        st.punchGain = 1.0f;
    }
}

void OutputChain::applyDrive (const Settings& s, const LevelRamps& ramps, float* kick, int numSamples)
{
    // The dry copy for a partial drive mix runs through the same up and down filters, only
    // without the curve, so both arrive with the same (fractional, frequency-dependent) delay:
    // a blend of the two then has no comb-filter notches. At a full mix it is not heard (its
    // weight is 0) and is not computed; when it is heard again its filters first run over the
    // last undriven samples, so they pick up where they would have been.
    auto& st = state;
    float* dry = dryBuffer.getWritePointer (0);
    const bool dryHeard = ramps.ramping (LevelRamps::mixRamp) || ramps.target (LevelRamps::mixRamp) < 1.0f;
    if (dryHeard && ! st.dryAligned)
        primeDryPath();
    keepDryHistory (dry, numSamples);
    if (dryHeard)
        dryOversampler.upAndDown (dry, numSamples);
    st.dryAligned = dryHeard;

    isa::dispatch ([&] { oversampler.upShapeDown (kick, numSamples, [&] (float* x, int n) { shape (s, x, n); }); });
}

void OutputChain::shape (const Settings& s, float* x, int n) noexcept
{
    auto& st = state;

    // The shaped value fades in over the first eighth of the drive range.
    const float d = s.drive_amt;
    const float amount = std::min (1.0f, 8.0f * d);
    const float g = drive::inputGain (d);

    switch (s.drive_type)
    {
        case 0:  drive::applyCurve (drive::Soft { g }, x, n, amount); break;
        case 1:  drive::applyCurve (drive::Tape { g }, x, n, amount); break;
        case 2:  drive::applyCurve (drive::Tube { g, d }, x, n, amount); break;
        case 3:  drive::applyCurve (drive::HardClip { g }, x, n, amount); break;
        case 4:  drive::applyCurve (drive::Fold { g }, x, n, amount); break;
        case 5:  drive::applyCurve (drive::Crush { d, 48000.0 / sampleRate, st.crushHeld, st.crushCount }, x, n, amount); break;
        default: drive::applyCurve (drive::Rectify { g }, x, n, amount); break;
    }
}

void OutputChain::keepDryHistory (const float* dry, int numSamples) noexcept
{
    const int n = std::min (numSamples, dryHistoryLength);
    const float* from = dry + (numSamples - n);
    auto& st = state;
    const int first = std::min (n, dryHistoryLength - st.dryHistoryWrite);
    std::copy (from, from + first, dryHistory.begin() + st.dryHistoryWrite);
    std::copy (from + first, from + n, dryHistory.begin());
    st.dryHistoryWrite = (st.dryHistoryWrite + n) % dryHistoryLength;
    st.dryHistoryFill = std::min (st.dryHistoryFill + n, dryHistoryLength);
}

void OutputChain::primeDryPath()
{
    // The filters' memory (well under a hundred samples to below float resolution) is covered
    // many times over by the history.
    dryOversampler.reset();
    const int n = state.dryHistoryFill;
    int read = (state.dryHistoryWrite - n + dryHistoryLength) % dryHistoryLength;
    for (int i = 0; i < n; ++i)
    {
        dryPrimeScratch[(size_t) i] = dryHistory[(size_t) read];
        read = read + 1 == dryHistoryLength ? 0 : read + 1;
    }
    for (int start = 0; start < n; start += maxBlockSize)
        dryOversampler.upAndDown (dryPrimeScratch.data() + start, std::min (maxBlockSize, n - start));
}

OutputChain::FilterValues OutputChain::filterValuesOf (const Settings& s) noexcept
{
    return { s.low_cut, s.eq_low, s.eq_mid, s.eq_mid_freq, s.eq_high };
}

void OutputChain::designFilters (const FilterValues& v, bool onlyMoved) noexcept
{
    auto& st = state;
    // Two high-pass sections with Q 0.54 and 1.31 make a 24 dB/octave low cut close to a
    // fourth-order Butterworth.
    if (! onlyMoved || v.lowCut != st.filterNow.lowCut)
    {
        st.lowCut1.setHighPass (v.lowCut, 0.54, sampleRate);
        st.lowCut2.setHighPass (v.lowCut, 1.31, sampleRate);
    }
    if (! onlyMoved || v.eqLow != st.filterNow.eqLow)
        st.lowShelf.setLowShelf (90.0, v.eqLow, sampleRate);
    if (! onlyMoved || v.eqMid != st.filterNow.eqMid || v.eqMidFreq != st.filterNow.eqMidFreq)
        st.midPeak.setPeak (v.eqMidFreq, 1.2, v.eqMid, sampleRate);
    // At low host rates (8 kHz) the 5 kHz corner lies above the Nyquist frequency, where the
    // shelf's biquad turns unstable: keep the corner just below it.
    if (! onlyMoved || v.eqHigh != st.filterNow.eqHigh)
        st.highShelf.setHighShelf (std::min (5000.0, sound::maxFrequencyRatio * sampleRate), v.eqHigh, sampleRate);
    st.filterNow = v;
}

void OutputChain::updateFilters (const Settings& s)
{
    auto& st = state;
    const auto& f = st.filterSettings;
    if (! st.filtersDirty && f.low_cut == s.low_cut && f.eq_low == s.eq_low && f.eq_mid == s.eq_mid
        && f.eq_mid_freq == s.eq_mid_freq && f.eq_high == s.eq_high)
        return;

    if (st.filtersDirty)
    {
        designFilters (filterValuesOf (s), false);
        st.filterRampLeft = 0;
    }
    else
    {
        // From wherever the sections stand, also halfway through an earlier glide.
        st.filterFrom = st.filterNow;
        st.filterTo = filterValuesOf (s);
        st.filterRampLeft = glideSamples;
    }
    st.filterSettings = s;
    st.filtersDirty = false;
}

void OutputChain::applyToneToEq (const Settings& s, const LevelRamps& ramps, float* kick, const float* sub, int numSamples,
                                 bool withEq)
{
    auto& st = state;
    const float r = (float) (1.0 - 2.0 * juce::MathConstants<double>::pi * 12.0 / sampleRate);
    const ToneAndDc toneBefore { toneFilter.get (s.drive_tone, sound::gentleDamping, sampleRate), r,
                                 st.toneState[0], st.toneState[1], st.dcX1, st.dcY1 };
    const auto& pc = punchCoefficients;
    const PunchFollowers punchBefore { { pc.fastAttackStep, pc.slowAttackStep, 0.0f, 0.0f },
                                       { pc.fastReleaseStep, pc.slowReleaseStep, 0.0f, 0.0f },
                                       pc.smoothing, s.punch, { st.punchEnv[0], st.punchEnv[1], 0.0f, 0.0f }, st.punchGain };
    const float* dry = dryBuffer.getReadPointer (0);
    const float* mixes = ramps.ramping (LevelRamps::mixRamp) ? ramps.values (LevelRamps::mixRamp) : nullptr;
    const float mix = s.drive_mix;
    const bool punching = s.punch != 0.0f;
    Biquad* const eq[] { &st.lowCut1, &st.lowCut2, &st.lowShelf, &st.midPeak, &st.highShelf };
    ToneAndDc toneAfter = toneBefore;
    PunchFollowers punchAfter = punchBefore;

    isa::dispatch ([&]
    {
        // Copies made in here stay in registers across the kick stores.
        ToneAndDc toneDc = toneBefore;
        PunchFollowers punch = punchBefore;
        const auto pass = [&] (auto mixAt, auto punchOn)
        {
            constexpr bool punches = decltype (punchOn)::value;
            // Each sample goes through four steps, taken for different samples side by side so
            // that none waits on the one before: the tone and DC blocker; the mix, the sub and the
            // punch's followers; the gain they ask for; the punch's gain and the EQ. Each step runs
            // `lead` samples ahead of the next, the samples between them waiting in rings.
            constexpr int lead = 2, ring = 4 * lead;
            float toned[ring], mixed[ring], targets[ring];
            lanes::Floats4 levels[ring];
            const float* const dryIn = dry;
            const float* const subIn = sub;
            float* const samples = kick;
            const auto tone = [&] (int i) { toned[i % ring] = toneDc (samples[i]); };
            const auto follow = [&] (int i)
            {
                const float x = dryIn[i] + (toned[i % ring] - dryIn[i]) * mixAt (i) + subIn[i];
                mixed[i % ring] = x;
                if constexpr (punches)
                {
                    punch.follow (x);
                    levels[i % ring] = punch.levels;
                }
            };
            // In lanes (as scalars the compiler makes the clamps branches on the quotient): lane
            // 0 holds the gain.
            const auto aim = [&] (int i)
            {
                const lanes::Floats4 l = levels[i % ring];
                const lanes::Floats4 slowNow = __builtin_shufflevector (l, l, 1, 1, 1, 1);
                targets[i % ring] = PunchFollowers::target (l, slowNow, punch.punch)[0];
            };
            // The steps ahead of sample t's last one, for the samples there are (t may be below 0
            // while the first samples start).
            const auto stepsAhead = [&] (int t)
            {
                const auto within = [numSamples] (int i) { return (unsigned) i < (unsigned) numSamples; };
                if (within (t + 3 * lead))
                    tone (t + 3 * lead);
                if (within (t + 2 * lead))
                    follow (t + 2 * lead);
                if constexpr (punches)
                    if (within (t + lead))
                        aim (t + lead);
            };
            const auto stepAt = [&] (int t)
            {
                stepsAhead (t);
                if constexpr (punches)
                    return punch.applyGain (mixed[t % ring], targets[t % ring]);
                else
                    return mixed[t % ring];
            };

            for (int t = -3 * lead; t < 0; ++t)
                stepsAhead (t);
            if (withEq)
            {
                BiquadWavefront<5> sections (eq);
                sections.run (numSamples, stepAt, [kick] (int t, float y) { kick[t] = sound::outputGain * y; });
                sections.storeStates (eq);
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                    kick[i] = stepAt (i);
            }
        };
        const auto withMix = [&] (auto punchOn)
        {
            if (mixes != nullptr)
                pass ([mixes] (int i) { return mixes[i]; }, punchOn);
            else
                pass ([mix] (int) { return mix; }, punchOn);
        };
        punching ? withMix (std::true_type {}) : withMix (std::false_type {});
        toneAfter = toneDc;
        punchAfter = punch;
    });

    st.toneState[0] = toneAfter.ic1; st.toneState[1] = toneAfter.ic2; st.dcX1 = toneAfter.x1; st.dcY1 = toneAfter.y1;
    st.punchEnv[0] = punchAfter.fast(); st.punchEnv[1] = punchAfter.slow(); st.punchGain = punchAfter.gain;
}

void OutputChain::glideEq (float* kick, int numSamples)
{
    auto& st = state;
    // While the filter settings glide, the sections that move are designed afresh for every
    // sample at the values reached by then (gains straight in dB, frequencies in equal
    // ratios), and exactly at the settings once the glide ends. Every 4 samples still left a
    // step 7 times the tone's own from the 5 kHz shelf; a glide costs about 100 ns a sample.
    constexpr int designInterval = 1;
    for (int start = 0; start < numSamples && st.filterRampLeft > 0;)
    {
        const int length = std::min ({ designInterval, numSamples - start, st.filterRampLeft });
        st.filterRampLeft -= length;
        const float u = 1.0f - (float) st.filterRampLeft / (float) glideSamples;
        const auto along = [u] (float from, float to) { return from + (to - from) * u; };
        const auto ratio = [u] (float from, float to) { return from * std::pow (to / from, u); };
        designFilters (st.filterRampLeft == 0 ? st.filterTo
                                           : FilterValues { ratio (st.filterFrom.lowCut, st.filterTo.lowCut),
                                                            along (st.filterFrom.eqLow, st.filterTo.eqLow),
                                                            along (st.filterFrom.eqMid, st.filterTo.eqMid),
                                                            ratio (st.filterFrom.eqMidFreq, st.filterTo.eqMidFreq),
                                                            along (st.filterFrom.eqHigh, st.filterTo.eqHigh) },
                       true);
        runEq (kick + start, length);
        start += length;
        if (st.filterRampLeft == 0)
        {
            runEq (kick + start, numSamples - start);
            return;
        }
        if (start == numSamples)
            return;
    }
    runEq (kick, numSamples);
}

void OutputChain::runEq (float* kick, int numSamples) noexcept
{
    auto& st = state;
    Biquad* const eq[] { &st.lowCut1, &st.lowCut2, &st.lowShelf, &st.midPeak, &st.highShelf };
    isa::dispatch ([&]
    {
        BiquadWavefront<5> sections (eq);
        sections.run (numSamples, [kick] (int t) { return kick[t]; }, [kick] (int t, float y) { kick[t] = sound::outputGain * y; });
        sections.storeStates (eq);
    });
}

OutputChain::Meters OutputChain::writeOutput (const Settings& s, LevelRamps& ramps, const float* kick, const float* rumbleLeft,
                                              const float* rumbleRight, float* const* mainOut, float* const* rumbleOut,
                                              int numSamples)
{
    const float ceilingGain = ramps.target (LevelRamps::ceilingRamp);
    const float out = ramps.target (LevelRamps::outRamp);
    const bool gainsRamp = ramps.ramping (LevelRamps::ceilingRamp) || ramps.ramping (LevelRamps::outRamp);
    const float* ceilings = gainsRamp ? ramps.valuesOrFill (LevelRamps::ceilingRamp, numSamples) : nullptr;
    const float* outs = gainsRamp ? ramps.valuesOrFill (LevelRamps::outRamp, numSamples) : nullptr;
    const bool separate = s.rmb_output == 1 && rumbleOut != nullptr;
    const float* rl = rumbleLeft;
    const float* rr = rumbleRight;
    float* outL = mainOut[0];
    float* outR = mainOut[1];

    float peak = 0.0f, reduction = 0.0f;

    // The rumble's routing, the clipper and whether the gains ramp are chosen once for the block.
    const auto run = [&] (auto routeSeparately, auto clipping, auto ramped)
    {
        constexpr bool separately = decltype (routeSeparately)::value;
        constexpr bool clips = decltype (clipping)::value;
        constexpr bool moving = decltype (ramped)::value;
        const SoftClipper fixedClipper (ceilingGain);

        // One sample, the clipper at work.
        const auto sample = [&] (int i)
        {
            const SoftClipper clipper = moving ? SoftClipper (ceilings[i]) : fixedClipper;
            const float gain = moving ? outs[i] : out;
            float l = kick[i], r = kick[i];
            if constexpr (! separately)
            {
                l += rl[i];
                r += rr[i];
            }
            if constexpr (clips)
            {
                const float inL = std::abs (l), inR = std::abs (r);
                l = clipper (l);
                r = clipper (r);
                const float magL = std::abs (l), magR = std::abs (r);
                if (magL < inL || magR < inR)
                    reduction = std::max (reduction, clipReductionDb (std::max ({ magL, magR, 1.0e-6f }) / std::max ({ inL, inR, 1.0e-6f })));
            }
            l *= gain;
            r *= gain;
            outL[i] = l;
            outR[i] = r;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
            if constexpr (separately)
            {
                rumbleOut[0][i] = rl[i] * gain;
                rumbleOut[1][i] = rr[i] * gain;
            }
        };

        // Runs of 8 samples go through in lanes: the same operations on each sample, loaded and
        // stored as vectors, left before right (as above when both outputs are one channel). Their
        // peaks join the running one at the end: the largest of the same values in another order
        // (a NaN counts in none). A run holding a NaN goes sample by sample, where the order of
        // the meter's comparisons decides what it shows. The pointers are copied here: the
        // stores could otherwise alias them, and they would be read again for every run.
        using lanes::Floats8;
        constexpr int runLength = 8;
        const auto load = [] (const float* p) { return lanes::loadLanes<Floats8> (p); };
        const float* const kickIn = kick;
        const float* const rumbleInL = rl;
        const float* const rumbleInR = rr;
        const float* const ceilingValues = ceilings;
        const float* const gainValues = outs;
        float* const left = outL;
        float* const right = outR;
        float* const rumbleLeftOut = separately ? rumbleOut[0] : nullptr;
        float* const rumbleRightOut = separately ? rumbleOut[1] : nullptr;
        const int runsEnd = numSamples - numSamples % runLength;
        const Floats8 fixedCeiling = lanes::splat<Floats8> (ceilingGain), fixedGain = lanes::splat<Floats8> (out);
        Floats8 peaksL {}, peaksR {};
        ClipperInLanes meter;

        // The run at i after the clipper: the gain, the peaks and the stores.
        const auto finishRun = [&] (int i, Floats8 l, Floats8 r)
        {
            const Floats8 gain = moving ? load (gainValues + i) : fixedGain;
            l *= gain;
            r *= gain;
            peaksL = lanes::larger (peaksL, lanes::magnitude (l));
            peaksR = lanes::larger (peaksR, lanes::magnitude (r));
            lanes::storeLanes (left + i, l);
            lanes::storeLanes (right + i, r);
            if constexpr (separately)
            {
                lanes::storeLanes (rumbleLeftOut + i, load (rumbleInL + i) * gain);
                lanes::storeLanes (rumbleRightOut + i, load (rumbleInR + i) * gain);
            }
        };

        int i = 0;
        while (i < runsEnd)
        {
            // Runs within the knee, the common case, in a loop of their own: the clipper's many
            // values stay out of it, and its own stay in registers.
            Floats8 l {}, r {}, c {};
            for (; i < runsEnd; i += runLength)
            {
                l = r = load (kickIn + i);
                if constexpr (! separately)
                {
                    l += load (rumbleInL + i);
                    r += load (rumbleInR + i);
                }
                if constexpr (clips)
                {
                    c = moving ? load (ceilingValues + i) : fixedCeiling;
                    const Floats8 knee = 0.6f * c;   // as SoftClipper's
                    // NaN counts as beyond the knee: only such runs are looked at for one.
                    if (lanes::anyLane (~((lanes::magnitude (l) <= knee) & (lanes::magnitude (r) <= knee))))
                        break;
                }
                finishRun (i, l, r);
            }
            if constexpr (clips)
            {
                if (i == runsEnd)
                    break;
                // A run beyond the knee.
                if (lanes::anyLane ((l != l) | (r != r)))
                {
                    for (int j = 0; j < runLength; ++j)
                        sample (i + j);
                }
                else
                {
                    meter.clip (l, r, c);
                    finishRun (i, l, r);
                }
                i += runLength;
            }
        }
        for (; i < numSamples; ++i)
            sample (i);
        for (int j = 0; j < runLength; ++j)
            peak = std::max ({ peak, peaksL[j], peaksR[j] });
        reduction = meter.largestReduction (reduction);
    };

    using yes = std::true_type;
    using no = std::false_type;
    const auto withRouting = [&] (auto routeSeparately, auto ramped)
    {
        s.clip ? run (routeSeparately, yes {}, ramped) : run (routeSeparately, no {}, ramped);
    };
    isa::dispatch ([&]
    {
        if (gainsRamp)
            separate ? withRouting (yes {}, yes {}) : withRouting (no {}, yes {});
        else
            separate ? withRouting (yes {}, no {}) : withRouting (no {}, no {});
    });

    if (rumbleOut != nullptr && ! separate)
    {
        std::fill (rumbleOut[0], rumbleOut[0] + numSamples, 0.0f);
        std::fill (rumbleOut[1], rumbleOut[1] + numSamples, 0.0f);
    }

    return { peak, reduction };
}

} // namespace tw
