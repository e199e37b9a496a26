#include "editor/SampleZone.h"

#include "plugin/PluginProcessor.h"

namespace tw
{

SampleZone::SampleZone (ThudwellProcessor& p) : processor (p) {}
SampleZone::~SampleZone() = default;

void SampleZone::load (const juce::File&) {}
void SampleZone::paint (juce::Graphics&) {}
void SampleZone::mouseUp (const juce::MouseEvent&) {}
bool SampleZone::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void SampleZone::fileDragEnter (const juce::StringArray&, int, int) {}
void SampleZone::fileDragExit (const juce::StringArray&) {}
void SampleZone::filesDropped (const juce::StringArray&, int, int) {}

} // namespace tw
