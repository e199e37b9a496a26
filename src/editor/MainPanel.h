#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tw
{
class ThudwellProcessor;

// The main panel, always laid out at its design size of 1240 x 916; the editor scales it.
class ThudwellContent : public juce::Component, private juce::Timer
{
public:
    explicit ThudwellContent (ThudwellProcessor& processor);
    ~ThudwellContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;

    ThudwellProcessor& processor;
};

} // namespace tw
