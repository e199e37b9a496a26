#pragma once

#include "model/SampleData.h"
#include "model/Settings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tw
{

// What one voice's table depends on: the settings that shape a voice, the sample rate, the
// sample layer (by address, and only while it lives: see VoiceTable::serves)
// and the voice's frequency. Compared bit for bit, so it can travel between threads as words.
struct VoiceTableKey
{
    enum Word
    {
        bodyWave, bodyLevel, pitchAmount, pitchTime, pitchBend, attack, hold, decay, decayCurve, phase,
        subLevel, subDecay, subFade, clickType, clickLevel, clickTone, clickDecay,
        sampleLevel, samplePitch, sampleStart, sampleDecay, driveSub,
        rateLow, rateHigh, layerLow, layerHigh, frequency, numWords
    };
    std::array<std::uint32_t, numWords> words {};

    static VoiceTableKey of (const Settings& s, double sampleRate, const SampleData* layer, float frequency) noexcept;

    // The voice's settings as the key holds them; the others at their defaults.
    Settings settings() const noexcept;
    double sampleRate() const noexcept;
    const SampleData* layer() const noexcept;
    float voiceFrequency() const noexcept;

    bool operator== (const VoiceTableKey&) const = default;
    // Equal but for the frequency: the same sound, voices of any pitch.
    bool sameSound (const VoiceTableKey& other) const noexcept;
};

// One voice rendered ahead, from its start to its end, at full velocity without a steal fade:
// per sample the terms the live voice adds up, so that playing it does the same float
// operations in the same order as the live voice. Inside the click window the click is left
// out (its noise is seeded per kick): the body and the sample terms are kept apart for the
// player to add the live click between them. Past the window the click is silent and the layer
// sum is stored whole.
struct VoiceTable
{
    VoiceTableKey key;
    // The key's sample layer, not kept alive: once it is gone another layer may take its
    // address, and the table no longer matches any key.
    std::weak_ptr<const SampleData> layer;
    int length = 0;       // samples the voice sounds
    int windowEnd = 0;    // samples of it inside the click window
    std::vector<float> layers;    // body term inside the window, the whole layer sum after it
    std::vector<float> sampled;   // the sample term, inside the window
    std::vector<float> sub;       // the sub term
    // The voice's state after n samples, n = 0 ... length: where a live voice takes over.
    std::vector<double> bodyPhase;
    std::vector<double> time;   // and its clock: the player needs no clock of its own past the window
    std::vector<double> samplePosition;   // empty when the sample layer does not sound

    // The table of exactly this key, its layer still alive. Lock-free.
    bool serves (const VoiceTableKey& k) const noexcept
    {
        return key == k && (k.layer() == nullptr || ! layer.expired());
    }
};

// Renders the table for a key. layer must be the key's layer (or null when the key has none);
// it is released when the table is rendered.
// Allocates and takes about as long as rendering the voice live; null when the voice would be
// too long to keep (many seconds at a high rate) or when cancel turns true meanwhile.
std::unique_ptr<VoiceTable> renderVoiceTable (const VoiceTableKey& key, std::shared_ptr<const SampleData> layer,
                                              const std::atomic<bool>* cancel = nullptr);

} // namespace tw
