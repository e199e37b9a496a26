#pragma once

#include "engine/LevelRamps.h"
#include "engine/StateVariableFilter.h"
#include "engine/VoiceSynthesis.h"
#include "engine/VoiceTable.h"
#include "model/SampleData.h"
#include "model/Settings.h"

#include <array>
#include <cstdint>
#include <span>

namespace tw
{

// One kick start inside the block handed to the engine.
struct KickTrigger
{
    int offset;       // sample index within the block
    float velocity;   // 0..1, clamped by the engine
    int note;         // MIDI note, or -1 when the kick has none
};

// The three layered kick voices (body, sub, click and sample layer each), their allocation and
// the steal fade of a voice a new kick replaces. A voice plays from a voice table (rendered
// ahead for the block's settings) when the table holds exactly what it would compute: every
// block since its start had these settings and steady levels, it does not glide and its
// frequency is the table's. Otherwise, and whenever no table is there, it renders live.
class KickVoices
{
public:
    static constexpr int numVoices = 3;

    void prepare (double sampleRate);
    // Silences every voice, as prepare() leaves them.
    void reset() noexcept;

    // Renders one block into kick and sub (overwritten): the voices ring up to each trigger,
    // then the trigger starts its own voice. Trigger offsets are taken relative to offsetBase.
    // layer is the sample layer to play, or null; key is tableKey (s, layer) and table null or
    // the table of that key.
    void process (const Settings& s, const LevelRamps& ramps, const SampleData* layer, const VoiceTableKey& key,
                  const VoiceTable* table, const KickTrigger* triggers, int numTriggers, int offsetBase, float* kick,
                  float* sub, int numSamples) noexcept;
    // The table the voices can use now: these settings at the pitch of the kick started last
    // (the key's pitch before any kick).
    VoiceTableKey tableKey (const Settings& s, const SampleData* layer) const noexcept;
    // A block the engine skips as silent: it starts no kick.
    void skip() noexcept { state.numKickStarts = 0; }

    // Where the last block's kicks started, in order (at most maxKickStarts of them).
    std::span<const int> kickStarts() const noexcept
    {
        return { state.kickStarts.data(), (size_t) state.numKickStarts };
    }

    bool anyActive() const noexcept;
    // No voice sounds, none has for long enough that what follows (the drive oversampler's
    // short filters) has run dry.
    bool isIdle() const noexcept { return ! anyActive() && state.samplesWithoutVoice >= 1024; }

    struct View
    {
        bool active;
        double time;
        float frequency, glideFrom, glideTime, fadeGain, fadeStep;
        bool fromTable;   // its last block began from the voice table
    };
    View view (int slot) const noexcept;
    int nextSlot() const noexcept { return state.nextVoice; }

private:
    static constexpr int maxKickStarts = 64;

    using Voice = voice::VoiceState;

    float triggerFrequency (const Settings& s, int note) const;
    void startVoice (const Settings& s, const SampleData* layer, int offset, float velocity, int note);
    // blockOffset: where kickOut[0] lies in the block, for the levels that ramp.
    void renderVoice (Voice& v, const Settings& s, const LevelRamps& ramps, const SampleData* layer,
                      const VoiceTable* table, float* kickOut, float* subOut, int blockOffset, int numSamples);

    struct State
    {
        std::array<Voice, numVoices> voices {};
        int nextVoice = 0;
        float lastFrequency = 50.0f;
        bool anyStarted = false;           // since the reset: lastFrequency is a kick's
        VoiceTableKey lastKey;             // of the last block rendered
        int samplesWithoutVoice = 0;   // since the last voice ended, up to a second
        std::array<int, maxKickStarts> kickStarts {};
        int numKickStarts = 0;
    };
    // As reset() leaves it: no voice has sounded for a second.
    State freshState() const noexcept;

    State state;
    double sampleRate = 48000.0;
    // Filter coefficients of the clicks, kept while their settings hold still.
    SvfCoefficientCache clickFilters[3];
};

} // namespace tw
