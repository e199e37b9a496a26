/*
 * Renders one voice ahead of time into per-sample arrays, and packs the inputs that decide its
 * sound into an array of 32-bit words. renderVoiceTable takes the settings back out of that key
 * instead of receiving them separately, so a setting the key leaves out cannot influence a table.
 * It then derives the voice's constants, refuses a voice that is too long, and runs recordVoice
 * for the chosen body wave inside the CPU dispatch. Packing and unpacking walk the same list of
 * fields, which keeps the two directions in step.
 */
#include "engine/VoiceTable.h"

#include "engine/CpuDispatch.h"
#include "engine/VoiceChunk.h"

#include <bit>
#include <cmath>

namespace tw
{
namespace
{

// Calls fn (word, field) for every setting the key holds; Self may be const or not.
template <typename Self, typename Fn>
void visitVoiceSettings (Self& s, Fn&& fn)
{
    using W = VoiceTableKey;
    // Both directions depend on this one list: of() passes const settings and reads them,
    // settings() passes a fresh object and fills it. A setting that shapes the voice but is left
    // out here would be rendered at its default, and two sounds differing only in it would get
    // equal keys.
    fn (W::bodyWave, s.body_wave);     fn (W::bodyLevel, s.body_level);   fn (W::pitchAmount, s.pitch_amt);
    fn (W::pitchTime, s.pitch_time);   fn (W::pitchBend, s.pitch_bend);   fn (W::attack, s.attack);
    fn (W::hold, s.hold);              fn (W::decay, s.decay);            fn (W::decayCurve, s.decay_curve);
    fn (W::phase, s.phase);            fn (W::subLevel, s.sub_level);     fn (W::subDecay, s.sub_decay);
    fn (W::subFade, s.sub_fade);       fn (W::clickType, s.click_type);   fn (W::clickLevel, s.click_level);
    fn (W::clickTone, s.click_tone);   fn (W::clickDecay, s.click_decay); fn (W::sampleLevel, s.smp_level);
    fn (W::samplePitch, s.smp_pitch);  fn (W::sampleStart, s.smp_start);  fn (W::sampleDecay, s.smp_decay);
    fn (W::driveSub, s.drive_sub);
}

// The words carry bit patterns, not converted numbers: 1.0f becomes 0x3f800000. Key comparison is
// therefore stricter than float comparison for zeros, as 0.0f and -0.0f give different words,
// while a NaN matches itself when its bits are the same.
template <typename T>
std::uint32_t toWord (T value) noexcept
{
    // bit_cast needs source and target of equal size, so a bool goes through 1 or 0 instead. A
    // field of another size, such as a double, fails to compile rather than losing bits.
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1u : 0u;
    else
        return std::bit_cast<std::uint32_t> (value);
}

// Undoes toWord. T cannot be deduced from a word, so the caller names the field's type.
template <typename T>
T fromWord (std::uint32_t word) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        return word != 0;
    else
        return std::bit_cast<T> (word);
}

// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// Low 1 and high 2 give 0x200000001.
std::uint64_t joined (std::uint32_t low, std::uint32_t high) noexcept
{
    return (std::uint64_t) high << 32 | low;
}

// No table for voices longer than this: 22 s at 48 kHz, 5.5 s at 192 kHz, about 25 MB.
constexpr double longestTable = 1 << 20;

// The voice's samples with its body wave fixed, as renderVoiceSamples in KickVoices.cpp runs
// them, recording the terms instead of adding them to an output.
template <int Wave>
bool recordVoice (voice::VoiceState& v, const voice::VoiceConstants& c, VoiceTable& table,
                  const std::atomic<bool>* cancel)
{
    using namespace voice;
    // The state arrays get an entry before the first sample and one after each sample, so they end
    // one longer than the term arrays: three samples leave three sub terms but four phases. Entry
    // n is then the state after n samples.
    table.bodyPhase.push_back (v.bodyPhase);
    // advanceVoice's clock, step for step (the table's voice has no steal fade).
    double clock = v.time;
    table.time.push_back (clock);
    const bool samplesMove = c.sampleFrames != nullptr;
    if (samplesMove)
        table.samplePosition.push_back (v.samplePosition);

    Chunk k;
    // No end condition here: the loop leaves when a chunk reports that the voice has ended, or on
    // cancel. Since from moves by a full chunkLength each time, only the last chunk may be
    // shorter, or the indices below would drift from the array positions.
    for (int from = 0;; from += chunkLength)
    {
        // True once in 4096 samples, at from = 4064, 8160 and so on, so a voice that ends earlier
        // runs to its end whatever cancel says. chunkLength has to land on those values: steps of
        // 32 do, steps of 64 would jump over them and cancel would not be read. Relaxed order is
        // enough, as the flag only stops the work and announces no other data.
        if ((from & 4095) == 4064 && cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return false;

        runClock (v, c, k, chunkLength);
        steadyLayers<Wave> (v, c, k);
        for (int j = 0; j < k.length; ++j)
        {
            // Multiplied left to right on purpose: regrouping, for instance folding the gain into
            // the envelope first, can round differently and break the bit-for-bit match with the
            // live voice.
            const float bodyTerm = k.body[j] * k.envelope[j] * c.bodyGain;
            const float sampleTerm = k.sampled[j] * c.sampleGain;
            if (clickSounds (c, k.t[j]))
            {
                // Inside the window, which starts the voice: the player adds the click.
                table.layers.push_back (bodyTerm);
                table.sampled.push_back (sampleTerm);
                // One past the last window sample: from = 32 and j = 5 give 38. Because the window
                // starts at sample 0, this is also the size of sampled. It stays 0 when the click
                // does not sound.
                table.windowEnd = from + j + 1;
            }
            else
            {
                // What clickLayer gives past the window, at the click's level.
                table.layers.push_back (layerSum (bodyTerm, 0.0f * c.clickGain, sampleTerm));
            }
            table.sub.push_back (k.sub[j] * c.subGain);
            table.bodyPhase.push_back (k.bodyPhase[j]);
            // Summed step by step rather than computed as index times step, since the two round
            // differently and a live voice taking over must find the clock it would have reached
            // itself.
            clock += c.secondsPerSampleD;
            table.time.push_back (clock);
            if (samplesMove)
                table.samplePosition.push_back (k.samplePosition[j]);
        }
        if (k.ended)
        {
            // With chunks of 32, a voice that ends after 10 samples of its third chunk has from =
            // 64 and a length of 74.
            table.length = from + k.length;
            return true;
        }
    }
}

} // namespace

// The rate is a double, so its bits fill two words: 48000.0 is 0x40E7700000000000, giving rateHigh
// 0x40E77000 and rateLow 0. The layer enters by address alone; its sample data is not looked at.
VoiceTableKey VoiceTableKey::of (const Settings& s, double sampleRate, const SampleData* layer, float frequency) noexcept
{
    VoiceTableKey key;
    visitVoiceSettings (s, [&] (Word w, const auto& field) { key.words[(size_t) w] = toWord (field); });
    const auto rate = std::bit_cast<std::uint64_t> (sampleRate);
    // Going through uintptr_t lets the same two words serve 32-bit targets, where the high one is
    // simply 0.
    const auto address = (std::uint64_t) reinterpret_cast<std::uintptr_t> (layer);
    key.words[rateLow] = (std::uint32_t) rate;
    key.words[rateHigh] = (std::uint32_t) (rate >> 32);
    key.words[layerLow] = (std::uint32_t) address;
    key.words[layerHigh] = (std::uint32_t) (address >> 32);
    key.words[Word::frequency] = toWord (frequency);
    return key;
}

Settings VoiceTableKey::settings() const noexcept
{
    Settings s;
    // decltype (field) is a reference type here; decay_t strips it so that fromWord sees plain
    // bool or float and picks the right branch.
    visitVoiceSettings (s, [&] (Word w, auto& field) { field = fromWord<std::decay_t<decltype (field)>> (words[(size_t) w]); });
    return s;
}

double VoiceTableKey::sampleRate() const noexcept
{
    return std::bit_cast<double> (joined (words[rateLow], words[rateHigh]));
}

// The address says nothing about whether the layer still exists. Here and in VoiceTable::serves it
// is only compared, never dereferenced; rendering reads the samples through the shared_ptr.
const SampleData* VoiceTableKey::layer() const noexcept
{
    return reinterpret_cast<const SampleData*> ((std::uintptr_t) joined (words[layerLow], words[layerHigh]));
}

float VoiceTableKey::voiceFrequency() const noexcept
{
    return fromWord<float> (words[Word::frequency]);
}

// Compares bits, as operator== does, so a setting of 0.0f against -0.0f counts as another sound.
bool VoiceTableKey::sameSound (const VoiceTableKey& other) const noexcept
{
    for (int w = 0; w < numWords; ++w)
        if (w != Word::frequency && words[(size_t) w] != other.words[(size_t) w])
            return false;
    return true;
}

std::unique_ptr<VoiceTable> renderVoiceTable (const VoiceTableKey& key, std::shared_ptr<const SampleData> layer,
                                              const std::atomic<bool>* cancel)
{
    using namespace voice;
    const auto s = key.settings();
    const double rate = key.sampleRate();
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones. The layer passed in must be the very object the key names, or null when the key's
    // address is null; otherwise the table would be filed under a sound it does not hold.
    if (! (rate > 0.0) || layer.get() != key.layer())
        return nullptr;

    SvfCoefficientCache filters[3];
    const auto c = voiceConstants (s, rate, layer.get(), nullptr, 0, 0, filters);
    // An estimate for reserving memory, with two samples to spare: 0.5 s at 48 kHz gives 24002.
    // The real length comes from recordVoice, and the vectors would still grow if it ran over.
    const double expected = std::ceil (c.endTime * rate) + 2.0;
    // The negation also turns away NaN and infinity. It has to come before the cast to size_t,
    // which is undefined for a value that does not fit.
    if (! (expected < longestTable))
        return nullptr;

    auto table = std::make_unique<VoiceTable>();
    table->key = key;
    const auto n = (size_t) expected;
    table->layers.reserve (n);
    table->sub.reserve (n);
    table->bodyPhase.reserve (n + 1);
    table->time.reserve (n + 1);
    if (c.sampleFrames != nullptr)
        table->samplePosition.reserve (n + 1);

    auto v = startedVoice (s, layer.get(), key.voiceFrequency());
    bool done = false;
    // The lambda returns nothing, so the result leaves through done, which stays false if the
    // recording is cancelled.
    isa::dispatch ([&]
    {
        // Turns the run-time wave into a template argument once, outside the sample loop. Wave 0
        // and every value not listed share the default case.
        switch (s.body_wave)
        {
            case 1:  done = recordVoice<1> (v, c, *table, cancel); break;
            case 2:  done = recordVoice<2> (v, c, *table, cancel); break;
            case 3:  done = recordVoice<3> (v, c, *table, cancel); break;
            case 4:  done = recordVoice<4> (v, c, *table, cancel); break;
            default: done = recordVoice<0> (v, c, *table, cancel); break;
        }
    });
    // A cancelled table is incomplete; returning here destroys it, so callers never see a partial
    // one.
    if (! done)
        return nullptr;
    // Without a layer this weak_ptr is empty and counts as expired, which is why
    // VoiceTable::serves tests the key for a null layer first.
    table->layer = layer;
    return table;
}

} // namespace tw
