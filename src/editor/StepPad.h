#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tw
{
class ThudwellProcessor;

// One of the sixteen pads of the Sequencer section, bound to "step1" ... "step16".
class StepPad : public juce::Component
{
public:
    StepPad (ThudwellProcessor& processor, int index);

    // Sets the two flags the panel's timer follows; repaints and returns true only when one
    // of them changed.
    bool setFlags (bool isPlaying, bool isInLength);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    juce::RangedAudioParameter* param = nullptr;
    int index = 0;
    bool playing = false;
    bool inLength = true;
};

} // namespace tw
