// two-format-host: a plug-in host of our own that loads the VST3 and the LV2 builds into one
// process, as a producer's host does when a session holds both. The host tests run it.
//
//   two-format-host play --order vst3,lv2 --vst3 <bundle.vst3> --lv2 <folder with the .lv2>
//                        --uri <LV2 URI> --out-dir <dir>
//       loads the plug-ins in the order given (one alone, or both), opens each one's editor in a
//       window on the display, plays the same notes through each with the editors open, closes
//       the editors and unloads the plug-ins in the same order, and writes what each played to
//       <dir>/<vst3|lv2>.wav (32-bit float, the first stereo output).
//   two-format-host program-restore --vst3 <bundle.vst3> --save <program> --then <program>
//       chooses a program, saves the state, chooses another and restores the state; prints the
//       program and its name as the host reads them afterwards, as JSON.
//
// Exits with 0 on success, 1 with the reason on stderr.

#include "FloatWav.h"
#include "HostedPlugin.h"
#include "MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <iostream>
#include <map>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int lengthSamples = 96000;

struct Note
{
    int onset, key, velocity;
};

// Kicks at three keys and velocities, each released after 50 ms.
const std::vector<Note> notes { { 4800, 36, 100 }, { 33600, 48, 100 }, { 62400, 41, 64 } };
constexpr int noteLength = 2400;

int fail (const juce::String& message)
{
    std::cerr << "two-format-host: " << message << std::endl;
    return 1;
}

// "--name value" pairs after the command.
class Options
{
public:
    explicit Options (const juce::StringArray& args)
    {
        for (int i = 1; i + 1 < args.size(); i += 2)
            values[args[i].trimCharactersAtStart ("-")] = args[i + 1];
    }

    juce::String operator() (const char* name) const
    {
        const auto it = values.find (name);
        return it == values.end() ? juce::String() : it->second;
    }

private:
    std::map<juce::String, juce::String> values;
};

void addNotes (juce::MidiBuffer& midi, int blockStart, int numSamples)
{
    auto add = [&] (int at, const juce::MidiMessage& message) {
        if (at >= blockStart && at < blockStart + numSamples)
            midi.addEvent (message, at - blockStart);
    };
    for (auto& n : notes)
    {
        add (n.onset, juce::MidiMessage::noteOn (1, n.key, (juce::uint8) n.velocity));
        add (n.onset + noteLength, juce::MidiMessage::noteOff (1, n.key));
    }
}

// Plays the notes through every plug-in, block by block and side by side, while their editors
// are open; the message loop runs between blocks so the editors keep drawing what they play.
void playNotes (std::vector<std::unique_ptr<twohost::HostedPlugin>>& plugins)
{
    for (auto& p : plugins)
    {
        p->instance->enableAllBuses();
        p->instance->prepareToPlay (sampleRate, blockSize);
        p->rendered.setSize (2, lengthSamples);
        p->rendered.clear();
    }

    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < lengthSamples; start += blockSize, ++block)
    {
        const int n = std::min (blockSize, lengthSamples - start);
        for (auto& p : plugins)
        {
            auto& instance = *p->instance;
            juce::AudioBuffer<float> buffer (std::max ({ 2, instance.getTotalNumInputChannels(),
                                                         instance.getTotalNumOutputChannels() }), n);
            buffer.clear();
            midi.clear();
            addNotes (midi, start, n);
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                p->rendered.copyFrom (ch, start, buffer, ch, 0, n);
        }
        if (block % 8 == 0)
            twohost::pumpOnce();
    }

    for (auto& p : plugins)
        p->instance->releaseResources();
}

int play (const Options& get)
{
    const auto order = juce::StringArray::fromTokens (get ("order"), ",", "");
    const juce::File outDir (get ("out-dir"));
    if (order.isEmpty() || ! outDir.isDirectory())
        return fail ("play needs --order and an existing --out-dir");

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    std::vector<std::unique_ptr<twohost::HostedPlugin>> plugins;
    for (auto& name : order)
    {
        const bool isVst3 = name == "vst3";
        if (! isVst3 && name != "lv2")
            return fail ("unknown format " + name);

        juce::String error;
        auto plugin = twohost::loadPlugin (formats, isVst3 ? "VST3" : "LV2", get (isVst3 ? "vst3" : "lv2"), get ("uri"),
                                           sampleRate, blockSize, error);
        if (plugin == nullptr || ! twohost::openEditor (*plugin, 40 + (int) plugins.size() * 200, error))
            return fail (error);
        std::cout << plugin->label << ": editor open" << std::endl;
        plugins.push_back (std::move (plugin));
    }

    playNotes (plugins);

    for (auto& p : plugins)
    {
        if (! twohost::closeEditor (*p))
            return fail (p->label + ": the message loop stopped delivering after the editor closed");
        std::cout << p->label << ": editor closed" << std::endl;
    }
    for (auto& p : plugins)
    {
        const auto file = outDir.getChildFile (p->label.toLowerCase() + ".wav");
        if (! twohost::writeFloatWav (file, p->rendered, (int) sampleRate))
            return fail ("cannot write " + file.getFullPathName());
        p->instance.reset();
        std::cout << p->label << ": unloaded" << std::endl;
    }
    return 0;
}

int programRestore (const Options& get)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::String error;
    auto plugin = twohost::loadPlugin (formats, "VST3", get ("vst3"), {}, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);
    auto& instance = *plugin->instance;
    instance.enableAllBuses();
    instance.prepareToPlay (sampleRate, blockSize);

    // A block after each change hands the host's parameter changes to the plug-in's processor.
    auto oneBlock = [&] {
        juce::AudioBuffer<float> buffer (std::max (2, instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    };

    instance.setCurrentProgram (get ("save").getIntValue());
    oneBlock();
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    instance.setCurrentProgram (get ("then").getIntValue());
    oneBlock();
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    oneBlock();

    // The wrapper's program-change parameter, which hosts show as the program's name.
    juce::AudioProcessorParameter* programParameter = nullptr;
    for (auto* p : instance.getParameters())
        if (p->getName (64) == "Program")
            programParameter = p;

    auto* result = new juce::DynamicObject();
    result->setProperty ("program", instance.getCurrentProgram());
    result->setProperty ("programName", instance.getProgramName (instance.getCurrentProgram()));
    result->setProperty ("parameterText", programParameter != nullptr ? programParameter->getCurrentValueAsText() : juce::String());
    std::cout << juce::JSON::toString (juce::var (result), true) << std::endl;

    instance.releaseResources();
    plugin.reset();
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // JUCE's windows ask the X server for a few properties that a bare server without a window
    // manager does not know. A JUCE application ignores the X errors that follow; a host without
    // a JUCEApplication gets Xlib's default handler, which ends the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return fail ("usage: two-format-host play|program-restore ...");
    if (args[0] == "play")
        return play (Options (args));
    if (args[0] == "program-restore")
        return programRestore (Options (args));
    return fail ("unknown command " + args[0]);
}
