#pragma once

#include "editor/HostAreaFollower.h"
#include "editor/MainPanel.h"
#include "editor/PanelFit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tw
{
class ThudwellProcessor;

// The plug-in window: one main panel, scaled as a whole to fit the window.
class ThudwellEditor : public juce::AudioProcessorEditor
{
public:
    explicit ThudwellEditor (ThudwellProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    ThudwellContent content;

private:
    EditorConstrainer constrainer;
    // Only where a host embeds the window as an X11 child (LV2).
    std::unique_ptr<HostAreaFollower> hostArea;
};

} // namespace tw
