// Opens and closes the editor again and again in real windows while an audio thread keeps
// rendering, the way a host does when the user shows and hides the plug-in window during
// playback. Each window lives long enough for the panel's timers to read the meters, the scope
// and the playing step the audio thread publishes.

#include "Commands.h"

#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
#endif

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace hostref
{
namespace
{

// Renders blocks at roughly the pace of a 48 kHz device, with a note every 20 blocks and the
// pattern player on, until told to stop.
class AudioThread
{
public:
    explicit AudioThread (tw::ThudwellProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        processor.previewOn = true;
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    long blocks() const { return rendered.load(); }
    float peak() const { return loudest.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        for (long n = 0; ! stop; ++n)
        {
            buffer.clear();
            midi.clear();
            if (n % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
            processor.processBlock (buffer, midi);
            loudest = std::max (loudest.load(), buffer.getMagnitude (0, 0, blockSize));
            rendered = n + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (5000));
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    tw::ThudwellProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<long> rendered { 0 };
    std::atomic<float> loudest { 0.0f };
    std::thread thread;
};

// JUCE's windows ask the X server for a few properties a bare server without a window manager
// does not know. A JUCE application ignores the X errors that follow; a tool without a
// JUCEApplication gets Xlib's default handler, which ends the process.
void ignoreXErrors()
{
   #if JUCE_LINUX
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif
}

} // namespace

int runEditorCycles (tw::ThudwellProcessor& processor, const juce::StringArray& args)
{
    int cycles = 20, openMs = 300;
    for (int i = 2; i < args.size(); ++i)
    {
        if (i + 1 >= args.size())
            return fail ("missing value after " + args[i]);
        const auto& flag = args[i];
        const auto value = args[++i].getIntValue();
        if (flag == "--cycles")        cycles = value;
        else if (flag == "--open-ms")  openMs = value;
        else                           return fail ("unknown option " + flag);
    }
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return fail ("editor-cycles needs a display");

    ignoreXErrors();
    auto* messages = juce::MessageManager::getInstance();
    int windows = 0, editorsLeftOpen = 0;
    long fewestBlocksWhileOpen = -1;
    {
        AudioThread audio (processor);

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
            if (editor == nullptr)
                return fail ("the processor made no editor");

            editor->setName ("Talven Kick Rumble editor");
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
            editor->setVisible (true);
            if (editor->getPeer() != nullptr)
                ++windows;

            const auto before = audio.blocks();
            processor.auditionRequested = true;
            messages->runDispatchLoopUntil (openMs);
            const auto during = audio.blocks() - before;
            fewestBlocksWhileOpen = fewestBlocksWhileOpen < 0 ? during : std::min (fewestBlocksWhileOpen, during);

            processor.editorBeingDeleted (editor.get());
            editor = nullptr;
            if (processor.getActiveEditor() != nullptr)
                ++editorsLeftOpen;
            messages->runDispatchLoopUntil (20);
        }

        auto* report = new juce::DynamicObject();
        report->setProperty ("cycles", cycles);
        report->setProperty ("windows", windows);
        report->setProperty ("editorsLeftOpen", editorsLeftOpen);
        report->setProperty ("blocks", (juce::int64) audio.blocks());
        report->setProperty ("fewestBlocksWhileOpen", (juce::int64) fewestBlocksWhileOpen);
        report->setProperty ("peak", audio.peak());
        std::cout << juce::JSON::toString (juce::var (report), true) << std::endl;
    }
    return 0;
}

} // namespace hostref
