/*
 * Gathers a processor's settings, pattern, sample layer, preset name and atomically loaded host
 * tempo into one Sound, which Job::sound then adjusts.
 */
#include "render/Sound.h"

#include "plugin/PluginProcessor.h"

namespace tw::render
{

Sound snapshotOf (const ThudwellProcessor& processor)
{
    Sound sound;
    sound.settings = settingsFromState (processor.apvts);
    sound.pattern = patternFromState (processor.apvts);
    sound.sample = processor.engine.getSample();
    sound.presetName = processor.getPresetName();
    sound.bpm = processor.hostBpm.load();
    return sound;
}

} // namespace tw::render
