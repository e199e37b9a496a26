#include "engine/DriveCurves.h"
#include "engine/KickEngine.h"
#include "engine/SoftClipper.h"
#include "engine/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace tw
{
namespace
{

float decibelsToGain (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }

} // namespace

void KickEngine::applyDrive (const Settings& s, int numSamples)
{
    // The dry copy for a partial drive mix runs through the same up and down filters, only
    // without the curve, so both arrive with the same (fractional, frequency-dependent) delay:
    // a blend of the two then has no comb-filter notches. At a full mix it is not heard (its
    // weight is 0) and is left as it is; its filters start afresh when it is heard again.
    if (s.drive_mix < 1.0f)
    {
        if (! dryAligned)
            dryOversampler->reset();
        float* dry[] { rumbleBuffer.getWritePointer (2) };
        juce::dsp::AudioBlock<float> dryBlock (dry, 1, 0, (size_t) numSamples);
        dryOversampler->processSamplesUp (dryBlock);
        dryOversampler->processSamplesDown (dryBlock);
    }
    dryAligned = s.drive_mix < 1.0f;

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

void KickEngine::applyToneDcAndMix (const Settings& s, int numSamples)
{
    const auto tone = toneFilter.get (s.drive_tone, 1.802f, sampleRate);
    const float r = (float) (1.0 - 2.0 * juce::MathConstants<double>::pi * 12.0 / sampleRate);
    const float mix = s.drive_mix;
    float* kick = kickBuffer.getWritePointer (0);
    const float* dry = rumbleBuffer.getReadPointer (2);

    float ic1 = toneState[0], ic2 = toneState[1], x1 = dcX1, y1 = dcY1;
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = svfTick (tone, ic1, ic2, kick[i]).low;
        const float y = l - x1 + r * y1;
        x1 = l;
        y1 = y;
        kick[i] = dry[i] + (y - dry[i]) * mix;
    }
    toneState[0] = ic1; toneState[1] = ic2; dcX1 = x1; dcY1 = y1;
}

void KickEngine::updateFilters (const Settings& s)
{
    const auto& f = filterSettings;
    if (! filtersDirty && f.low_cut == s.low_cut && f.eq_low == s.eq_low && f.eq_mid == s.eq_mid
        && f.eq_mid_freq == s.eq_mid_freq && f.eq_high == s.eq_high)
        return;

    // Two high-pass sections with Q 0.54 and 1.31 make a 24 dB/octave low cut close to a
    // fourth-order Butterworth.
    lowCut1.setHighPass (s.low_cut, 0.54, sampleRate);
    lowCut2.setHighPass (s.low_cut, 1.31, sampleRate);
    lowShelf.setLowShelf (90.0, s.eq_low, sampleRate);
    midPeak.setPeak (s.eq_mid_freq, 1.2, s.eq_mid, sampleRate);
    // At low host rates (8 kHz) the 5 kHz corner lies above the Nyquist frequency, where the
    // shelf's biquad turns unstable: keep the corner just below it.
    highShelf.setHighShelf (std::min (5000.0, 0.45 * sampleRate), s.eq_high, sampleRate);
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

    // Local copies keep the section states in registers across the kick stores.
    Biquad b1 = lowCut1, b2 = lowCut2, b3 = lowShelf, b4 = midPeak, b5 = highShelf;
    for (int i = 0; i < numSamples; ++i)
        kick[i] = 0.6f * b5.process (b4.process (b3.process (b2.process (b1.process (kick[i])))));
    lowCut1 = b1; lowCut2 = b2; lowShelf = b3; midPeak = b4; highShelf = b5;
}

void KickEngine::writeOutput (const Settings& s, float* const* mainOut, float* const* rumbleOut, int numSamples)
{
    const float ceilingGain = decibelsToGain (s.ceiling);
    const float out = decibelsToGain (s.out_gain);
    const bool separate = s.rmb_output == 1 && rumbleOut != nullptr;
    const float* kick = kickBuffer.getReadPointer (0);
    const float* rl = rumbleBuffer.getReadPointer (0);
    const float* rr = rumbleBuffer.getReadPointer (1);
    float* outL = mainOut[0];
    float* outR = mainOut[1];

    float peak = 0.0f, reduction = 0.0f;

    // The rumble's routing and the clipper are chosen once for the block.
    const auto run = [&] (auto routeSeparately, auto clipping)
    {
        const SoftClipper clipper (ceilingGain);
        for (int i = 0; i < numSamples; ++i)
        {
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
            l *= out;
            r *= out;
            outL[i] = l;
            outR[i] = r;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
            if constexpr (decltype (routeSeparately)::value)
            {
                rumbleOut[0][i] = rl[i] * out;
                rumbleOut[1][i] = rr[i] * out;
            }
        }
    };

    using yes = std::true_type;
    using no = std::false_type;
    if (separate)
        s.clip ? run (yes {}, yes {}) : run (yes {}, no {});
    else
        s.clip ? run (no {}, yes {}) : run (no {}, no {});

    if (rumbleOut != nullptr && ! separate)
    {
        std::fill (rumbleOut[0], rumbleOut[0] + numSamples, 0.0f);
        std::fill (rumbleOut[1], rumbleOut[1] + numSamples, 0.0f);
    }

    outputPeak.store (peak);
    clipReduction.store (reduction);
}

} // namespace tw
