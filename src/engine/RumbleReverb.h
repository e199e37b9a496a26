#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tw
{

// The rumble's reverb: computes exactly what juce::Reverb::processStereo computes, sample for
// sample and bit for bit (the same eight combs and four all-passes per channel, the same 10 ms
// parameter smoothing, the same order of every float operation), but runs each filter over the
// block in runs between its buffer's wrap points instead of taking a remainder per sample.
class RumbleReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RumbleReverb();

    // As juce::Reverb: sizes the filters for the rate (clearing them) and resets the smoothing.
    void setSampleRate (double sampleRate);
    void setParameters (const Parameters& p);
    void reset();

    // Replaces both channels with the reverb's output (with dry level 0; mixed as juce::Reverb
    // mixes otherwise). With a quietLevel above 0 it also watches its filters' contents for
    // isQuiet(); without, isQuiet() stays false until it has watched again.
    void processStereo (float* left, float* right, int numSamples, float quietLevel = 0.0f) noexcept;

    // True once every value in every comb and all-pass buffer, and every comb's damping state,
    // has been read below the quietLevel of the calls since: a whole pass over the longest line.
    bool isQuiet() const noexcept { return quietReads >= longestLine; }

    // The small-signal gain of one pass around a comb at a room size, and the longest comb's
    // length: how long the reverb rings.
    static double combLoopGain (double roomSize) noexcept { return feedbackPerRoom * roomSize + feedbackBase; }
    static double longestCombSeconds() noexcept { return longestCombAtTuningRate / tuningRate; }

private:
    // juce::Reverb's room size mapping and tunings, given at 44.1 kHz.
    static constexpr double feedbackPerRoom = 0.28, feedbackBase = 0.7;
    static_assert ((float) feedbackPerRoom == 0.28f && (float) feedbackBase == 0.7f);
    static constexpr double tuningRate = 44100.0;
    static constexpr double longestCombAtTuningRate = 1617.0;
    static constexpr int maxBlock = 512;   // longer blocks run in chunks of this size
    static constexpr int numCombs = 8, numAllPasses = 4;

    struct Line
    {
        std::vector<float> buffer;
        int index = 0;
        float last = 0.0f;   // the combs' damping low-pass

        void setSize (int size);
        void clear() noexcept;
    };

    template <bool Watch>
    void processChunk (float* left, float* right, int numSamples) noexcept;
    template <bool Watch>
    void runCombs (Line& comb, const float* input, float* sum, int numSamples) noexcept;
    template <bool Watch>
    void runAllPass (Line& allPass, float* x, int numSamples) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<Line, numCombs>, 2> combs;
    std::array<std::array<Line, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // The loudest value read from any filter in the chunk being processed, and for how many
    // samples in a row every read has stayed below the quiet level.
    float chunkPeak = 0.0f;
    int quietReads = 0;
    int longestLine = 1;

    // Per-sample values of the block being processed.
    std::array<float, maxBlock> input {}, damp {}, feedbackLevel {}, sumLeft {}, sumRight {};
};

} // namespace tw
