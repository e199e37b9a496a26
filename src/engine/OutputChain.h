#pragma once

#include "engine/Biquad.h"
#include "engine/HalfBandOversampler.h"
#include "engine/LevelRamps.h"
#include "engine/StateVariableFilter.h"
#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tw
{

// The kick's way to the outputs: drive (oversampled), tone, DC, punch, low cut and EQ, then the
// sum with the rumble, the clipper and the output gain.
class OutputChain
{
public:
    OutputChain();
    ~OutputChain();

    // Sizes the oversamplers and the dry path's buffers. Allocates.
    void prepare (double sampleRate, int maxBlockSize);
    // Silences every filter and oversampler, as prepare() leaves them.
    void reset() noexcept;
    bool isPrepared() const noexcept { return prepared; }

    // The kick (the voices' kick; the sub is added before the punch) through drive, tone, DC,
    // punch and EQ, in place.
    void process (const Settings& s, LevelRamps& ramps, float* kick, const float* sub, int numSamples);

    struct Meters
    {
        float peak;        // largest absolute main-output sample
        float reduction;   // largest clipper gain reduction, dB >= 0
    };
    // The processed kick and the rumble through the clipper and the output gain to the buses:
    // mainOut holds two channel pointers; rumbleOut is null or two more (the rumble's own bus).
    Meters writeOutput (const Settings& s, LevelRamps& ramps, const float* kick, const float* rumbleLeft,
                        const float* rumbleRight, float* const* mainOut, float* const* rumbleOut, int numSamples);

    // Every filter state has died away below -140 dBFS and no filter glides: with a silent input
    // a block would compute silence. The oversampler's short filters are run dry by then.
    bool isIdle (const Settings& s) const noexcept;
    // What the filters still hold would decay to exactly 0 (flushed) within a second or so: it is
    // set to 0 at once, and a working punch shaper to its resting state (its gain would stall a
    // rounding step short of 1). The low-cut filters at 25 Hz would otherwise carry the rounding
    // of these last traces into the next kick: an idle engine plays it as a freshly prepared one.
    void settle (const Settings& s) noexcept;

    // The drive oversampler's latency in samples (unrounded), or 0 before prepare().
    double latencyInSamples() const;

private:
    static constexpr float quietLevel = 1.0e-7f;
    // The last undriven kick samples, oldest first from dryHistoryWrite: when the dry path is
    // heard again its filters are run over them first, so they carry on as if they had never
    // stopped (their memory is far shorter than this).
    static constexpr int dryHistoryLength = 512;

    // A change of the five filter settings glides there: the sections are designed afresh every
    // few samples along the way, so their states never meet a jump in the coefficients.
    struct FilterValues
    {
        float lowCut, eqLow, eqMid, eqMidFreq, eqHigh;
    };
    static FilterValues filterValuesOf (const Settings& s) noexcept;

    void applyDrive (const Settings& s, const LevelRamps& ramps, float* kick, int numSamples);
    // The drive curve over the oversampled block, in place.
    void shape (const Settings& s, float* x, int n) noexcept;
    void primeDryPath();
    void keepDryHistory (const float* dry, int numSamples) noexcept;
    void updateFilters (const Settings& s);
    void designFilters (const FilterValues& v, bool onlyMoved) noexcept;
    // Tone, DC blocker, drive mix, the sub, punch and (withEq) low cut and EQ in one pass, so
    // their recursions overlap.
    void applyToneToEq (const Settings& s, const LevelRamps& ramps, float* kick, const float* sub, int numSamples, bool withEq);
    // Low cut and EQ while their settings glide.
    void glideEq (float* kick, int numSamples);
    void runEq (float* kick, int numSamples) noexcept;

    struct State
    {
        bool dryAligned = false;
        int dryHistoryWrite = 0, dryHistoryFill = 0;
        float dcX1 = 0.0f, dcY1 = 0.0f;
        float crushHeld = 0.0f;
        double crushCount = 0.0;   // in ticks of the Crush hold's 96 kHz clock
        float toneState[2] {};
        float punchEnv[2] {};
        float punchGain = 1.0f;
        Biquad lowCut1, lowCut2, lowShelf, midPeak, highShelf;
        Settings filterSettings;
        bool filtersDirty = true;
        FilterValues filterFrom {}, filterTo {}, filterNow {};
        int filterRampLeft = 0;
    };

    State state;
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    int glideSamples = 240;   // as long as a level's ramp
    bool prepared = false;
    HalfBandOversampler oversampler;
    // The dry kick of a partial drive mix runs through filters of its own, only while it is heard.
    HalfBandOversampler dryOversampler;
    juce::AudioBuffer<float> dryBuffer;   // the undriven kick of the block
    std::vector<float> dryHistory, dryPrimeScratch;
    struct PunchCoefficients
    {
        float fastAttackStep, fastReleaseStep, slowAttackStep, slowReleaseStep, smoothing;
    } punchCoefficients {};   // depend on the rate only
    SvfCoefficientCache toneFilter;
};

} // namespace tw
