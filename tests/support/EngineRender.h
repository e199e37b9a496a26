#pragma once

// Renders the kick engine the way a host would, block by block, and measures what comes out.

#include "engine/KickEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tw::test
{

struct Hit
{
    int at;                 // absolute sample position
    float velocity = 1.0f;
    int note = -1;
};

struct Rendered
{
    std::vector<float> left, right, rumbleLeft, rumbleRight;
};

// Renders numSamples samples in blocks of blockSize, handing each block the hits that fall
// inside it. With withRumbleBus the second bus is passed to the engine.
inline Rendered render (KickEngine& engine, const Settings& s, const std::vector<Hit>& hits, int numSamples,
                        int blockSize = 512, double bpm = 120.0, bool withRumbleBus = true)
{
    Rendered out;
    out.left.assign ((size_t) numSamples, 0.0f);
    out.right = out.rumbleLeft = out.rumbleRight = out.left;
    std::vector<KickEngine::Trigger> block;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        block.clear();
        for (const auto& h : hits)
            if (h.at >= start && h.at < start + n)
                block.push_back ({ h.at - start, h.velocity, h.note });

        float* main[] { out.left.data() + start, out.right.data() + start };
        float* rumble[] { out.rumbleLeft.data() + start, out.rumbleRight.data() + start };
        engine.process (s, bpm, block.data(), (int) block.size(), main, withRumbleBus ? rumble : nullptr, n);
    }
    return out;
}

// A fresh engine prepared at the given rate.
inline std::unique_ptr<KickEngine> preparedEngine (double sampleRate = 48000.0, int maxBlock = 512)
{
    auto e = std::make_unique<KickEngine>();
    e->prepare (sampleRate, maxBlock);
    return e;
}

// A kick whose layers reach the output unshaped: no drive (dry path), no punch, flat EQ,
// lowest low cut, no rumble, no clipper, full velocity response off.
inline Settings cleanSettings()
{
    Settings s;
    s.drive_amt = 0.0f;
    s.drive_mix = 0.0f;
    s.punch = 0.0f;
    s.low_cut = 10.0f;
    s.eq_low = s.eq_mid = s.eq_high = 0.0f;
    s.rmb_on = false;
    s.clip = false;
    s.vel_sens = 0.0f;
    s.click_level = 0.0f;
    s.smp_level = 0.0f;
    return s;
}

// Only the sub sine: the cleanest view of the voice's pitch.
inline Settings subOnlySettings()
{
    auto s = cleanSettings();
    s.body_level = 0.0f;
    s.sub_level = 1.0f;
    s.sub_fade = 0.0f;
    s.sub_decay = 6000.0f;
    return s;
}

// A steady 400 Hz sine body (key A2, played on note 60: two octaves up, clamped to 400 Hz),
// no pitch drop, no sub, held for 300 ms.
inline Settings steadyToneSettings()
{
    auto s = cleanSettings();
    s.key = 9;
    s.octave = 2;
    s.pitch_amt = 0.0f;
    s.sub_level = 0.0f;
    s.body_level = 1.0f;
    s.hold = 300.0f;
    s.decay = 1000.0f;
    return s;
}

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// Mean frequency from rising zero crossings (interpolated) between two sample positions.
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double pos = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = pos;
            last = pos;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * sampleRate / (last - first);
}

// Frequency of the one cycle (between rising zero crossings) whose middle is nearest to `at`.
inline double cycleFrequencyAround (const std::vector<float>& x, double sampleRate, size_t at)
{
    double previous = -1.0, best = 0.0, bestDistance = 1.0e30;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double pos = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (previous >= 0.0 && std::abs ((pos + previous) / 2.0 - (double) at) < bestDistance)
            {
                bestDistance = std::abs ((pos + previous) / 2.0 - (double) at);
                best = sampleRate / (pos - previous);
            }
            previous = pos;
        }
    }
    return best;
}

// Magnitude of the signal's component at one frequency (a single DFT bin at any frequency).
inline double magnitudeAt (const std::vector<float>& x, double frequency, double sampleRate,
                           size_t from = 0, size_t to = SIZE_MAX)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    to = std::min (to, x.size());
    for (size_t i = from; i < to; ++i)
    {
        re += x[i] * std::cos (w * (double) i);
        im -= x[i] * std::sin (w * (double) i);
    }
    return std::sqrt (re * re + im * im) / (double) std::max<size_t> (1, to - from);
}

inline bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

inline int ms (double milliseconds, double sampleRate = 48000.0) { return (int) std::lround (milliseconds * sampleRate / 1000.0); }

} // namespace tw::test
