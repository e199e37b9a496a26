#pragma once

#include "engine/Biquad.h"
#include "engine/SmoothRamp.h"
#include "engine/RumbleReverb.h"
#include "engine/StateVariableFilter.h"
#include "plugin/SampleData.h"
#include "plugin/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce::dsp
{
template <typename SampleType> class Oversampling;
}

namespace tw
{

// The real-time kick synthesizer: three layered kick voices, the driven and filtered output
// chain and the ducked, tempo-synced rumble. It sees parameters only through the Settings
// snapshot handed to process(). One thread renders (the audio thread for the processor's
// engine, the calling thread for an offline render); setSample() may run on any other thread.
//
// Where things live:
//   KickEngine.cpp    prepare, the sample layer's pointer, process() and the order of one block
//   KickVoice.cpp     triggers, voice allocation and the voices: body, sub, click, sample layer
//   OutputChain.cpp   drive (oversampled), tone, DC, punch, low cut and EQ, clipper and output
//   Rumble.cpp        the rumble: reverb, ping-pong delay, filters, tuning and duck
//   Tuning.h, Xorshift.h, TriggerOrder.h   the tuned note, the noise step, the trigger order
// How a replaced sample layer stays alive until no render can read it is written down once,
// at the top of plugin/SampleLayer.cpp.
class KickEngine
{
public:
    // One kick start inside the block handed to process().
    struct Trigger
    {
        int offset;       // sample index within the block
        float velocity;   // 0..1, clamped by the engine
        int note;         // MIDI note, or -1 when the kick has none
    };

    KickEngine();
    ~KickEngine();

    // Sizes every buffer, delay line and the oversampler, and resets all sound state.
    // Must not run concurrently with process().
    void prepare (double sampleRate, int maxBlockSize);

    // Silences everything that sounds or rings: the voices, the output chain's filters and
    // oversamplers, the rumble's reverb, echoes and filters, as prepare() leaves them, and the
    // gains jump to the next block's settings. Allocates nothing; must not run concurrently
    // with process().
    void reset() noexcept;

    // Publishes a new sample layer (or none). The audio thread reads it through a raw pointer and
    // never frees one: whoever replaces a layer keeps the old one alive until no render can be
    // reading it (see plugin/SampleLayer.cpp). Calls from the rendering thread itself, as offline
    // renders make them, are trivially safe.
    void setSample (std::shared_ptr<const SampleData> layer);

    // The current sample layer, for non-audio readers (drop zone, offline renders).
    std::shared_ptr<const SampleData> getSample() const;

    // Renders numSamples samples: mainOut holds two channel pointers (overwritten); rumbleOut
    // is null or two channel pointers of the second bus (overwritten too). Triggers are
    // handled in array order; bpm only sets the rumble's delay length. Blocks longer than the
    // prepared size are rendered in prepared-size chunks.
    void process (const Settings& settings, double bpm, const Trigger* triggers, int numTriggers,
                  float* const* mainOut, float* const* rumbleOut, int numSamples);

    // The drive oversampler's latency in samples (unrounded), or 0 before prepare().
    double latencyInSamples() const;

    int getMaxBlockSize() const noexcept    { return maxBlockSize; }
    double getSampleRate() const noexcept   { return sampleRate; }

    // Meters of the last rendered block, written once per block by the rendering thread.
    std::atomic<float> outputPeak { 0.0f };     // largest absolute main-output sample
    std::atomic<float> clipReduction { 0.0f };  // largest clipper gain reduction, dB >= 0
    std::atomic<float> rumblePeak { 0.0f };     // largest absolute rumble sample

    // Written by the rendering thread around every process() call, sequentially consistent: the
    // render counters by which a replaced sample layer is known to be free (plugin/SampleLayer.cpp).
    std::atomic<bool> rendering { false };
    std::atomic<std::uint64_t> completedRenders { 0 };

    // Read-only views of internal state, for tests and diagnostics.
    struct VoiceView
    {
        bool active;
        double time;
        float frequency, glideFrom, glideTime, fadeGain, fadeStep;
    };
    VoiceView voiceView (int slot) const noexcept;
    bool anyVoiceActive() const noexcept;
    int nextVoiceSlot() const noexcept      { return nextVoice; }

    // What the rumble's last rendered block used (rumble on).
    struct RumbleView
    {
        int delaySamples;
        double resonatorHz, highPassHz;
    };
    RumbleView rumbleView() const noexcept  { return lastRumble; }

private:
    static constexpr int numVoices = 3;
    static constexpr int maxKickPositions = 64;

    struct Voice
    {
        bool active = false;
        double time = 0.0;
        double bodyPhase = 0.0;
        float velocityGain = 1.0f;
        float frequency = 50.0f;
        float glideFrom = 50.0f;
        float glideTime = 0.0f;
        float fadeGain = 1.0f;
        float fadeStep = 0.0f;
        float metalPhase[6] {};
        float beaterPhase = 0.0f;
        float impulse = 1.0f;
        float filterState[4] {};
        std::uint32_t noiseState = 1234567u;
        double samplePosition = 0.0;
    };

    struct VoiceConstants;

    // One block of at most maxBlockSize samples; trigger offsets are taken relative to
    // offsetBase, so the chunks of an oversized block need no trigger list of their own.
    void processBlock (const Settings& s, double bpm, const Trigger* triggers, int numTriggers,
                       int offsetBase, float* const* mainOut, float* const* rumbleOut, int numSamples);

    float triggerFrequency (const Settings& s, int note) const;
    void startVoice (const Settings& s, int offset, float velocity, int note);
    // blockOffset: where kickOut[0] lies in the block, for the levels that ramp.
    void renderVoice (Voice& v, const Settings& s, float* kickOut, float* subOut, int blockOffset, int numSamples);

    // The gains that ramp (an S-curve over rampSeconds) instead of stepping when their settings
    // change between blocks.
    enum Ramp { outRamp, ceilingRamp, bodyRamp, clickRamp, sampleRamp, subRamp, mixRamp, rumbleLevelRamp,
                duckRamp, numRamps };
    static constexpr double rampSeconds = 0.005;
    void updateRamps (const Settings& s, int numSamples) noexcept;
    bool ramping (Ramp r) const noexcept { return rampsInBlock[r]; }
    // The block's values of a ramp, filled with its setting when it does not move this block.
    const float* rampOrFill (Ramp r, int numSamples) noexcept;
    const float* rampValues (Ramp r) const noexcept { return rampBuffer.getReadPointer (r); }
    float rampTarget (Ramp r) const noexcept { return ramps[r].getTarget(); }
    // The switch turns the rumble off at once (it freezes, as specified for the switch); a level
    // turned down to 0 fades out first.
    bool rumbleOff (const Settings& s) const noexcept
    {
        return ! s.rmb_on || (rampTarget (rumbleLevelRamp) <= 0.0f && ! ramping (rumbleLevelRamp));
    }

    void applyDrive (const Settings& s, int numSamples);
    void primeDryPath();
    void keepDryHistory (const float* dry, int numSamples) noexcept;
    void applyToneDcAndMix (const Settings& s, int numSamples);
    void updateFilters (const Settings& s);
    void applyPunchAndEq (const Settings& s, int numSamples);
    void runEq (float* kick, int numSamples) noexcept;
    float renderRumble (const Settings& s, double bpm, int numSamples);
    void feedRumbleReverb (const Settings& s, int numSamples);
    static juce::Reverb::Parameters rumbleReverbParameters (float roomSize);
    void writeOutput (const Settings& s, float* const* mainOut, float* const* rumbleOut, int numSamples);

    // Idle: no voice sounds and every state of the chain and of the rumble (as far as these
    // Settings let it sound) has died away, so a block would compute silence. The chain's
    // filters decay to nothing and must fall below -140 dBFS. juce::Reverb's rounding (its
    // guard against subnormal numbers quantises to steps of 7.45e-9) keeps its combs circling
    // small values for ever, up to about 1e-5 at the longest decay: a floor the rumble never
    // leaves, which reaches its output near -100 dBFS. The rumble counts as died away once its
    // reverb has fallen to that floor and everything it feeds is below -90 dBFS.
    bool isIdle (const Settings& s, int numTriggers) const noexcept;
    void writeSilence (float* const* mainOut, float* const* rumbleOut, int numSamples) noexcept;
    void settleChain (const Settings& s) noexcept;
    static constexpr float quietLevel = 1.0e-7f;
    static constexpr float reverbQuietLevel = 2.0e-5f;
    static constexpr float rumbleQuietLevel = 3.0e-5f;

    // Voices
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    std::array<Voice, numVoices> voices {};
    int nextVoice = 0;
    float lastFrequency = 50.0f;
    std::shared_ptr<const SampleData> sample;
    std::atomic<const SampleData*> publishedSample { nullptr };

    juce::AudioBuffer<float> kickBuffer, subBuffer, rumbleBuffer;

    // Output chain
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    // The dry kick of a partial drive mix runs through filters of its own, only while it is heard.
    std::unique_ptr<juce::dsp::Oversampling<float>> dryOversampler;
    bool dryAligned = false;
    // The last undriven kick samples, oldest first from dryHistoryWrite: when the dry path is
    // heard again its filters are run over them first, so they carry on as if they had never
    // stopped (their memory is far shorter than this).
    static constexpr int dryHistoryLength = 512;
    std::vector<float> dryHistory, dryPrimeScratch;
    int dryHistoryWrite = 0, dryHistoryFill = 0;
    float dcX1 = 0.0f, dcY1 = 0.0f;
    float crushHeld = 0.0f;
    double crushCount = 0.0;   // in ticks of the Crush hold's 96 kHz clock
    float toneState[2] {};
    float punchEnv[2] {};
    float punchGain = 1.0f;
    struct PunchCoefficients
    {
        float fastAttack, fastRelease, slowAttack, slowRelease, smoothing;
    } punchCoefficients {};   // depend on the rate only
    Biquad lowCut1, lowCut2, lowShelf, midPeak, highShelf;
    Settings filterSettings;
    bool filtersDirty = true;
    // A change of the five filter settings glides there: the sections are designed afresh every
    // few samples along the way, so their states never meet a jump in the coefficients.
    struct FilterValues
    {
        float lowCut, eqLow, eqMid, eqMidFreq, eqHigh;
    };
    static FilterValues filterValuesOf (const Settings& s) noexcept;
    void designFilters (const FilterValues& v, bool onlyMoved) noexcept;
    FilterValues filterFrom {}, filterTo {}, filterNow {};
    int filterRampLeft = 0;

    std::array<SmoothRamp, numRamps> ramps;
    std::array<bool, numRamps> rampsInBlock {};
    bool rampsSnapped = false;
    bool voiceLevelsRamp = false;   // one of the four layer levels moves this block
    float outGainDb = 0.0f, outGainNow = 1.0f, ceilingDb = 0.0f, ceilingGainNow = 1.0f;   // the two last converted   // set once the ramps stand on the block's settings
    int rampSamples = 240;
    juce::AudioBuffer<float> rampBuffer;   // one channel per ramp, the block's values while it ramps

    std::array<int, maxKickPositions> kickPositions {};
    int numKickPositions = 0;

    // Filter coefficients of the drive tone, the rumble's filters and the clicks, kept while
    // their settings hold still.
    SvfCoefficientCache toneFilter, rumbleLowPass, rumbleResonator, rumbleHighPass, rumbleSide;
    SvfCoefficientCache clickFilters[3];

    // Rumble
    RumbleReverb reverb;
    float lastRoomSize = -1.0f;
    std::vector<float> delayLeft, delayRight;
    int delayWrite = 0;
    RumbleView lastRumble { 1, 0.0, 0.0 };
    float feedbackFilter[2] {};
    float lowPassState[2][2][2] {};
    float tuneState[2][2] {};
    float highPassState[2][2][2] {};
    float sideState[2] {};
    double timeSinceKick = 10.0;

    bool idle = false;             // the last block was skipped
    int samplesWithoutVoice = 0;   // since the last voice ended, up to a second
    int quietLineWrites = 0;       // samples in a row written into the delay lines below 3 x rumbleQuietLevel
    int quietRumble = 0;           // samples in a row the undecked rumble stayed below rumbleQuietLevel

    JUCE_DECLARE_NON_COPYABLE (KickEngine)
};

} // namespace tw
