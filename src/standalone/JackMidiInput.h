#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace tw::standalone
{

// A MIDI input port on the running JACK server, "<clientName>:midi_in", for notes from JACK MIDI
// programs: JUCE's standalone app takes MIDI from ALSA only, and its JACK audio device has no
// MIDI. Like JUCE's own JACK support it loads libjack when it is used, so the app runs without it.
// The server's process thread copies each short message into a lock-free queue; a 1 ms timer
// thread hands them to `collector` (the standalone player's), as JUCE's MIDI input threads do.
// Longer messages (system exclusive) are dropped.
class JackMidiInput
{
public:
    JackMidiInput (juce::MidiMessageCollector& collector, const juce::String& clientName);
    ~JackMidiInput();

    // False when no JACK server could be reached (or libjack is missing).
    bool isOpen() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};

} // namespace tw::standalone
