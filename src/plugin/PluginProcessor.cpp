#include "plugin/PluginProcessor.h"

#include "plugin/PatternReader.h"
#include "plugin/Sequencer.h"

namespace tw
{
namespace
{

constexpr float auditionVelocity = 0.9f;

// Room for one kick per sample of the largest block the host announced: more than that in one
// block cannot be told apart, and the list keeps the latest (see TriggerList). At least the 256
// a processor has before its first prepareToPlay; at most 8192, whatever a host announces.
constexpr int fewestTriggers = 256, mostTriggers = 8192;

} // namespace

ThudwellProcessor::ThudwellProcessor (mw::MarlLink::Presence linkPresence)
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Rumble", juce::AudioChannelSet::stereo(), false)),
      apvts (*this, nullptr, "Thudwell", createLayout()),
      link ("Talven Kick Rumble", linkPresence)
{
    // The history's hooks are in place before any parameter moves: a change from another thread
    // is what lets the history's timer read them.
    presetLabel = { "Init Kick", history.capture() };
    history.captureLabel = [this] { return getPresetLabel(); };
    history.restoreLabel = [this] (const mw::MarlHistory::Label& label) { restorePresetLabel (label); };

    for (auto* p : getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto* def = ranged != nullptr ? findParamDef (ranged->paramID) : nullptr;
        soundParameters.push_back (def != nullptr && ! belongsToTrack (*def));
    }

    triggers.prepare (fewestTriggers);
    link.bindParameters (*this);

    // Construction is no edit: the history starts empty (deferred when built off the message thread).
    history.requestReset();
}

ThudwellProcessor::~ThudwellProcessor()
{
    voiceTableWorker.stop();
    // The history outlives the label its hooks read (members go in reverse order).
    history.stopTimer();
    history.captureLabel = nullptr;
    history.restoreLabel = nullptr;
}

//==================================================================================================
const juce::String ThudwellProcessor::getName() const { return "Talven Kick Rumble"; }

double ThudwellProcessor::getTailLengthSeconds() const { return 4.0; }
bool ThudwellProcessor::acceptsMidi() const { return true; }
bool ThudwellProcessor::producesMidi() const { return false; }
bool ThudwellProcessor::isMidiEffect() const { return false; }

bool ThudwellProcessor::hasEditor() const { return true; }

juce::String ThudwellProcessor::getPresetName() const
{
    const juce::ScopedLock lock (stateLock);
    return presetLabel.name;
}

void ThudwellProcessor::setPresetName (const juce::String& name)
{
    {
        const juce::ScopedLock lock (stateLock);
        presetLabel = { name, history.capture() };
    }
    history.labelChanged();
}

juce::File ThudwellProcessor::getSampleFolder() const
{
    const juce::ScopedLock lock (stateLock);
    return juce::File::isAbsolutePath (sampleFolder) ? juce::File (sampleFolder) : juce::File();
}

void ThudwellProcessor::setSampleFolder (const juce::File& folder)
{
    const juce::ScopedLock lock (stateLock);
    sampleFolder = folder.getFullPathName();
}

mw::MarlHistory::Label ThudwellProcessor::getPresetLabel() const
{
    const juce::ScopedLock lock (stateLock);
    return presetLabel;
}

void ThudwellProcessor::restorePresetLabel (const mw::MarlHistory::Label& label)
{
    const juce::ScopedLock lock (stateLock);
    presetLabel = label;
}

bool ThudwellProcessor::presetIsEdited() const
{
    // A state brought back by undo or a slot holds its values as the parameters round them
    // (normalised to plain and back): that is the same sound, not an edit.
    constexpr float sameValue = 1.0e-5f;
    const auto now = history.capture();
    const auto named = getPresetLabel().named;

    for (size_t i = 0; i < now.size() && i < soundParameters.size(); ++i)
        if (soundParameters[i] && (i >= named.size() || std::abs (now[i] - named[i]) > sameValue))
            return true;
    return false;
}

juce::String ThudwellProcessor::presetDisplayName() const
{
    const auto name = getPresetName();
    return presetIsEdited() ? name + "*" : name;
}

bool ThudwellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto stereo = juce::AudioChannelSet::stereo();
    if (layouts.outputBuses.isEmpty() || layouts.outputBuses.getReference (0) != stereo)
        return false;
    if (layouts.outputBuses.size() == 1)
        return true;

    const auto& rumble = layouts.outputBuses.getReference (1);
    return rumble.isDisabled() || rumble == stereo;
}

//==================================================================================================
void ThudwellProcessor::prepareToPlay (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    engine.prepare (rate, std::max (maximumBlockSize, 512));
    voiceTableWorker.start();

    if (const int capacity = juce::jlimit (fewestTriggers, mostTriggers, maximumBlockSize); triggers.capacity() != capacity)
        triggers.prepare (capacity);

    // The engine reports 0 when it has no oversampler.
    setLatencySamples (juce::roundToInt (engine.latencyInSamples()));
}

void ThudwellProcessor::releaseResources()
{
    voiceTableWorker.stop();
}

void ThudwellProcessor::reset()
{
    engine.reset();
}

void ThudwellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    const auto settings = settingsFromState (settingsSource);
    triggers.clear();

    const auto transport = readTransport();
    collectPatternTriggers (transport, n);
    collectNoteTriggers (midi, n);

    // Equal offsets keep their order: sequencer, then MIDI in buffer order, then audition.
    const auto playing = triggers.playingOrder();

    if (numChannels == 0)
        return;

    float* mainOut[2] = { buffer.getWritePointer (0), buffer.getWritePointer (numChannels > 1 ? 1 : 0) };
    float* rumbleOut[2] = { nullptr, nullptr };
    const bool rumbleActive = findRumbleChannels (buffer, rumbleOut);

    engine.process (settings, transport.bpm, playing.data(), (int) playing.size(), mainOut,
                    rumbleActive ? rumbleOut : nullptr, n);

    // Channels nobody wrote would otherwise pass on whatever the host left in them.
    for (int ch = 2; ch < numChannels; ++ch)
        if (ch >= 4 || ! rumbleActive)
            buffer.clear (ch, 0, n);

    updateScope (mainOut[0], n, engine.wroteSilence());
}

ThudwellProcessor::Transport ThudwellProcessor::readTransport()
{
    // A host without a play head, or one that gives no position, counts as stopped at beat 0
    // and 128 BPM.
    Transport t;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            // A tempo no host can mean is a broken clock: the last usable one stays.
            if (const auto bpm = position->getBpm())
            {
                if (Sequencer::usableTempo (*bpm))
                    lastUsableBpm = *bpm;
                t.bpm = lastUsableBpm;
            }
            t.ppq = position->getPpqPosition().orFallback (0.0);
            t.playing = position->getIsPlaying();
            t.hasPpq = position->getPpqPosition().hasValue();
            t.hostSample = position->getTimeInSamples();
        }
    }
    hostBpm = t.bpm;
    hostPlaying = t.playing;
    return t;
}

void ThudwellProcessor::collectPatternTriggers (const Transport& t, int n)
{
    // The host's transport wins over the internal pattern player.
    const bool sequencerOn = sequencerSwitch.raw (0) > 0.5f;
    const auto pattern = patternFromState (patternSource);
    const bool hostDrivesPattern = t.playing && sequencerOn;
    if (! hostDrivesPattern)
        followingWithoutPpq = false;

    if (hostDrivesPattern)
    {
        // Some hosts play without saying where (Ardour's LV2 transport reaches JUCE 7's LV2
        // wrapper as bar and beat-in-bar, which the wrapper drops): the pattern then counts its
        // own position from the moment the transport starts, at the host's sample time when it
        // gives one, and advances by each block. Taking beat 0 in every block instead would fire
        // step 1 in every block.
        double ppq = t.ppq;
        if (! t.hasPpq)
        {
            if (! followingWithoutPpq)
                ownHostPpq = t.hostSample.hasValue() ? (double) *t.hostSample / sampleRate * t.bpm / 60.0 : 0.0;

            ppq = ownHostPpq;
            ownHostPpq += Sequencer::blockBeats (t.bpm, sampleRate, n);
        }
        // A position counted out of the timeline's reach (from an absurd sample time) is read
        // again in the next block instead of being counted on from.
        followingWithoutPpq = ! t.hasPpq && Sequencer::usablePosition (ownHostPpq);

        currentStep = Sequencer::collect (pattern, ppq, t.bpm, sampleRate, n, triggers, rngState);
        previewOn = false;
    }
    else if (previewOn)
    {
        currentStep = Sequencer::collect (pattern, previewPpq, t.bpm, sampleRate, n, triggers, rngState);
        // Advance by exactly the window just scanned, so the next block starts where this
        // one ended and no hit is played twice or skipped.
        previewPpq += Sequencer::blockBeats (t.bpm, sampleRate, n);
    }
    else
    {
        currentStep = -1;
        previewPpq = 0.0;
    }
}

void ThudwellProcessor::collectNoteTriggers (juce::MidiBuffer& midi, int n)
{
    // MIDI note-ons, read from the raw bytes so that no message object is built.
    for (const auto event : midi)
    {
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0)
            triggers.add ({ juce::jlimit (0, std::max (0, n - 1), event.samplePosition),
                            (float) event.data[2] / 127.0f, (int) event.data[1] });
    }
    midi.clear();

    if (auditionRequested.exchange (false))
        triggers.add ({ 0, auditionVelocity, -1 });
}

bool ThudwellProcessor::findRumbleChannels (juce::AudioBuffer<float>& buffer, float* (&rumbleOut)[2])
{
    if (getBusCount (false) < 2)
        return false;

    const auto* rumbleBus = getBus (false, 1);
    const int first = rumbleBus->getChannelIndexInProcessBlockBuffer (0);
    if (! rumbleBus->isEnabled() || rumbleBus->getNumberOfChannels() != 2 || first + 1 >= buffer.getNumChannels())
        return false;

    rumbleOut[0] = buffer.getWritePointer (first);
    rumbleOut[1] = buffer.getWritePointer (first + 1);
    return true;
}

void ThudwellProcessor::updateScope (const float* left, int n, bool silent)
{
    // One peak value per 10 ms, carried across blocks.
    const int interval = std::max (1, (int) (sampleRate / 100.0));
    const auto endInterval = [this]
    {
        const int w = scopeWrite.load();
        scope[(size_t) w] = scopePeak;
        scopeWrite = (w + 1) % (int) scope.size();
        scopePeak = 0.0f;
        scopeCount = 0;
    };
    if (silent)
    {
        // Zeros leave the peak as it is: only the intervals that end in the block are written.
        for (int toEnd = std::max (1, interval - scopeCount); n >= toEnd; toEnd = interval)
        {
            n -= toEnd;
            endInterval();
        }
        scopeCount += n;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        scopePeak = std::max (scopePeak, std::abs (left[i]));
        if (++scopeCount >= interval)
            endInterval();
    }
}

} // namespace tw

// The entry point every plug-in format wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tw::ThudwellProcessor();
}
