#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

namespace tw
{

ThudwellEditor::ThudwellEditor (ThudwellProcessor& p)
    : juce::AudioProcessorEditor (p),
      content (p),
      constrainer (*this, p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
{
    addAndMakeVisible (content);
    setResizable (true, true);
    constrainer.setFixedAspectRatio (1240.0 / 916.0);
    constrainer.setSizeLimits (744, 549, 2480, 1832);
    setConstrainer (&constrainer);
    setSize (1054, 778);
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
    content.setBounds (0, 0, 1240, 916);
}

bool ThudwellEditor::keyPressed (const juce::KeyPress& key) { return content.keyPressed (key); }

} // namespace tw
