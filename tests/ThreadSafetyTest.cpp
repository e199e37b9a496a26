// The processor's threads meeting: an audio thread rendering without pause while the message
// thread and host threads swap sample layers, save and restore the state, automate parameters
// from the audio thread under the edit history, and link two instances. Every suite here ends
// in "Threads" so that the ThreadSanitizer build can pick them out by filter.

#include "plugin/PluginProcessor.h"
#include "support/AudioFileBytes.h"
#include "support/BuildSpeed.h"
#include "support/MessageLoop.h"
#include "support/TestHost.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using tw::test::setPlain;

namespace
{

using tw::ThudwellProcessor;

constexpr int rounds = tw::test::fullSpeedBuild ? 150 : 40;

// An audio thread that renders blocks with a note every few blocks until stopped, and notes
// anything non-finite it produces.
class AudioThread
{
public:
    // beforeBlock, when given, runs on the audio thread before each block (host automation).
    explicit AudioThread (ThudwellProcessor& p, std::function<void (int)> beforeEachBlock = {}, int block = 256)
        : beforeBlock (std::move (beforeEachBlock)), processor (p), blockSize (block)
    {
        tw::test::prepare (processor, 48000.0, blockSize);
        thread = std::thread ([this] { run(); });
        while (blocks.load() < 2)
            std::this_thread::yield();
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Lets the audio thread render at least n more blocks.
    void waitBlocks (int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFinite { 0 };
    std::atomic<float> peak { 0.0f };

private:
    const std::function<void (int)> beforeBlock;

    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (int n = 0; running; ++n)
        {
            if (beforeBlock)
                beforeBlock (n);
            midi.clear();
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n % 12, (juce::uint8) 110), n % blockSize);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                        ++nonFinite;
                    else if (x > peak.load())
                        peak = x;
                }
            ++blocks;
        }
    }

    ThudwellProcessor& processor;
    int blockSize;
    std::atomic<bool> running { true };
    std::thread thread;
};

juce::MemoryBlock sampleFile (double frequency, int frames)
{
    return tw::test::wavOf (tw::test::makeSine (1, frames, 44100.0, frequency, 0.8f), 44100.0);
}

//==================================================================================================
TEST (SampleSwapThreads, LoadAndClearWhilePlaying)
{
    ThudwellProcessor processor;
    setPlain (processor, "smp_level", 1.0f);
    AudioThread audio (processor);

    const auto shortFile = sampleFile (300.0, 2000), longFile = sampleFile (90.0, 30000);
    for (int i = 0; i < rounds; ++i)
    {
        juce::String error;
        const auto& file = i % 2 == 0 ? shortFile : longFile;
        ASSERT_TRUE (processor.layerSampleFile (file, "layer " + juce::String (i), error)) << error;
        audio.waitBlocks (1);
        if (i % 5 == 4)
            processor.removeSampleLayer();
    }
    audio.stop();
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_GT (audio.peak.load(), 0.1f);
}

//==================================================================================================
// Hosts save and restore from threads of their own, while the audio runs.
struct StateBlobs
{
    StateBlobs()
    {
        ThudwellProcessor source;
        const auto file = sampleFile (200.0, 4000);
        juce::String error;
        source.layerSampleFile (file, "saved layer", error);
        setPlain (source, "decay", 900.0f);
        source.getStateInformation (withSample);
        source.removeSampleLayer();
        setPlain (source, "decay", 200.0f);
        source.getStateInformation (withoutSample);
    }

    juce::MemoryBlock withSample, withoutSample;
};

// Saves on a thread of its own until stopped, counting blobs that do not read back (or that
// `accept`, when given, refuses).
class SavingThread
{
public:
    explicit SavingThread (ThudwellProcessor& p, std::function<bool (const juce::XmlElement&)> acceptSave = {})
        : accept (std::move (acceptSave)), processor (p), thread ([this] { run(); })
    {
    }
    ~SavingThread() { stop(); }

    void stop()
    {
        while (saves.load() < 5)
            std::this_thread::yield();
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> saves { 0 }, badSaves { 0 };

private:
    const std::function<bool (const juce::XmlElement&)> accept;

    void run()
    {
        while (running)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            if (xml == nullptr || ! xml->hasTagName ("Thudwell") || (accept && ! accept (*xml)))
                ++badSaves;
            ++saves;
        }
    }

    ThudwellProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST (StateThreads, SaveOnAHostThreadWhilePlayingAndEditing)
{
    ThudwellProcessor processor;
    const auto file = sampleFile (200.0, 4000);
    juce::String error;
    ASSERT_TRUE (processor.layerSampleFile (file, "layer", error)) << error;
    AudioThread audio (processor);
    SavingThread saver (processor);

    for (int i = 0; i < rounds; ++i)
    {
        setPlain (processor, "pitch_amt", (float) (i % 60));   // the message thread edits meanwhile
        audio.waitBlocks (1);
    }
    saver.stop();
    audio.stop();
    EXPECT_EQ (saver.badSaves.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST (StateThreads, RestoreOnAHostThreadWhilePlaying)
{
    const StateBlobs blobs;
    ThudwellProcessor processor;
    AudioThread audio (processor);

    std::thread restorer ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            const auto& blob = i % 2 == 0 ? blobs.withSample : blobs.withoutSample;
            processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
    });
    restorer.join();
    audio.waitBlocks (4);
    audio.stop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);   // the history's deferred reset

    EXPECT_EQ (audio.nonFinite.load(), 0);
    // The last restore was the one without a sample layer.
    EXPECT_EQ (processor.engine.getSample(), nullptr);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("decay")->load(), 200.0f, 0.5f);
}

// A save on one host thread while another restores: the preset name, the sample name and the
// sample file bytes are plain members written by the restore and read by the save, so the two
// are serialised (without it a torn juce::String could be freed twice).
TEST (StateThreads, SaveWhileAnotherThreadRestores)
{
    const StateBlobs blobs;
    ThudwellProcessor processor;
    AudioThread audio (processor);
    SavingThread saver (processor);
    for (int i = 0; i < rounds; ++i)
    {
        const auto& blob = i % 2 == 0 ? blobs.withSample : blobs.withoutSample;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    saver.stop();
    audio.stop();
    EXPECT_EQ (saver.badSaves.load(), 0);
}

// Hosts may change the program on one thread while another saves: the preset name the program
// change writes is read by the save, and every save must carry one whole program name.
TEST (StateThreads, ProgramChangeWhileAnotherThreadSaves)
{
    ThudwellProcessor processor;
    const int programs = processor.getNumPrograms();
    juce::StringArray names;
    for (int i = 0; i < programs; ++i)
        names.add (processor.getProgramName (i));

    AudioThread audio (processor);
    SavingThread saver (processor, [&names] (const juce::XmlElement& xml) {
        return names.contains (xml.getStringAttribute ("presetName"));
    });
    std::thread host ([&] {
        for (int i = 0; i < rounds; ++i)
            processor.setCurrentProgram (i % programs);
    });
    host.join();
    saver.stop();
    audio.stop();

    EXPECT_EQ (saver.badSaves.load(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), (rounds - 1) % programs);
    EXPECT_EQ (processor.getPresetName(), names[(rounds - 1) % programs]);
}

//==================================================================================================
// Some hosts play automation by setting parameters from the audio thread; the edit history
// hears those changes there while its timer and the user's undo run on the message thread.
TEST (HistoryThreads, AudioThreadAutomationUnderUndo)
{
    ThudwellProcessor processor;
    auto* cutoff = processor.apvts.getParameter ("rmb_lp");
    AudioThread audio (processor, [cutoff] (int n) { cutoff->setValueNotifyingHost ((float) (n % 100) / 100.0f); });

    for (int i = 0; i < rounds / 4; ++i)
    {
        setPlain (processor, "decay", 300.0f + (float) i * 10.0f);   // a user's edit
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        processor.history.undo();
        processor.history.redo();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (350);
    audio.stop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (350);

    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_LE (processor.history.undoDepth(), mw::MarlHistory::maxUndo);
}

//==================================================================================================
// Two instances in one process, linked, each with an audio thread reading its key every block.
TEST (LinkThreads, TwoInstancesShareTheKeyWhilePlaying)
{
    juce::TemporaryFile linkFile ("Link.xml");
    const mw::ScopedLinkFileOverride useLinkFile (linkFile.getFile());
    {
        ThudwellProcessor a, b;
        setPlain (a, "link", 1.0f);
        setPlain (b, "link", 1.0f);
        AudioThread audioA (a), audioB (b);

        ASSERT_TRUE (tw::test::runMessagesUntil ([&] { return a.link.getMembers().size() == 1 && b.link.getMembers().size() == 1; }))
            << "both register and see each other";
        setPlain (a, "key", 9.0f);                                           // A
        tw::test::runMessagesUntil ([&] { return juce::roundToInt (b.apvts.getRawParameterValue ("key")->load()) == 9; });

        EXPECT_EQ (juce::roundToInt (b.apvts.getRawParameterValue ("key")->load()), 9);
        audioA.stop();
        audioB.stop();
        EXPECT_EQ (audioA.nonFinite.load() + audioB.nonFinite.load(), 0);
    }
}

} // namespace
