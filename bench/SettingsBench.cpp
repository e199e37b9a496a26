#include "plugin/ParamCatalogue.h"
#include "plugin/Settings.h"

#include <benchmark/benchmark.h>

namespace
{

class Host : public juce::AudioProcessor
{
public:
    Host() : apvts (*this, nullptr, "Thudwell", tw::createLayout()) {}
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

// Cost of the per-block parameter snapshot (52 look-ups by id and atomic loads).
void settingsFromState (benchmark::State& state)
{
    Host host;
    for (auto _ : state)
        benchmark::DoNotOptimize (tw::Settings::fromState (host.apvts));
}
BENCHMARK (settingsFromState);

} // namespace
