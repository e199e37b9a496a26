// The reference for what the window's preset menu and words box do, taken through the same
// sound-design calls the panel makes, so a test driving the real window can compare the state
// the app saved with it.

#include "Commands.h"

#include "plugin/ParamCatalogue.h"
#include "plugin/PluginProcessor.h"
#include "sound-design/SoundDesign.h"

#include <iostream>

namespace hostref
{

int printSound (tw::ThudwellProcessor& processor, const juce::StringArray& args)
{
    tw::SoundDesign design (processor);

    for (int i = 2; i < args.size(); ++i)
    {
        if (i + 1 >= args.size())
            return fail ("missing value after " + args[i]);
        const auto& flag = args[i];
        const auto& value = args[++i];
        if (flag == "--program")     design.chooseFactoryPreset (value.getIntValue());
        else if (flag == "--words")  design.applyWords (value);
        else                         return fail ("unknown option " + flag);
    }

    auto* params = new juce::DynamicObject();
    for (auto& def : tw::paramDefs())
        if (auto* p = processor.apvts.getParameter (def.id))
            params->setProperty (def.id, p->convertFrom0to1 (p->getValue()));

    auto* sound = new juce::DynamicObject();
    sound->setProperty ("presetName", processor.getPresetName());
    sound->setProperty ("params", juce::var (params));
    std::cout << juce::JSON::toString (juce::var (sound), true) << std::endl;
    return 0;
}

} // namespace hostref
