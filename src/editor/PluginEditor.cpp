#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "shared/ui/Palette.h"

namespace tw
{

ThudwellEditor::ThudwellEditor (ThudwellProcessor& p) : juce::AudioProcessorEditor (p), content (p)
{
    addAndMakeVisible (content);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (1240.0 / 916.0);
    setResizeLimits (744, 549, 2480, 1832);
    setSize (1054, 778);
}

void ThudwellEditor::paint (juce::Graphics& g) { g.fillAll (mw::ui::C::bg); }

void ThudwellEditor::resized()
{
    const auto s = (float) getWidth() / 1240.0f;
    content.setTransform (juce::AffineTransform::scale (s));
    content.setBounds (0, 0, 1240, 916);
}

bool ThudwellEditor::keyPressed (const juce::KeyPress& key) { return content.keyPressed (key); }

} // namespace tw
