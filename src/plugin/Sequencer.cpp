#include "plugin/Sequencer.h"

#include "engine/Xorshift.h"
#include "plugin/TriggerList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw
{
namespace
{

constexpr double minimumBpm = 20.0;
constexpr float rollFollowVelocity = 0.612f;

float firstHitVelocity (int code)
{
    switch (code)
    {
        case stepOn:     return 0.82f;
        case stepAccent: return 1.0f;
        case stepGhost:  return 0.45f;
        case stepRollX2:
        case stepRollX3: return 0.72f;
        default:         return 0.0f;
    }
}

int hitsForCode (int code)
{
    return code == stepRollX2 ? 2 : code == stepRollX3 ? 3 : 1;
}

double samplesPerBeat (double bpm, double sampleRate)
{
    return sampleRate * 60.0 / std::max (bpm, minimumBpm);
}

// A well-mixed, non-zero xorshift state for one hit: the seed, the step number on the timeline
// and the hit within the step go through a 64-bit finaliser, so neighbouring hits get
// unrelated nudges.
juce::uint32 hitState (juce::uint32 seed, juce::int64 step, int hit)
{
    auto z = (juce::uint64) step * 0x9E3779B97F4A7C15ull + (juce::uint64) hit * 0xD1B54A32D192ED03ull + seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const auto state = (juce::uint32) (z ^ (z >> 32));
    return state != 0 ? state : 0x2545F491u;   // xorshift never leaves 0
}

// Maps a 32-bit draw to [-1, 1).
double bipolar (juce::uint32 r)
{
    return (double) r / 4294967296.0 * 2.0 - 1.0;
}

// How far the arithmetic in beats may leave a hit from a whole sample it is due on: a few units
// in the last place of the block's position on the timeline, in samples, and never more than a
// hundredth of a sample. Hits closer than that to a whole sample land on it.
double roundingSlack (double blockStartSamples)
{
    return std::min (0.01, 1.0e-6 + std::abs (blockStartSamples) * 8.0 * std::numeric_limits<double>::epsilon());
}

double onWholeSampleWhenDue (double samples, double slack)
{
    const double nearest = std::round (samples);
    return std::abs (samples - nearest) <= slack ? nearest : samples;
}

void append (std::vector<KickEngine::Trigger>& out, const KickEngine::Trigger& t) { out.push_back (t); }
void append (TriggerList& out, const KickEngine::Trigger& t) noexcept               { out.add (t); }

template <typename Out>
int collectInto (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                 Out& out, juce::uint32 humaniseSeed)
{
    jassert (sampleRate > 0.0);
    if (! Sequencer::usableTempo (bpm) || ! Sequencer::usablePosition (ppqStart) || ! (sampleRate > 0.0))
        return -1;

    const double e = Pattern::stepBeats (pattern.rate);
    const int length = juce::jlimit (1, 16, pattern.length);
    const int current = ppqStart < 0.0 ? -1 : (int) ((juce::int64) std::floor (ppqStart / e) % length);

    const double s = samplesPerBeat (bpm, sampleRate);
    const double windowEnd = ppqStart + Sequencer::blockBeats (bpm, sampleRate, numSamples);
    if (numSamples <= 0 || ! Sequencer::usablePosition (windowEnd))
        return current;

    const auto first = (juce::int64) std::floor (ppqStart / e);
    const auto last = (juce::int64) std::floor (windowEnd / e);
    const bool humanise = pattern.humanize > 0.0f;
    const double slack = roundingSlack (ppqStart * s);

    // One step either side: a swung or humanised hit of a neighbouring step is still emitted
    // in the block where its time falls.
    for (auto i = std::max<juce::int64> (first - 1, 0); i <= last + 1; ++i)
    {
        const int code = pattern.steps[(size_t) (i % length)];
        const float velocity = firstHitVelocity (code);
        if (velocity <= 0.0f)
            continue;

        const int hits = hitsForCode (code);
        const double stepStart = (double) i * e + ((i % 2) != 0 ? pattern.swing * e * 0.5 : 0.0);

        for (int j = 0; j < hits; ++j)
        {
            double t = stepStart + j * e / hits;
            double v = j == 0 ? velocity : rollFollowVelocity;

            if (humanise)
            {
                const auto r1 = xorshift32 (hitState (humaniseSeed, i, j));
                const auto r2 = xorshift32 (r1);
                // Up to 4 ms either way, in beats at the host's own tempo; up to 15 % louder or softer.
                t += pattern.humanize * bipolar (r1) * 0.004 * bpm / 60.0;
                v *= 1.0 + bipolar (r2) * pattern.humanize * 0.15;
            }

            // Where the hit falls in the block, in samples. Counted in samples rather than in
            // beats, a hit due on the block's last boundary belongs to exactly one of the two
            // blocks that meet there.
            const double at = onWholeSampleWhenDue ((t - ppqStart) * s, slack);
            if (at >= 0.0 && at < numSamples)
                append (out, { juce::jlimit (0, numSamples - 1, (int) at), juce::jlimit (0.05f, 1.0f, (float) v), -1 });
        }
    }

    return current;
}

} // namespace

bool Sequencer::usableTempo (double bpm) noexcept
{
    return bpm >= slowestBpm && bpm <= fastestBpm;   // false for NaN too
}

bool Sequencer::usablePosition (double ppq) noexcept
{
    return std::abs (ppq) <= farthestBeat;   // false for NaN and infinities too
}

double Sequencer::blockBeats (double bpm, double sampleRate, int numSamples)
{
    return numSamples / samplesPerBeat (bpm, sampleRate);
}

int Sequencer::collect (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                        std::vector<KickEngine::Trigger>& out, juce::uint32 humaniseSeed)
{
    return collectInto (pattern, ppqStart, bpm, sampleRate, numSamples, out, humaniseSeed);
}

int Sequencer::collect (const Pattern& pattern, double ppqStart, double bpm, double sampleRate, int numSamples,
                        TriggerList& out, juce::uint32 humaniseSeed)
{
    return collectInto (pattern, ppqStart, bpm, sampleRate, numSamples, out, humaniseSeed);
}

} // namespace tw
