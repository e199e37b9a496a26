#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace tw
{

// The processor's window. It is defined here, in the editor's layer, so that the processor's
// own code never includes the editor; whatever links the processor links the editor too.
juce::AudioProcessorEditor* ThudwellProcessor::createEditor()
{
    return new ThudwellEditor (*this);
}

} // namespace tw
