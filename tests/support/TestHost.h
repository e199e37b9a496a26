#pragma once

// Pieces of a plug-in host for driving a processor in tests: a transport the test controls,
// a counter of the notifications a host would receive, and a block-by-block render loop.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace tw::test
{

// The host's transport. Fields left unset are missing from the position, as with hosts that
// do not report them.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    bool hasBpm = true;
    bool hasPpq = true;
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
    juce::int64 timeInSamples = -1;   // negative: not reported

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (hasBpm)
            info.setBpm (bpm);
        if (hasPpq)
            info.setPpqPosition (ppq);
        if (timeInSamples >= 0)
            info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        return info;
    }

    // Moves the play position on by one block, as a playing host does between blocks.
    void advance (int numSamples, double sampleRate)
    {
        ppq += numSamples * bpm / (60.0 * sampleRate);
        if (timeInSamples >= 0)
            timeInSamples += numSamples;
    }
};

// Counts what a host hears about parameters: value changes and gesture starts.
class NotificationCounter : public juce::AudioProcessorListener
{
public:
    explicit NotificationCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~NotificationCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    int valueChanges = 0;
    int gestures = 0;

private:
    juce::AudioProcessor& processor;
};

// Prepares as a host does: rate and block size first, then prepareToPlay.
inline void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Renders numSamples samples in blocks of blockSize into out (sized here, channels as given),
// moving the play head on after every block. beforeBlock (start sample, midi) may add MIDI.
inline void renderBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& out, int numChannels,
                          int numSamples, int blockSize, TestPlayHead* head = nullptr,
                          const std::function<void (int, juce::MidiBuffer&)>& beforeBlock = {})
{
    out.setSize (numChannels, numSamples);
    out.clear();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        block.setSize (numChannels, n, false, false, true);
        block.clear();
        midi.clear();
        if (beforeBlock)
            beforeBlock (start, midi);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < numChannels; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
        if (head != nullptr)
            head->advance (n, processor.getSampleRate());
    }
}

} // namespace tw::test
