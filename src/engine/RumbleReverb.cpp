#include "engine/RumbleReverb.h"

#include "engine/CpuDispatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tw
{
namespace
{

// juce::Reverb's tunings at 44.1 kHz and its scale factors.
constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// Floats in SIMD lanes; every lane runs the scalar code's float operations in its order. The
// helpers take vectors by reference: GCC notes a calling convention change for eight-lane
// vectors passed by value between the baseline and AVX.
using Float4 = float __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));

template <typename Vector>
inline void load (Vector& v, const float* from) noexcept { std::memcpy (&v, from, sizeof v); }
template <typename Vector>
inline void store (float* to, const Vector& v) noexcept { std::memcpy (to, &v, sizeof v); }

inline Float4 everyLane (float x) noexcept { return Float4 { x, x, x, x }; }

// juce::Reverb's guard against subnormal numbers in its feedback paths, kept because it also
// rounds: the result must match to the last bit.
template <typename Value>
inline void undenormalise (Value& x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
}

// peak = std::max (peak, std::abs (x)) in each lane: a NaN never becomes the peak.
template <typename Vector>
inline void keepLoudest (Vector& peak, const Vector& x) noexcept
{
    using Bits = decltype (x < x);
    const auto magnitude = (Vector) ((Bits) x & 0x7fffffff);
    peak = peak < magnitude ? magnitude : peak;
}

template <typename Vector>
inline float loudestLane (float peak, const Vector& v) noexcept
{
    for (int i = 0; i < (int) (sizeof v / sizeof (float)); ++i)
        peak = std::max (peak, v[i]);
    return peak;
}

// The smoothed value's next numSamples values, as getNextValue() gives them one by one.
void nextValues (juce::SmoothedValue<float>& value, float* to, int numSamples) noexcept
{
    if (! value.isSmoothing())
        std::fill (to, to + numSamples, value.getTargetValue());
    else
        for (int i = 0; i < numSamples; ++i)
            to[i] = value.getNextValue();
}

} // namespace

void RumbleReverb::CombLines::setDelays (const std::array<int, 4>& lengths)
{
    if (lengths != delays || rows.empty())
    {
        delays = lengths;
        numRows = *std::max_element (delays.begin(), delays.end());
        rows.assign ((size_t) numRows * 4, 0.0f);
        position = 0;
    }
    clear();
}

int RumbleReverb::CombLines::readRow (int lane) const noexcept
{
    const int row = position - delays[(size_t) lane];
    return row < 0 ? row + numRows : row;
}

int RumbleReverb::CombLines::stepsUntilWrap() const noexcept
{
    int steps = numRows - position;
    for (int lane = 0; lane < 4; ++lane)
        steps = std::min (steps, numRows - readRow (lane));
    return steps;
}

std::array<int, 4> RumbleReverb::CombLines::readOffsets() const noexcept
{
    std::array<int, 4> offsets {};
    for (int lane = 0; lane < 4; ++lane)
        offsets[(size_t) lane] = (readRow (lane) - position) * 4 + lane;
    return offsets;
}

void RumbleReverb::AllPassLine::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        index = 0;
        buffer.assign ((size_t) size, 0.0f);
    }
    clear();
}

RumbleReverb::RumbleReverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void RumbleReverb::setSampleRate (double sampleRate)
{
    static_assert (*std::max_element (std::begin (combTunings), std::end (combTunings)) == longestCombAtTuningRate);
    const int rate = (int) sampleRate;
    const auto length = [rate] (int tuning) { return std::max ((rate * tuning) / 44100, 1); };

    for (int k = 0; k < combGroups; ++k)
    {
        const int later = k + numCombs / 2;
        combs[(size_t) k].setDelays ({ length (combTunings[later]), length (combTunings[later] + stereoSpread),
                                       length (combTunings[k]), length (combTunings[k] + stereoSpread) });
    }
    for (int j = 0; j < numAllPasses; ++j)
    {
        allPasses[0][(size_t) j].setSize (length (allPassTunings[j]));
        allPasses[1][(size_t) j].setSize (length (allPassTunings[j] + stereoSpread));
    }
    combDamped.fill (0.0f);

    longestLine = 1;
    for (const auto& group : combs)
        longestLine = std::max (longestLine, group.numRows);
    quietReads = longestLine;   // cleared

    constexpr double smoothTime = 0.01;
    for (auto* v : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        v->reset (sampleRate, smoothTime);
}

void RumbleReverb::setParameters (const Parameters& p)
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * (float) feedbackPerRoom + (float) feedbackBase);
}

void RumbleReverb::reset()
{
    for (auto& group : combs)
        group.clear();
    for (auto& channel : allPasses)
        for (auto& a : channel)
            a.clear();
    combDamped.fill (0.0f);
    quietReads = longestLine;
}

// One sample per step: every comb reads its line, updates its damping and writes, and both
// channels' sums take their combs' outputs.
template <bool Watch>
void RumbleReverb::runCombSteps (int from, int steps) noexcept
{
    std::array<int, 4> read[combGroups];
    float* row[combGroups];
    for (int v = 0; v < combGroups; ++v)
    {
        read[v] = combs[(size_t) v].readOffsets();
        row[v] = combs[(size_t) v].writeRow();
    }

    Float4 damped[4];
    for (int v = 0; v < 4; ++v)
        load (damped[v], combDamped.data() + 4 * v);
    Float4 peak {};

    for (int i = from; i < from + steps; ++i)
    {
        const Float4 in = everyLane (input[(size_t) i]), d = everyLane (damp[(size_t) i]);
        const Float4 u = everyLane (undamped[(size_t) i]), f = everyLane (feedbackLevel[(size_t) i]);
        Float4 out[4];
        for (int v = 0; v < 4; ++v)
        {
            const float* at = row[v];
            const auto& lane = read[v];
            out[v] = Float4 { at[lane[0]], at[lane[1]], at[lane[2]], at[lane[3]] };
            damped[v] = (out[v] * u) + (damped[v] * d);
            undenormalise (damped[v]);
            Float4 written = in + (damped[v] * f);
            undenormalise (written);
            store (row[v], written);
            row[v] += 4;
            if constexpr (Watch)
                keepLoudest (peak, out[v]);
        }

        // Each channel's sum starts at 0 and takes its combs in order, as juce::Reverb adds them:
        // combs 0..3 gather in the upper two lanes, move down, and 4..7 follow.
        Float4 firstFour {};
        for (const auto& o : out)
            firstFour += o;
        Float4 sum = __builtin_shufflevector (firstFour, firstFour, 2, 3, 2, 3);
        for (const auto& o : out)
            sum += o;
        sumLeft[(size_t) i] = sum[0];
        sumRight[(size_t) i] = sum[1];
    }

    for (int v = 0; v < 4; ++v)
        store (combDamped.data() + 4 * v, damped[v]);
    if constexpr (Watch)
        chunkPeak = loudestLane (chunkPeak, peak);
}

template <bool Watch>
void RumbleReverb::runCombs (int numSamples) noexcept
{
    for (int i = 0; i < numSamples;)
    {
        int steps = numSamples - i;
        for (const auto& group : combs)
            steps = std::min (steps, group.stepsUntilWrap());
        runCombSteps<Watch> (i, steps);
        for (auto& group : combs)
            group.advance (steps);
        i += steps;
    }
    if constexpr (Watch)
        for (const float last : combDamped)
            chunkPeak = std::max (chunkPeak, std::abs (last));
}

// In runs between the line's wrap points, eight samples at a time where the run is that long:
// within a run each slot is read once and then written, and what it reads was written a whole
// line length earlier.
template <bool Watch>
void RumbleReverb::runAllPass (AllPassLine& allPass, float* x, int numSamples) noexcept
{
    Float8 peaks {};
    float peak = 0.0f;
    float* buffer = allPass.buffer.data();
    const int size = (int) allPass.buffer.size();
    int index = allPass.index;
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min (numSamples - i, size - index);
        float* line = buffer + index;
        float* io = x + i;
        int k = 0;
        for (; k + 8 <= run; k += 8)
        {
            Float8 held, in;
            load (held, line + k);
            load (in, io + k);
            Float8 written = in + (held * 0.5f);
            undenormalise (written);
            const Float8 out = held - in;
            store (line + k, written);
            store (io + k, out);
            if constexpr (Watch)
                keepLoudest (peaks, held);
        }
        for (; k < run; ++k)
        {
            const float held = line[k];
            float written = io[k] + (held * 0.5f);
            undenormalise (written);
            line[k] = written;
            io[k] = held - io[k];
            if constexpr (Watch)
                peak = std::max (peak, std::abs (held));
        }
        index += run;
        i += run;
        if (index == size)
            index = 0;
    }
    allPass.index = index;
    if constexpr (Watch)
        chunkPeak = std::max (chunkPeak, loudestLane (peak, peaks));
}

void RumbleReverb::processStereo (float* left, float* right, int numSamples, float quietLevel) noexcept
{
    isa::dispatch ([&]
    {
        for (int start = 0; start < numSamples; start += maxBlock)
        {
            const int n = std::min (maxBlock, numSamples - start);
            if (quietLevel <= 0.0f)
            {
                processChunk<false> (left + start, right + start, n);
                quietReads = 0;
                continue;
            }

            // Every slot of a line is read once per pass over it; the combs are the longest lines.
            chunkPeak = 0.0f;
            processChunk<true> (left + start, right + start, n);
            quietReads = chunkPeak < quietLevel ? std::min (quietReads + n, longestLine) : 0;
        }
    });
}

template <bool Watch>
void RumbleReverb::processChunk (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        input[(size_t) i] = (left[i] + right[i]) * gain;
    nextValues (damping, damp.data(), numSamples);
    for (int i = 0; i < numSamples; ++i)
        undamped[(size_t) i] = 1.0f - damp[(size_t) i];
    nextValues (feedback, feedbackLevel.data(), numSamples);

    runCombs<Watch> (numSamples);
    for (int j = 0; j < numAllPasses; ++j)
    {
        runAllPass<Watch> (allPasses[0][(size_t) j], sumLeft.data(), numSamples);
        runAllPass<Watch> (allPasses[1][(size_t) j], sumRight.data(), numSamples);
    }

    nextValues (dryGain, dry.data(), numSamples);
    nextValues (wetGain1, wet1.data(), numSamples);
    nextValues (wetGain2, wet2.data(), numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float outL = sumLeft[(size_t) i], outR = sumRight[(size_t) i];
        left[i] = outL * wet1[(size_t) i] + outR * wet2[(size_t) i] + left[i] * dry[(size_t) i];
        right[i] = outR * wet1[(size_t) i] + outL * wet2[(size_t) i] + right[i] * dry[(size_t) i];
    }
}

} // namespace tw
