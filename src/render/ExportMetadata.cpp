#include "render/ExportMetadata.h"

#include "engine/Tuning.h"
#include "render/OfflineRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tw::render
{
namespace
{

constexpr int acidRootOfC = 0x30;
constexpr int loopBeats = 16;

// JUCE reads chunk values back as 32-bit ints: a value above INT_MAX is written as the int with
// the same 32 bits, which the writer stores unchanged.
juce::String uint32Value (juce::uint32 v)
{
    return juce::String ((int) v);
}

} // namespace

juce::StringPairArray hitMetadata (const Settings& settings)
{
    // A kick tuned below its key (negative fine tune) sits that much above the semitone below.
    const double note = tunedNote (settings);
    auto unity = (int) std::floor (note);
    auto fraction = std::llround ((note - unity) * 4294967296.0);
    if (fraction > 0xFFFFFFFFll)
    {
        ++unity;
        fraction = 0;
    }

    juce::StringPairArray m;
    m.set ("MidiUnityNote", juce::String (unity));
    m.set ("MidiPitchFraction", uint32Value ((juce::uint32) fraction));
    m.set ("SamplePeriod", juce::String (juce::roundToInt (1.0e9 / renderSampleRate)));   // nanoseconds
    m.set ("NumSampleLoops", "0");
    return m;
}

juce::StringPairArray loopMetadata (const Settings& settings, double bpm)
{
    auto m = hitMetadata (settings);
    m.set (juce::WavAudioFormat::acidOneShot, "0");
    m.set (juce::WavAudioFormat::acidStretch, "1");
    m.set (juce::WavAudioFormat::acidRootSet, "1");
    m.set (juce::WavAudioFormat::acidRootNote, juce::String (acidRootOfC + juce::jlimit (0, 11, settings.key)));
    m.set (juce::WavAudioFormat::acidBeats, juce::String (loopBeats));
    m.set (juce::WavAudioFormat::acidNumerator, "4");
    m.set (juce::WavAudioFormat::acidDenominator, "4");
    m.set (juce::WavAudioFormat::acidTempo, juce::String (bpm));
    return m;
}

} // namespace tw::render
