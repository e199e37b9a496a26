#pragma once

#include "model/Pattern.h"
#include "model/SampleData.h"
#include "model/Settings.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tw
{
class ThudwellProcessor;
}

namespace tw::render
{

// Everything a render or an export reads: the parameters, the pattern, the sample layer, the
// name the sound goes by and the tempo the loops play at. A plain value, taken once and then
// handed to the renders, the export files and the command-line renderer, none of which sees a
// processor; the name and the render of one export therefore always agree.
struct Sound
{
    Settings settings;
    Pattern pattern;
    std::shared_ptr<const SampleData> sample;   // null: no sample layer
    juce::String presetName { "Init Kick" };
    double bpm = 128.0;
};

// The processor's current sound: its parameter tree, the sample layer its engine plays, its
// preset name and the host tempo its audio thread saw last. Message thread.
Sound snapshotOf (const ThudwellProcessor& processor);

} // namespace tw::render
