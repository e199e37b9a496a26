#include "editor/ScopeDisplay.h"

#include "plugin/PluginProcessor.h"

namespace tw
{

ScopeDisplay::ScopeDisplay (ThudwellProcessor& p) : processor (p) {}

void ScopeDisplay::paint (juce::Graphics&) {}

} // namespace tw
