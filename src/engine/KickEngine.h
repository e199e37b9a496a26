#pragma once

#include "engine/KickVoices.h"
#include "engine/LevelRamps.h"
#include "engine/OutputChain.h"
#include "engine/Rumble.h"
#include "engine/VoiceTableExchange.h"
#include "model/SampleData.h"
#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tw
{

// The real-time kick synthesizer: three layered kick voices, the driven and filtered output
// chain and the ducked, tempo-synced rumble. It sees parameters only through the Settings
// snapshot handed to process(). One thread renders (the audio thread for the processor's
// engine, the calling thread for an offline render); setSample() may run on any other thread.
//
// The engine holds its stages and orders them; each stage owns its state:
//   LevelRamps.h      the gains that ramp when their settings change, updated once a block
//   KickVoices.h      triggers, voice allocation and the voices: body, sub, click, sample layer
//   OutputChain.h     drive (oversampled), tone, DC, punch, low cut and EQ, clipper and output
//   Rumble.h          the rumble: reverb, ping-pong delay, filters, tuning and duck
//   VoiceSynthesis.h  one voice's maths, sample by sample, shared by the live voices and the table
//   VoiceTable.h      a voice rendered ahead for settings that hold still, and its key
//   VoiceTableExchange.h  the lock-free hand-off of tables from the thread that renders them
//   Tuning.h, Xorshift.h, TriggerOrder.h   the tuned note, the noise step, the trigger order
// How a replaced sample layer stays alive until no render can read it is written down once,
// at the top of plugin/SampleLayer.cpp.
class KickEngine
{
public:
    // One kick start inside the block handed to process().
    using Trigger = KickTrigger;

    KickEngine();
    ~KickEngine();

    // Sizes every buffer, delay line and the oversampler, and resets all sound state.
    // Must not run concurrently with process(). Without withRumble (an engine for a render that
    // never plays the rumble, such as a single hit) the rumble's lines and reverb are not sized
    // and it stays silent whatever the settings say.
    void prepare (double sampleRate, int maxBlockSize, bool withRumble = true);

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

    // Voice tables. Every block asks for the table of its settings; the voices play live until
    // it is there. buildRequestedVoiceTable() renders the one asked for last and publishes it: it
    // allocates, so it runs on a thread of its own (plugin/VoiceTableWorker.h), one at a time,
    // never the audio thread. With inline tables on, the rendering thread builds the table it asks
    // for itself before the block (for offline renders, which may allocate). Without either the
    // engine renders every voice live. cancel (optional) stops a table being rendered. Returns
    // whether there was a request to take (served or not).
    bool buildRequestedVoiceTable (const std::atomic<bool>* cancel = nullptr);
    void setInlineVoiceTables (bool on) noexcept    { inlineTables = on; }
    // Whether the last block that was not idle had its voice table (tests, benchmarks).
    bool voiceTableReady() const noexcept           { return tableReady; }

    // The drive oversampler's latency in samples (unrounded), or 0 before prepare().
    double latencyInSamples() const;

    double getSampleRate() const noexcept   { return sampleRate; }

    // True when the last process() call wrote nothing but silence (every block of it idle):
    // its outputs hold only zeros. For the rendering thread.
    bool wroteSilence() const noexcept { return silent; }

    // Meters of the last rendered block, written once per block by the rendering thread.
    std::atomic<float> outputPeak { 0.0f };     // largest absolute main-output sample
    std::atomic<float> clipReduction { 0.0f };  // largest clipper gain reduction, dB >= 0
    std::atomic<float> rumblePeak { 0.0f };     // largest absolute rumble sample

    // Written by the rendering thread around every process() call, sequentially consistent: the
    // render counters by which a replaced sample layer is known to be free (plugin/SampleLayer.cpp).
    std::atomic<bool> rendering { false };
    std::atomic<std::uint64_t> completedRenders { 0 };

    // Read-only views of internal state, for tests and diagnostics.
    using VoiceView = KickVoices::View;
    VoiceView voiceView (int slot) const noexcept   { return voices.view (slot); }
    bool anyVoiceActive() const noexcept            { return voices.anyActive(); }
    int nextVoiceSlot() const noexcept              { return voices.nextSlot(); }

    // What the rumble's last rendered block used (rumble on).
    using RumbleView = Rumble::View;
    RumbleView rumbleView() const noexcept          { return rumble.view(); }

private:
    // One block of at most maxBlockSize samples; trigger offsets are taken relative to
    // offsetBase, so the chunks of an oversized block need no trigger list of their own.
    void processBlock (const Settings& s, double bpm, const Trigger* triggers, int numTriggers,
                       int offsetBase, float* const* mainOut, float* const* rumbleOut, int numSamples);

    // Idle: no voice sounds and every stage (the rumble as far as these Settings let it sound)
    // has died away, so a block would compute silence.
    bool isIdle (const Settings& s, int numTriggers) const noexcept;
    void writeSilence (float* const* mainOut, float* const* rumbleOut, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    bool prepared = false;
    bool idle = false;   // the last block was skipped
    bool silent = false; // every block of the last process() call was skipped
    bool inlineTables = false;
    bool tableReady = false;
    std::shared_ptr<const SampleData> sample;
    std::atomic<const SampleData*> publishedSample { nullptr };

    // The voice table for the block's settings, asked for and found (or built inline).
    const VoiceTable* findVoiceTable (const VoiceTableKey& key);

    VoiceTableExchange voiceTables;   // before the stages: destroyed after them
    LevelRamps ramps;
    KickVoices voices;
    OutputChain chain;
    Rumble rumble;
    juce::AudioBuffer<float> kickBuffer, subBuffer;   // the voices' kick and sub of the block

    JUCE_DECLARE_NON_COPYABLE (KickEngine)
};

} // namespace tw
