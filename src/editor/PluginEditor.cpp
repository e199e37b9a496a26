#include "editor/PluginEditor.h"

#include "editor/PanelLayout.h"
#include "plugin/PluginProcessor.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

namespace tw
{
namespace
{
// The window's sizes as whole percentages of the panel's design size, rounded down.
juce::Point<int> panelSizeAt (int percent)
{
    return { layout::panelWidth * percent / 100, layout::panelHeight * percent / 100 };
}

constexpr int smallestPercent = 60, largestPercent = 200, openingPercent = 85;
} // namespace

ThudwellEditor::ThudwellEditor (ThudwellProcessor& p)
    : juce::AudioProcessorEditor (p),
      content (p),
      constrainer (*this, p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
{
    addAndMakeVisible (content);
    setResizable (true, true);
    constrainer.setFixedAspectRatio ((double) layout::panelWidth / layout::panelHeight);
    const auto smallest = panelSizeAt (smallestPercent), largest = panelSizeAt (largestPercent);
    constrainer.setSizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    setConstrainer (&constrainer);
    const auto opening = panelSizeAt (openingPercent);
    setSize (opening.x, opening.y);
    if (p.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        hostArea = std::make_unique<HostAreaFollower> (*this);
}

// What the panel leaves free when the window has another shape shows as more of the panel.
void ThudwellEditor::paint (juce::Graphics& g)
{
    g.fillAll (mw::hw::col::body);
    mw::hw::fillGrain (g, getLocalBounds().toFloat(), 0.35f);
}

void ThudwellEditor::resized()
{
    content.setTransform (panelTransformFor (getWidth(), getHeight()));
    content.setBounds (0, 0, layout::panelWidth, layout::panelHeight);
}

bool ThudwellEditor::keyPressed (const juce::KeyPress& key) { return content.keyPressed (key); }

} // namespace tw
