#include "engine/RumbleReverb.h"

#include <algorithm>
#include <iterator>

namespace tw
{
namespace
{

// juce::Reverb's tunings at 44.1 kHz and its scale factors.
constexpr short combTunings[] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr short allPassTunings[] { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// juce::Reverb's guard against subnormal numbers in its feedback paths, kept because it also
// rounds: the result must match to the last bit.
inline float undenormalise (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

} // namespace

void RumbleReverb::Line::setSize (int size)
{
    if (size != (int) buffer.size())
    {
        index = 0;
        buffer.assign ((size_t) std::max (size, 1), 0.0f);
    }
    clear();
}

void RumbleReverb::Line::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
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
    for (int i = 0; i < numCombs; ++i)
    {
        combs[0][(size_t) i].setSize ((rate * combTunings[i]) / 44100);
        combs[1][(size_t) i].setSize ((rate * (combTunings[i] + stereoSpread)) / 44100);
    }
    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][(size_t) i].setSize ((rate * allPassTunings[i]) / 44100);
        allPasses[1][(size_t) i].setSize ((rate * (allPassTunings[i] + stereoSpread)) / 44100);
    }

    longestLine = 1;
    for (const auto& channel : combs)
        for (const auto& c : channel)
            longestLine = std::max (longestLine, (int) c.buffer.size());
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
    for (auto& channel : combs)
        for (auto& c : channel)
            c.clear();
    for (auto& channel : allPasses)
        for (auto& a : channel)
            a.clear();
    quietReads = longestLine;
}

template <bool Watch>
void RumbleReverb::runCombs (Line& comb, const float* in, float* sum, int numSamples) noexcept
{
    float peak = 0.0f;
    float* buffer = comb.buffer.data();
    const int size = (int) comb.buffer.size();
    int index = comb.index;
    float last = comb.last;
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min (numSamples - i, size - index);
        for (int k = 0; k < run; ++k, ++i)
        {
            const float output = buffer[index + k];
            last = undenormalise ((output * (1.0f - damp[(size_t) i])) + (last * damp[(size_t) i]));
            buffer[index + k] = undenormalise (in[i] + (last * feedbackLevel[(size_t) i]));
            sum[i] += output;
            if constexpr (Watch)
                peak = std::max (peak, std::abs (output));
        }
        index += run;
        if (index == size)
            index = 0;
    }
    comb.index = index;
    comb.last = last;
    if constexpr (Watch)
        chunkPeak = std::max ({ chunkPeak, peak, std::abs (last) });
}

template <bool Watch>
void RumbleReverb::runAllPass (Line& allPass, float* x, int numSamples) noexcept
{
    float peak = 0.0f;
    float* buffer = allPass.buffer.data();
    const int size = (int) allPass.buffer.size();
    int index = allPass.index;
    for (int i = 0; i < numSamples;)
    {
        const int run = std::min (numSamples - i, size - index);
        for (int k = 0; k < run; ++k, ++i)
        {
            const float buffered = buffer[index + k];
            buffer[index + k] = undenormalise (x[i] + (buffered * 0.5f));
            x[i] = buffered - x[i];
            if constexpr (Watch)
                peak = std::max (peak, std::abs (buffered));
        }
        index += run;
        if (index == size)
            index = 0;
    }
    allPass.index = index;
    if constexpr (Watch)
        chunkPeak = std::max (chunkPeak, peak);
}

void RumbleReverb::processStereo (float* left, float* right, int numSamples, float quietLevel) noexcept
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
}

template <bool Watch>
void RumbleReverb::processChunk (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        input[(size_t) i] = (left[i] + right[i]) * gain;
        damp[(size_t) i] = damping.getNextValue();
        feedbackLevel[(size_t) i] = feedback.getNextValue();
    }

    // Each channel's sum starts at 0 and takes the combs in order, as juce::Reverb adds them.
    std::fill (sumLeft.begin(), sumLeft.begin() + numSamples, 0.0f);
    std::fill (sumRight.begin(), sumRight.begin() + numSamples, 0.0f);
    for (int j = 0; j < numCombs; ++j)
    {
        runCombs<Watch> (combs[0][(size_t) j], input.data(), sumLeft.data(), numSamples);
        runCombs<Watch> (combs[1][(size_t) j], input.data(), sumRight.data(), numSamples);
    }
    for (int j = 0; j < numAllPasses; ++j)
    {
        runAllPass<Watch> (allPasses[0][(size_t) j], sumLeft.data(), numSamples);
        runAllPass<Watch> (allPasses[1][(size_t) j], sumRight.data(), numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        const float outL = sumLeft[(size_t) i], outR = sumRight[(size_t) i];
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

} // namespace tw
