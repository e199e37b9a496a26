#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tw
{

// The rumble's reverb: computes exactly what juce::Reverb::processStereo computes, sample for
// sample and bit for bit (the same eight combs and four all-passes per channel, the same 10 ms
// parameter smoothing, the same order of every float operation), but in SIMD lanes: the 16 combs
// eight to a vector sample by sample (four in the baseline code), each all-pass over eight
// samples at a time where its run between wraps is that long, the block's loops compiled for the
// best instruction set the CPU has.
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

    static constexpr int combLanes = 2 * numCombs;
    static constexpr int groupLanes = 8;
    static constexpr int combGroups = combLanes / groupLanes;

    // Eight combs' lines sharing one write position: row p holds what each of them takes in at
    // step p, and lane c reads back what it took in delays[c] steps earlier, so each step writes
    // one whole row and reads one value per lane. As many rows as its longest comb is long. A
    // row is half a cache line, so a lane's reads over two steps share a line, and the lines the
    // group reads at once stay in the first-level cache from one step to the next (with all 16
    // combs in one row, a line each, they did not).
    struct CombLines
    {
        std::vector<float> rows;
        std::array<int, groupLanes> delays {};
        int numRows = 1, position = 0;

        void setDelays (const std::array<int, groupLanes>& lengths);
        void clear() noexcept { std::fill (rows.begin(), rows.end(), 0.0f); }
        int readRow (int lane) const noexcept;
        // Steps until the write position or any lane's read position wraps around.
        int stepsUntilWrap() const noexcept;
        // For each lane, where it reads during those steps, relative to the row written.
        std::array<int, groupLanes> readOffsets() const noexcept;
        float* writeRow() noexcept { return rows.data() + (size_t) position * groupLanes; }
        void advance (int steps) noexcept { position = (position + steps) % numRows; }
    };

    struct AllPassLine
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
        void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }
    };

    template <bool Watch>
    void processChunk (float* left, float* right, int numSamples) noexcept;
    template <bool Watch>
    void runCombs (int numSamples) noexcept;
    template <typename Vector, bool Watch>
    void runCombSteps (int from, int steps) noexcept;
    template <bool Watch>
    void runAllPass (AllPassLine& allPass, float* x, int numSamples) noexcept;

    Parameters parameters;
    float gain = 0.015f;
    // The combs' lanes in fours, {left k+4, right k+4, left k, right k} for k = 0..3, two fours
    // to a group, so that adding the four quarters gives both channels' first four combs in
    // order, then the last four.
    std::array<CombLines, combGroups> combs;
    std::array<float, combLanes> combDamped {};   // each comb's damping low-pass, by lane
    std::array<std::array<AllPassLine, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // The loudest value read from any filter in the chunk being processed, and for how many
    // samples in a row every read has stayed below the quiet level.
    float chunkPeak = 0.0f;
    int quietReads = 0;
    int longestLine = 1;

    // Per-sample values of the block being processed.
    std::array<float, maxBlock> input {}, damp {}, undamped {}, feedbackLevel {}, sumLeft {}, sumRight {};
    std::array<float, maxBlock> dry {}, wet1 {}, wet2 {};
};

} // namespace tw
