#pragma once

// A bare processor holding the catalogue's parameter tree, for tests of code that works on
// parameters without the full plug-in.

#include "plugin/ParamCatalogue.h"
#include "support/Parameters.h"

namespace tw::test
{

class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost() : apvts (*this, nullptr, "Thudwell", createLayout()) {}

    // Writes a plain value through the host-facing parameter, as automation would.
    void setPlain (const juce::String& id, float value) { test::setPlain (*this, id, value); }
    float plain (const juce::String& id) const { return test::plain (*this, id); }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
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

} // namespace tw::test
