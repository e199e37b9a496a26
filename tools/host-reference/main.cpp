// host-reference: tells the host tests what a host should see of the plug-in and what it should
// hear. It lists the parameters as the plug-in wrappers present them, the factory programs and the
// latency, converts plain values to the normalised values a host sends, and renders notes through
// the processor block by block, the way a host drives it, into a 32-bit float WAV file.
//
//   host-reference params
//   host-reference programs
//   host-reference normalise <id>=<plain> ...
//   host-reference render --out <file.wav> [--rate 48000] [--block 1024] [--length <samples>]
//                         [--bpm 120] [--playing] [--program <index>] [--set <id>=<plain>]...
//                         [--note <offset>:<key>:<velocity>]...
//   host-reference sound [--program <index>] [--words <text>]
//   host-reference editor-cycles [--cycles 20] [--open-ms 300]     (needs a display)
//
// Without --playing the transport stands still, so kicks come from the notes only.

#include "Commands.h"

#include "plugin/ParamCatalogue.h"
#include "plugin/PluginProcessor.h"
#include "shared/JuceCompat.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{

// The host's transport: a tempo, and either stopped at beat 0 or playing from beat 0 on.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    TransportPlayHead (double tempo, bool isPlaying) : bpm (tempo), playing (isPlaying) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int numSamples, double sampleRate)
    {
        if (playing)
            ppq += numSamples * bpm / (60.0 * sampleRate);
    }

private:
    double bpm, ppq = 0.0;
    bool playing;
};

struct Note
{
    int offset, key, velocity;
};

using hostref::fail;

juce::RangedAudioParameter* parameter (tw::ThudwellProcessor& processor, const juce::String& id)
{
    return processor.apvts.getParameter (id);
}

int listParameters (tw::ThudwellProcessor& processor)
{
    juce::Array<juce::var> list;
    for (auto& def : tw::paramDefs())
    {
        auto* p = parameter (processor, def.id);
        if (p == nullptr)
            return fail ("the processor has no parameter " + def.id);

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", def.id);
        entry->setProperty ("name", def.name);
        entry->setProperty ("kind", def.kind);
        entry->setProperty ("min", def.minValue);
        entry->setProperty ("max", def.maxValue);
        entry->setProperty ("default", def.defaultValue);
        entry->setProperty ("choices", (int) def.choices.size());
        // What the wrappers hand to a host: the default as a normalised value and the number of
        // steps a VST3 host is told about (0 for continuous parameters).
        entry->setProperty ("hostName", p->getName (128));
        entry->setProperty ("normalisedDefault", p->getDefaultValue());
        entry->setProperty ("stepCount", p->isDiscrete() ? std::max (0, p->getNumSteps() - 1) : 0);
        // The text the parameter shows for each of its steps, lowest first (switches and choices).
        if (p->isDiscrete())
        {
            juce::Array<juce::var> texts;
            const int steps = p->getNumSteps();
            for (int i = 0; i < steps; ++i)
                texts.add (p->getText ((float) i / (float) (steps - 1), 128));
            entry->setProperty ("stepTexts", texts);
        }
        list.add (juce::var (entry));
    }
    std::cout << juce::JSON::toString (juce::var (list), true) << std::endl;
    return 0;
}

int listPrograms (tw::ThudwellProcessor& processor)
{
    juce::Array<juce::var> names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add (processor.getProgramName (i));
    std::cout << juce::JSON::toString (juce::var (names), true) << std::endl;
    return 0;
}

bool splitAssignment (const juce::String& text, juce::String& id, float& value)
{
    if (! text.containsChar ('='))
        return false;
    id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    value = text.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    return id.isNotEmpty();
}

int normalise (tw::ThudwellProcessor& processor, const juce::StringArray& args)
{
    for (int i = 2; i < args.size(); ++i)
    {
        juce::String id;
        float plain = 0.0f;
        if (! splitAssignment (args[i], id, plain))
            return fail ("expected <id>=<plain>, got " + args[i]);
        auto* p = parameter (processor, id);
        if (p == nullptr)
            return fail ("unknown parameter " + id);
        std::cout << id << " " << juce::String (p->convertTo0to1 (plain), 9) << std::endl;
    }
    return 0;
}

bool writeFloatWav (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    auto writer = mw::compat::createWriter (wav, std::move (stream), rate, audio.getNumChannels(), 32);
    if (writer == nullptr)
        return false;
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

int render (tw::ThudwellProcessor& processor, const juce::StringArray& args)
{
    double rate = 48000.0, bpm = 120.0;
    int block = 1024, length = 96000, program = -1;
    bool playing = false;
    juce::File out;
    std::vector<Note> notes;
    std::vector<std::pair<juce::String, float>> sets;

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (flag == "--playing")
        {
            playing = true;
            continue;
        }
        if (i + 1 >= args.size())
            return fail ("missing value after " + flag);
        const auto value = args[++i];
        if (flag == "--out")           out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--rate")     rate = value.getDoubleValue();
        else if (flag == "--block")    block = value.getIntValue();
        else if (flag == "--length")   length = value.getIntValue();
        else if (flag == "--bpm")      bpm = value.getDoubleValue();
        else if (flag == "--program")  program = value.getIntValue();
        else if (flag == "--set")
        {
            juce::String id;
            float plain = 0.0f;
            if (! splitAssignment (value, id, plain) || parameter (processor, id) == nullptr)
                return fail ("bad --set " + value);
            sets.emplace_back (id, plain);
        }
        else if (flag == "--note")
        {
            auto parts = juce::StringArray::fromTokens (value, ":", "");
            if (parts.size() != 3)
                return fail ("bad --note " + value);
            notes.push_back ({ parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue() });
        }
        else
            return fail ("unknown option " + flag);
    }
    if (out == juce::File() || rate <= 0.0 || block <= 0 || length <= 0)
        return fail ("render needs --out and positive --rate, --block and --length");

    // A host restores or chooses the sound first and changes single parameters afterwards.
    if (program >= 0)
        processor.setCurrentProgram (program);
    for (auto& [id, plain] : sets)
    {
        auto* p = parameter (processor, id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    TransportPlayHead head (bpm, playing);
    processor.setPlayHead (&head);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> audio (2, length);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (auto& note : notes)
            if (note.offset >= start && note.offset < start + n)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.key, (juce::uint8) note.velocity), note.offset - start);
        processor.processBlock (buffer, midi);
        head.advance (n, rate);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, start, buffer, ch, 0, n);
    }
    processor.setPlayHead (nullptr);

    if (! writeFloatWav (audio, rate, out))
        return fail ("cannot write " + out.getFullPathName());
    std::cout << "{ \"latency\": " << processor.getLatencySamples() << " }" << std::endl;
    return 0;
}

} // namespace

int hostref::fail (const juce::String& message)
{
    std::cerr << "host-reference: " << message << std::endl;
    return 2;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[1];
    int result = 2;
    {
        tw::ThudwellProcessor processor;
        if (command == "params")          result = listParameters (processor);
        else if (command == "programs")   result = listPrograms (processor);
        else if (command == "normalise")  result = normalise (processor, args);
        else if (command == "render")     result = render (processor, args);
        else if (command == "sound")      result = hostref::printSound (processor, args);
        else if (command == "editor-cycles") result = hostref::runEditorCycles (processor, args);
        else
            result = fail ("usage: host-reference params | programs | normalise <id>=<plain>... | render --out <file> ..."
                           " | sound ... | editor-cycles ...");
    }
    return result;
}
