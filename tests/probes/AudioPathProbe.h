#pragma once

// Plays arbitrary bytes through the processor as a host would: a sample rate and a prepared
// block size, then blocks of 1 to 4096 samples with MIDI (note bursts too), parameter changes,
// transport jumps and tempi, hostile ones included, before each. Every block must give finite
// output, the main output must stay within the clipper's ceiling times the output gain while
// the clipper is on, and processBlock must neither allocate nor lock. Used by the libFuzzer
// target and by the deterministic replay in the test suite.

#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHost.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tw::fuzz
{

// Reads the input front to back; once it runs out, every read gives zeros.
class ByteScript
{
public:
    ByteScript (const std::uint8_t* d, size_t n) : data (d), size (n) {}

    bool exhausted() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    int upTo (int n)   // 0 ... n - 1
    {
        const int high = byte();
        const int low = byte();
        return (high << 8 | low) % n;
    }
    bool flag() { return (byte() & 1) != 0; }

    std::uint64_t bits64()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        return bits;
    }

    // Any double, NaNs, infinities and subnormals included.
    double anyDouble()
    {
        const auto bits = bits64();
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return d;
    }

private:
    const std::uint8_t* data;
    size_t size;
    size_t at = 0;
};

namespace audiopath
{

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

inline double tempo (ByteScript& in)
{
    static constexpr double hostile[] { nan, inf, -inf, 0.0, -120.0, 1.0e7, 1.0e-300, 0.5, 999.0, 1000.0 };
    switch (in.byte() % 4)
    {
        case 0:  return hostile[in.byte() % std::size (hostile)];
        case 1:  return in.anyDouble();
        default: return 20.0 + in.upTo (2800) / 10.0;   // 20 ... 300 BPM
    }
}

inline double position (ByteScript& in)
{
    static constexpr double hostile[] { nan, inf, -inf, 1.0e300, -1.0e300, 1.0e9, 1.0e10, -0.5, 0.0, 4.25 };
    switch (in.byte() % 4)
    {
        case 0:  return hostile[in.byte() % std::size (hostile)];
        case 1:  return in.anyDouble();
        default: return in.upTo (64000) / 100.0 - 40.0;   // a jump, pre-roll included
    }
}

// One thing a host does between blocks. Every read is its own statement: the order in which a
// call's arguments are evaluated is the compiler's choice, and an input must mean the same
// with every compiler.
inline void playOneChange (ByteScript& in, ThudwellProcessor& p, test::TestPlayHead& head, juce::MidiBuffer& midi, int n,
                           int& eventsLeft)
{
    switch (in.byte() % 8)
    {
        case 0:
        {
            const int channel = 1 + in.byte() % 16, note = in.byte() & 127;
            const auto velocity = (juce::uint8) (in.byte() & 127);
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocity), in.upTo (n + 20) - 10);
            --eventsLeft;
            break;
        }
        case 1:
        {
            // Any short message: note-offs, controllers, running garbage.
            const auto status = in.byte();
            const auto first = in.byte();
            const auto second = in.byte();
            const std::uint8_t raw[] { status, first, second };
            const int length = 1 + in.byte() % 3;
            midi.addEvent (raw, length, in.upTo (n));
            --eventsLeft;
            break;
        }
        case 2:
        {
            auto& parameters = p.getParameters();
            auto* parameter = parameters[in.upTo (parameters.size())];
            parameter->setValueNotifyingHost (in.byte() / 255.0f);
            break;
        }
        case 3:
            head.bpm = tempo (in);
            head.hasBpm = in.byte() % 8 != 0;
            break;
        case 4:
            head.ppq = position (in);
            head.hasPpq = in.byte() % 8 != 0;
            break;
        case 5:
            head.playing = in.flag();
            head.hasPosition = in.byte() % 8 != 0;
            // Up to 2^62: a host's sample time far out, with room to count on.
            head.timeInSamples = in.flag() ? (juce::int64) (in.bits64() >> 2) : -1;
            break;
        case 6:
            p.previewOn = in.flag();
            p.auditionRequested = in.flag();
            break;
        default:
        {
            // A burst: a drum-roll generator, a host's note repeat.
            const int notes = std::max (0, std::min (4 * in.byte(), eventsLeft));
            for (int k = 0; k < notes; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), k * n / notes);
            eventsLeft -= notes;
            break;
        }
    }
}

// The most the main output may reach: the clipper's ceiling times the output gain while the
// clipper is on. Each may glide to a new setting over a few milliseconds, on its own, so a block
// is held to the largest ceiling times the largest gain of the last 100 ms, and only when the
// clipper was on throughout.
class RecentBound
{
public:
    // The bound for a block starting at `start` that renders with `s`, or a negative number when
    // there is none.
    double forBlock (juce::int64 start, const Settings& s, juce::int64 span)
    {
        const Setting now { start, s.clip, std::pow (10.0, s.ceiling / 20.0), std::pow (10.0, s.out_gain / 20.0) };
        if (settings.empty() || ! settings.back().sameAs (now))
            settings.push_back (now);

        double ceiling = 0.0, gain = 0.0;
        for (size_t i = settings.size(); i-- > 0;)
        {
            if (! settings[i].clip)
                return -1.0;
            ceiling = std::max (ceiling, settings[i].ceiling);
            gain = std::max (gain, settings[i].gain);
            if (settings[i].from <= start - span)
                break;   // in effect since before the span began
        }
        return ceiling * gain;
    }

private:
    struct Setting
    {
        juce::int64 from;   // the first sample it rendered
        bool clip;
        double ceiling, gain;

        bool sameAs (const Setting& o) const { return clip == o.clip && ceiling == o.ceiling && gain == o.gain; }
    };
    std::vector<Setting> settings;
};

} // namespace audiopath

// Returns an empty string when every invariant holds, else the first one broken.
inline juce::String probeAudioPath (const std::uint8_t* data, size_t size)
{
    using namespace audiopath;
    static constexpr double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0 };
    static constexpr int preparedSizes[] { 32, 64, 256, 512, 1024, 4096 };
    // Bounded so that one input plays in a fraction of a second in a sanitizer build: up to a
    // quarter of a second of audio, and about a thousand MIDI events a block (adding an event
    // to a MIDI buffer costs a walk through it).
    constexpr int largestBlock = 4096, mostBlocks = 16, mostEvents = 1100;

    ByteScript in (data, size);
    const double rate = rates[in.byte() % std::size (rates)];
    const int prepared = preparedSizes[in.byte() % std::size (preparedSizes)];
    const bool rumbleBus = in.flag();

    ThudwellProcessor p (mw::MarlLink::Presence::offline);
    test::TestPlayHead head;
    p.setPlayHead (&head);
    if (rumbleBus && ! p.getBus (false, 1)->enable (true))
        return "the rumble bus cannot be enabled";
    test::prepare (p, rate, prepared);

    const int channels = rumbleBus ? 4 : 2;
    juce::AudioBuffer<float> block (channels, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    RecentBound recent;
    juce::int64 done = 0;

    for (int b = 0; b < mostBlocks && ! in.exhausted() && done < (juce::int64) (rate / 4); ++b)
    {
        const int n = 1 + in.upTo (largestBlock);
        midi.clear();
        int eventsLeft = mostEvents;
        for (int ops = in.byte() % 8; --ops >= 0;)
            playOneChange (in, p, head, midi, n, eventsLeft);

        const auto settings = settingsFromState (p.apvts);
        const double bound = recent.forBlock (done, settings, (juce::int64) (0.1 * rate));

        block.setSize (channels, n, false, false, true);
        block.clear();
        std::size_t allocations = 0, locks = 0;
        {
            test::ScopedAllocationCounter counter;
            p.processBlock (block, midi);
            allocations = counter.allocations();
            locks = counter.locks();
        }

        const auto where = " in block " + juce::String (b) + " of " + juce::String (n) + " samples at "
                         + juce::String (rate) + " Hz";
        if (allocations != 0 || locks != 0)
            return juce::String ((int) allocations) + " allocations and " + juce::String ((int) locks) + " locks" + where;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (ch, i)))
                    return "a sample that is not finite on channel " + juce::String (ch) + where;
        const float peak = std::max (block.getMagnitude (0, 0, n), block.getMagnitude (1, 0, n));
        if (bound > 0.0 && peak > bound * 1.000001)
            return "the output peak " + juce::String (peak) + " is above the ceiling times the output gain, "
                   + juce::String (bound) + where;
        if (! std::isfinite (p.hostBpm.load()))
            return "the published tempo is not finite" + where;

        done += n;
        if (head.playing)
            head.advance (n, rate);
    }
    return {};
}

} // namespace tw::fuzz
