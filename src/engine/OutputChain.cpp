#include "engine/Decibels.h"
#include "engine/DriveCurves.h"
#include "engine/KickEngine.h"
#include "engine/SoftClipper.h"
#include "engine/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tw
{
void KickEngine::applyDrive (const Settings& s, int numSamples)
{
    // The dry copy for a partial drive mix runs through the same up and down filters, only
    // without the curve, so both arrive with the same (fractional, frequency-dependent) delay:
    // a blend of the two then has no comb-filter notches. At a full mix it is not heard (its
    // weight is 0) and is not computed; when it is heard again its filters first run over the
    // last undriven samples, so they pick up where they would have been.
    float* dry = rumbleBuffer.getWritePointer (2);
    const bool dryHeard = ramping (mixRamp) || rampTarget (mixRamp) < 1.0f;
    if (dryHeard && ! dryAligned)
        primeDryPath();
    keepDryHistory (dry, numSamples);
    if (dryHeard)
    {
        float* dryChannels[] { dry };
        juce::dsp::AudioBlock<float> dryBlock (dryChannels, 1, 0, (size_t) numSamples);
        dryOversampler->processSamplesUp (dryBlock);
        dryOversampler->processSamplesDown (dryBlock);
    }
    dryAligned = dryHeard;

    float* channels[] { kickBuffer.getWritePointer (0) };
    juce::dsp::AudioBlock<float> block (channels, 1, 0, (size_t) numSamples);
    auto up = oversampler->processSamplesUp (block);
    float* x = up.getChannelPointer (0);
    const int n = (int) up.getNumSamples();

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
        case 5:  drive::applyCurve (drive::Crush { d, 48000.0 / sampleRate, crushHeld, crushCount }, x, n, amount); break;
        default: drive::applyCurve (drive::Rectify { g }, x, n, amount); break;
    }

    oversampler->processSamplesDown (block);
}

void KickEngine::keepDryHistory (const float* dry, int numSamples) noexcept
{
    const int n = std::min (numSamples, dryHistoryLength);
    const float* from = dry + (numSamples - n);
    const int first = std::min (n, dryHistoryLength - dryHistoryWrite);
    std::copy (from, from + first, dryHistory.begin() + dryHistoryWrite);
    std::copy (from + first, from + n, dryHistory.begin());
    dryHistoryWrite = (dryHistoryWrite + n) % dryHistoryLength;
    dryHistoryFill = std::min (dryHistoryFill + n, dryHistoryLength);
}

void KickEngine::primeDryPath()
{
    // The filters' memory (well under a hundred samples to below float resolution) is covered
    // many times over by the history.
    dryOversampler->reset();
    const int n = dryHistoryFill;
    int read = (dryHistoryWrite - n + dryHistoryLength) % dryHistoryLength;
    for (int i = 0; i < n; ++i)
    {
        dryPrimeScratch[(size_t) i] = dryHistory[(size_t) read];
        read = read + 1 == dryHistoryLength ? 0 : read + 1;
    }
    for (int start = 0; start < n; start += maxBlockSize)
    {
        float* channels[] { dryPrimeScratch.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 1, 0, (size_t) std::min (maxBlockSize, n - start));
        dryOversampler->processSamplesUp (block);
        dryOversampler->processSamplesDown (block);
    }
}

void KickEngine::applyToneDcAndMix (const Settings& s, int numSamples)
{
    const auto tone = toneFilter.get (s.drive_tone, 1.802f, sampleRate);
    const float r = (float) (1.0 - 2.0 * juce::MathConstants<double>::pi * 12.0 / sampleRate);
    float* kick = kickBuffer.getWritePointer (0);
    const float* dry = rumbleBuffer.getReadPointer (2);

    float ic1 = toneState[0], ic2 = toneState[1], x1 = dcX1, y1 = dcY1;
    const auto run = [&] (auto mixAt)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = svfTick (tone, ic1, ic2, kick[i]).low;
            const float y = l - x1 + r * y1;
            x1 = l;
            y1 = y;
            kick[i] = dry[i] + (y - dry[i]) * mixAt (i);
        }
    };
    if (ramping (mixRamp))
        run ([mixes = rampValues (mixRamp)] (int i) { return mixes[i]; });
    else
        run ([mix = s.drive_mix] (int) { return mix; });
    toneState[0] = ic1; toneState[1] = ic2; dcX1 = x1; dcY1 = y1;
}

KickEngine::FilterValues KickEngine::filterValuesOf (const Settings& s) noexcept
{
    return { s.low_cut, s.eq_low, s.eq_mid, s.eq_mid_freq, s.eq_high };
}

void KickEngine::designFilters (const FilterValues& v, bool onlyMoved) noexcept
{
    // Two high-pass sections with Q 0.54 and 1.31 make a 24 dB/octave low cut close to a
    // fourth-order Butterworth.
    if (! onlyMoved || v.lowCut != filterNow.lowCut)
    {
        lowCut1.setHighPass (v.lowCut, 0.54, sampleRate);
        lowCut2.setHighPass (v.lowCut, 1.31, sampleRate);
    }
    if (! onlyMoved || v.eqLow != filterNow.eqLow)
        lowShelf.setLowShelf (90.0, v.eqLow, sampleRate);
    if (! onlyMoved || v.eqMid != filterNow.eqMid || v.eqMidFreq != filterNow.eqMidFreq)
        midPeak.setPeak (v.eqMidFreq, 1.2, v.eqMid, sampleRate);
    // At low host rates (8 kHz) the 5 kHz corner lies above the Nyquist frequency, where the
    // shelf's biquad turns unstable: keep the corner just below it.
    if (! onlyMoved || v.eqHigh != filterNow.eqHigh)
        highShelf.setHighShelf (std::min (5000.0, 0.45 * sampleRate), v.eqHigh, sampleRate);
    filterNow = v;
}

void KickEngine::updateFilters (const Settings& s)
{
    const auto& f = filterSettings;
    if (! filtersDirty && f.low_cut == s.low_cut && f.eq_low == s.eq_low && f.eq_mid == s.eq_mid
        && f.eq_mid_freq == s.eq_mid_freq && f.eq_high == s.eq_high)
        return;

    if (filtersDirty)
    {
        designFilters (filterValuesOf (s), false);
        filterRampLeft = 0;
    }
    else
    {
        // From wherever the sections stand, also halfway through an earlier glide.
        filterFrom = filterNow;
        filterTo = filterValuesOf (s);
        filterRampLeft = rampSamples;
    }
    filterSettings = s;
    filtersDirty = false;
}

void KickEngine::applyPunchAndEq (const Settings& s, int numSamples)
{
    float* kick = kickBuffer.getWritePointer (0);
    const float* sub = subBuffer.getReadPointer (0);

    if (s.punch != 0.0f)
    {
        const auto [fastAttack, fastRelease, slowAttack, slowRelease, smoothing] = punchCoefficients;
        const float punch = s.punch;

        float fast = punchEnv[0], slow = punchEnv[1], gain = punchGain;
        for (int i = 0; i < numSamples; ++i)
        {
            float x = kick[i] + sub[i];
            const float a = std::abs (x);
            fast += (a - fast) * (1.0f - (fast < a ? fastAttack : fastRelease));
            slow += (a - slow) * (1.0f - (slow < a ? slowAttack : slowRelease));
            const float diff = std::clamp ((fast - slow) / (slow + 0.001f), -1.0f, 1.0f);
            const float target = std::clamp (1.0f + punch * diff, 0.3f, 2.0f);
            gain += (target - gain) * smoothing;
            kick[i] = x * gain;
        }
        punchEnv[0] = fast; punchEnv[1] = slow; punchGain = gain;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            kick[i] += sub[i];
    }

    // While the filter settings glide, the sections that move are designed afresh for every
    // sample at the values reached by then (gains straight in dB, frequencies in equal
    // ratios), and exactly at the settings once the glide ends. Every 4 samples still left a
    // step 7 times the tone's own from the 5 kHz shelf; a glide costs about 100 ns a sample.
    constexpr int designInterval = 1;
    for (int start = 0; start < numSamples && filterRampLeft > 0;)
    {
        const int length = std::min ({ designInterval, numSamples - start, filterRampLeft });
        filterRampLeft -= length;
        const float u = 1.0f - (float) filterRampLeft / (float) rampSamples;
        const auto along = [u] (float from, float to) { return from + (to - from) * u; };
        const auto ratio = [u] (float from, float to) { return from * std::pow (to / from, u); };
        designFilters (filterRampLeft == 0 ? filterTo
                                           : FilterValues { ratio (filterFrom.lowCut, filterTo.lowCut),
                                                            along (filterFrom.eqLow, filterTo.eqLow),
                                                            along (filterFrom.eqMid, filterTo.eqMid),
                                                            ratio (filterFrom.eqMidFreq, filterTo.eqMidFreq),
                                                            along (filterFrom.eqHigh, filterTo.eqHigh) },
                       true);
        runEq (kick + start, length);
        start += length;
        if (filterRampLeft == 0)
        {
            runEq (kick + start, numSamples - start);
            return;
        }
        if (start == numSamples)
            return;
    }
    runEq (kick, numSamples);
}

void KickEngine::runEq (float* kick, int numSamples) noexcept
{
    // Local copies keep the section states in registers across the kick stores.
    Biquad b1 = lowCut1, b2 = lowCut2, b3 = lowShelf, b4 = midPeak, b5 = highShelf;
    for (int i = 0; i < numSamples; ++i)
        kick[i] = 0.6f * b5.process (b4.process (b3.process (b2.process (b1.process (kick[i])))));
    lowCut1 = b1; lowCut2 = b2; lowShelf = b3; midPeak = b4; highShelf = b5;
}

void KickEngine::writeOutput (const Settings& s, float* const* mainOut, float* const* rumbleOut, int numSamples)
{
    const float ceilingGain = rampTarget (ceilingRamp);
    const float out = rampTarget (outRamp);
    const bool gainsRamp = ramping (ceilingRamp) || ramping (outRamp);
    const float* ceilings = gainsRamp ? rampOrFill (ceilingRamp, numSamples) : nullptr;
    const float* outs = gainsRamp ? rampOrFill (outRamp, numSamples) : nullptr;
    const bool separate = s.rmb_output == 1 && rumbleOut != nullptr;
    const float* kick = kickBuffer.getReadPointer (0);
    const float* rl = rumbleBuffer.getReadPointer (0);
    const float* rr = rumbleBuffer.getReadPointer (1);
    float* outL = mainOut[0];
    float* outR = mainOut[1];

    float peak = 0.0f, reduction = 0.0f;

    // The rumble's routing, the clipper and whether the gains ramp are chosen once for the block.
    const auto run = [&] (auto routeSeparately, auto clipping, auto ramped)
    {
        const SoftClipper fixedClipper (ceilingGain);
        for (int i = 0; i < numSamples; ++i)
        {
            constexpr bool moving = decltype (ramped)::value;
            const SoftClipper clipper = moving ? SoftClipper (ceilings[i]) : fixedClipper;
            const float gain = moving ? outs[i] : out;
            float l = kick[i], r = kick[i];
            if constexpr (! decltype (routeSeparately)::value)
            {
                l += rl[i];
                r += rr[i];
            }
            if constexpr (decltype (clipping)::value)
            {
                const float inL = std::abs (l), inR = std::abs (r);
                l = clipper (l);
                r = clipper (r);
                const float magL = std::abs (l), magR = std::abs (r);
                if (magL < inL || magR < inR)
                {
                    const float ratio = std::max ({ magL, magR, 1.0e-6f }) / std::max ({ inL, inR, 1.0e-6f });
                    reduction = std::max (reduction, -std::max (20.0f * std::log10 (ratio), -100.0f));
                }
            }
            l *= gain;
            r *= gain;
            outL[i] = l;
            outR[i] = r;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
            if constexpr (decltype (routeSeparately)::value)
            {
                rumbleOut[0][i] = rl[i] * gain;
                rumbleOut[1][i] = rr[i] * gain;
            }
        }
    };

    using yes = std::true_type;
    using no = std::false_type;
    const auto withRouting = [&] (auto routeSeparately, auto ramped)
    {
        s.clip ? run (routeSeparately, yes {}, ramped) : run (routeSeparately, no {}, ramped);
    };
    if (gainsRamp)
        separate ? withRouting (yes {}, yes {}) : withRouting (no {}, yes {});
    else
        separate ? withRouting (yes {}, no {}) : withRouting (no {}, no {});

    if (rumbleOut != nullptr && ! separate)
    {
        std::fill (rumbleOut[0], rumbleOut[0] + numSamples, 0.0f);
        std::fill (rumbleOut[1], rumbleOut[1] + numSamples, 0.0f);
    }

    outputPeak.store (peak);
    clipReduction.store (reduction);
}

} // namespace tw
