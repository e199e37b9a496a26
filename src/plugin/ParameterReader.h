#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <initializer_list>

namespace tw
{

// The parameter tree's atomic plain values of a fixed list of parameters, looked up by id once
// (the tree's own look-up compares strings): reading them afterwards is a load each. Neither
// building one nor reading through it locks or allocates. The tree must outlive it.
class ParameterReader
{
public:
    static constexpr size_t capacity = 64;

    ParameterReader (const juce::AudioProcessorValueTreeState& state, const char* const* ids, size_t count);
    ParameterReader (const juce::AudioProcessorValueTreeState& state, std::initializer_list<const char*> ids)
        : ParameterReader (state, ids.begin(), ids.size()) {}

    // The plain value of the index-th id.
    float raw (size_t index) const noexcept { return values[index]->load (std::memory_order_relaxed); }

    // Plain values as the fields of the snapshots hold them: switches on above 0.5, choices and
    // counts rounded to the nearest integer.
    static void convert (float raw, float& field) noexcept { field = raw; }
    static void convert (float raw, int& field) noexcept   { field = juce::roundToInt (raw); }
    static void convert (float raw, bool& field) noexcept  { field = raw > 0.5f; }

private:
    std::array<const std::atomic<float>*, capacity> values {};
};

} // namespace tw
