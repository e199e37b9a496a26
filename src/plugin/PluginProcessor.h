#pragma once

#include "engine/KickEngine.h"
#include "model/ChangeList.h"
#include "model/SampleData.h"
#include "plugin/ParamCatalogue.h"
#include "plugin/PatternReader.h"
#include "plugin/SettingsReader.h"
#include "plugin/TriggerList.h"
#include "plugin/VoiceTableWorker.h"
#include "shared/MarlHistory.h"
#include "shared/MarlLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tw
{

// The object a host (or the standalone app) creates: owns the parameters, the kick engine,
// the sample layer bookkeeping and the values published for the editor.
//
// Where things live:
//   PluginProcessor.cpp   construction, buses, and the audio block: transport, sequencer, MIDI,
//                         audition, the engine, the scope
//   PluginPrograms.cpp    applyChanges, the factory presets as host programs, the user preset folder
//   PluginState.cpp       the state the host saves and restores
//   SampleLayer.cpp       layering and removing the sample layer, and its lifetime rules
// The parameters come from ParamCatalogue (their snapshots from Settings and Pattern), the sound
// from engine/KickEngine; everything that edits a sound for the user lives in sound-design/.
class ThudwellProcessor : public juce::AudioProcessor
{
public:
    explicit ThudwellProcessor (mw::MarlLink::Presence linkPresence = mw::MarlLink::Presence::joined);
    ~ThudwellProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double rate, int maximumBlockSize) override;
    void releaseResources() override;
    // The host's "stop every sound and tail now" (JUCE's VST3 wrapper calls it when the host
    // stops processing): the engine falls silent at once. Allocates nothing; the host does not
    // call it while a block renders.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    // Defined with the editor (editor/CreateEditor.cpp): the processor does not see the window.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    // Every bulk change (factory and user presets, words, random kicks, pattern presets) goes
    // through here, on the message thread.
    void applyChanges (const ChangeList& changes, bool resetOthers);

    // Where user preset files live.
    static juce::File userPresetFolder();

    // The sample layer, on any thread but the audio thread (each takes stateLock). Layering
    // decodes the file on the calling thread and, when it decodes, publishes the layer and keeps
    // the bytes and the name to save with the project; when it does not, error says why and the
    // current layer stays. Removing forgets the layer and the file. The audio thread only ever
    // sees a complete, immutable layer and never frees one (plugin/SampleLayer.cpp).
    bool layerSampleFile (juce::MemoryBlock fileBytes, const juce::String& name, juce::String& error);
    void removeSampleLayer();

    // The file the sample layer was made from, as the project saves it (empty without a layer).
    struct SampleFile
    {
        juce::String name;
        juce::MemoryBlock bytes;
    };
    SampleFile getSampleFile() const;

    //==============================================================================================
    juce::AudioProcessorValueTreeState apvts;
    mw::MarlHistory history { *this, 2 };
    mw::MarlLink link;

    KickEngine engine;

    // Written by the editor, read by the audio thread.
    std::atomic<bool> previewOn { false };
    std::atomic<bool> auditionRequested { false };

    // Written by the audio thread, read by the editor.
    std::atomic<int> currentStep { -1 };
    std::atomic<double> hostBpm { 128.0 };
    std::atomic<bool> hostPlaying { false };
    static constexpr int scopeLength = 600;   // one peak per 10 ms: six seconds
    std::array<std::atomic<float>, scopeLength> scope {};
    std::atomic<int> scopeWrite { 0 };

    // The name of the sound loaded last, read and written whole under stateLock: hosts may
    // change programs on one thread while another saves. Setting it names the sound heard now;
    // undo, redo and the A/B slots bring each state's name back with it.
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);

    // True once the sound differs from the one the name was given to. The tuning, the sequencer
    // and the pattern belong to the track, not to the sound, and do not count.
    bool presetIsEdited() const;

    // The name as the window shows it: with a trailing "*" once the sound was edited. Saved
    // states and exported files carry the plain name.
    juce::String presetDisplayName() const;

    // Hosts may ask for and change the program from any thread.
    std::atomic<int> currentProgram { 0 };

    // The folder the sample chooser showed last, saved with the project (and so, in the
    // standalone app, with its settings); empty until a sample was chosen. Under stateLock.
    juce::File getSampleFolder() const;
    void setSampleFolder (const juce::File& folder);

    // A sample layer a restored state held but that could not be used: the rest of the state is
    // restored without it, and whoever shows the restore (the editor's status line, the
    // command-line renderer) takes this to say so.
    struct LeftOutSample
    {
        juce::String name;     // as saved
        juce::String reason;   // the decoder's message, or why the saved bytes are unusable
    };
    std::optional<LeftOutSample> takeLeftOutSample();

private:
    // Hosts may save on one thread while restoring on another; the preset name, the sample
    // folder and the sample layer's file are read and written whole under this lock (never
    // taken on the audio thread).
    juce::CriticalSection stateLock;

    juce::String sampleFolder;            // only through get/setSampleFolder
    mw::MarlHistory::Label presetLabel;   // only through get/setPresetName and the history
    std::vector<bool> soundParameters;    // by processor parameter index: counts for presetIsEdited
    mw::MarlHistory::Label getPresetLabel() const;
    void restorePresetLabel (const mw::MarlHistory::Label& label);

    // Set by a restore (any thread, under stateLock); the flag lets the editor's timer look
    // without taking the lock.
    std::optional<LeftOutSample> leftOutSample;
    std::atomic<bool> hasLeftOutSample { false };

    // The sample layer as saved with the project; under stateLock.
    juce::MemoryBlock sampleFileData;
    juce::String sampleName;

    // Replaced layers that a render running when they were replaced may still read, with the
    // engine's completed-render count then (plugin/SampleLayer.cpp has the rules). Under stateLock.
    struct ParkedSample
    {
        std::shared_ptr<const SampleData> layer;
        std::uint64_t completedRendersThen;
    };
    std::vector<ParkedSample> parkedSamples;
    void publishSample (std::shared_ptr<const SampleData> layer);
    void releaseOrParkSample (std::shared_ptr<const SampleData> layer);
    void releaseFinishedSamples();
    friend struct SampleLayerProbe;   // the thread tests publish layers whose freeing they watch

    // Renders the engine's voice tables while the processor is prepared; declared after the
    // engine, so it stops before the engine goes.
    VoiceTableWorker voiceTableWorker { engine };

    // The steps of processBlock.
    struct Transport
    {
        double bpm = 128.0, ppq = 0.0;   // 128 BPM, stopped at beat 0: what a host without a position gets
        bool playing = false, hasPpq = false;
        juce::Optional<juce::int64> hostSample;
    };
    Transport readTransport();
    void collectPatternTriggers (const Transport& transport, int numSamples);
    void collectNoteTriggers (juce::MidiBuffer& midi, int numSamples);
    bool findRumbleChannels (juce::AudioBuffer<float>& buffer, float* (&rumbleOut)[2]);
    // silent: the engine wrote only zeros.
    void updateScope (const float* left, int numSamples, bool silent);

    // Audio thread only. The parameter snapshots' sources are looked up once, here.
    SettingsSource settingsSource { apvts };
    PatternSource patternSource { apvts };
    ParameterReader sequencerSwitch { apvts, { "seq_on" } };
    double sampleRate = 48000.0;
    double previewPpq = 0.0;
    bool followingWithoutPpq = false;   // the host plays without a PPQ position: count our own
    double ownHostPpq = 0.0;
    TriggerList triggers;               // sized in prepareToPlay: a block never grows it
    double lastUsableBpm = 128.0;       // what a broken tempo from the host is replaced with
    juce::uint32 rngState = 0x2545F491u;   // seed of the sequencer's humanise; constant, so each hit's nudge is too
    float scopePeak = 0.0f;
    int scopeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThudwellProcessor)
};

} // namespace tw
