#pragma once

#include <juce_core/juce_core.h>

namespace tw
{
class ThudwellProcessor;
}

namespace hostref
{

// Writes a complaint to stderr and returns the tool's failure status.
int fail (const juce::String& message);

// sound [--program <index>] [--words <text>]: the preset name and every parameter's plain value
// after the preset menu's factory preset and then the words box's text were applied, as JSON.
int printSound (tw::ThudwellProcessor& processor, const juce::StringArray& args);

// editor-cycles [--cycles <n>] [--open-ms <ms>]: opens the editor in a window on the display,
// keeps it open while an audio thread renders the running pattern, closes it, and repeats.
// Prints what the audio thread did, as JSON. Needs a display.
int runEditorCycles (tw::ThudwellProcessor& processor, const juce::StringArray& args);

} // namespace hostref
