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

void RumbleReverb::CombLines::setDelays (const std::array<int, groupLanes>& lengths)
{
    if (lengths != delays || rows.empty())
    {
        delays = lengths;
        numRows = *std::max_element (delays.begin(), delays.end());
        rows.assign ((size_t) numRows * groupLanes, 0.0f);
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
    for (int lane = 0; lane < groupLanes; ++lane)
        steps = std::min (steps, numRows - readRow (lane));
    return steps;
}

std::array<int, RumbleReverb::groupLanes> RumbleReverb::CombLines::readOffsets() const noexcept
{
    std::array<int, groupLanes> offsets {};
    for (int lane = 0; lane < groupLanes; ++lane)
        offsets[(size_t) lane] = (readRow (lane) - position) * groupLanes + lane;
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

    for (int g = 0; g < combGroups; ++g)
    {
        std::array<int, groupLanes> lengths {};
        for (int q = 0; q < groupLanes / 4; ++q)
        {
            const int k = g * groupLanes / 4 + q, later = k + numCombs / 2;
            const auto at = (size_t) (4 * q);
            lengths[at] = length (combTunings[later]);
            lengths[at + 1] = length (combTunings[later] + stereoSpread);
            lengths[at + 2] = length (combTunings[k]);
            lengths[at + 3] = length (combTunings[k] + stereoSpread);
        }
        combs[(size_t) g].setDelays (lengths);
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

// The four combs of quarter q of the lanes (the vectors' lanes one after the other).
template <int q, typename Vector, int n>
inline Float4 quarter (const Vector (&v)[n]) noexcept
{
    if constexpr (sizeof (Vector) == sizeof (Float4))
        return v[q];
    else if constexpr (q % 2 == 0)
        return __builtin_shufflevector (v[q / 2], v[q / 2], 0, 1, 2, 3);
    else
        return __builtin_shufflevector (v[q / 2], v[q / 2], 4, 5, 6, 7);
}

// One sample per step: every comb reads its line, updates its damping and writes, and both
// channels' sums take their combs' outputs. Vector holds four lanes or eight (a whole group).
template <typename Vector, bool Watch>
void RumbleReverb::runCombSteps (int from, int steps) noexcept
{
    constexpr int width = (int) (sizeof (Vector) / sizeof (float));
    constexpr int numVectors = combLanes / width, perGroup = groupLanes / width;
    const int* read[numVectors];
    float* row[numVectors];   // its group's row written at this step
    int first[numVectors];    // its first lane in the group
    std::array<int, groupLanes> offsets[combGroups];
    for (int g = 0; g < combGroups; ++g)
        offsets[g] = combs[(size_t) g].readOffsets();
    for (int v = 0; v < numVectors; ++v)
    {
        first[v] = (v % perGroup) * width;
        read[v] = offsets[v / perGroup].data() + first[v];
        row[v] = combs[(size_t) (v / perGroup)].writeRow();
    }

    Vector damped[numVectors];
    for (int v = 0; v < numVectors; ++v)
        load (damped[v], combDamped.data() + width * v);
    Vector peak {};

    for (int i = from; i < from + steps; ++i)
    {
        const float in = input[(size_t) i], d = damp[(size_t) i], u = undamped[(size_t) i], f = feedbackLevel[(size_t) i];
        Vector out[numVectors];
        for (int v = 0; v < numVectors; ++v)
        {
            const float* at = row[v];
            float gathered[width];
            for (int l = 0; l < width; ++l)
                gathered[l] = at[read[v][l]];
            load (out[v], gathered);
            damped[v] = (out[v] * u) + (damped[v] * d);
            undenormalise (damped[v]);
            Vector written = in + (damped[v] * f);
            undenormalise (written);
            store (row[v] + first[v], written);
            row[v] += groupLanes;
            if constexpr (Watch)
                keepLoudest (peak, out[v]);
        }

        // Each channel's sum starts at 0 and takes its combs in order, as juce::Reverb adds them:
        // combs 0..3 gather in the upper two lanes of the quarters, move down, and 4..7 follow.
        const Float4 quarters[4] { quarter<0> (out), quarter<1> (out), quarter<2> (out), quarter<3> (out) };
        Float4 firstFour {};
        for (const auto& o : quarters)
            firstFour += o;
        Float4 sum = __builtin_shufflevector (firstFour, firstFour, 2, 3, 2, 3);
        for (const auto& o : quarters)
            sum += o;
        sumLeft[(size_t) i] = sum[0];
        sumRight[(size_t) i] = sum[1];
    }

    for (int v = 0; v < numVectors; ++v)
        store (combDamped.data() + width * v, damped[v]);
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
        // Eight lanes to a vector where the newer code has registers that wide; the baseline's
        // would be split in two, each half moved through memory.
        if (isa::active() == isa::Level::x86_64_v3)
            runCombSteps<Float8, Watch> (i, steps);
        else
            runCombSteps<Float4, Watch> (i, steps);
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
