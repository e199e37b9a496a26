/*
 * Receives MIDI from a JACK server through functions looked up at run time and passes it to a
 * MidiMessageCollector. The constructor fetches the shared function table and opens a Connection,
 * which it discards if any step fails, so a non-null connection means an active client. From then
 * on JACK's process thread is the queue's single writer and the high-resolution timer its single
 * reader, which is what AbstractFifo needs to work without locks.
 */
#include "standalone/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <dlfcn.h>

namespace tw::standalone
{
namespace
{

// The few libjack functions this port needs, looked up in the library JUCE's JACK support loads.
struct JackLibrary
{
    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&::jack_midi_event_get) midiEventGet = nullptr;

    // True only when all eight functions were found; the pointers must not be called otherwise.
    bool loaded = false;

    static const JackLibrary& get()
    {
        // Built once, on first use, so a failed load is remembered too. The library handle is
        // never closed, which keeps the pointers valid for the life of the process.
        static const JackLibrary library;
        return library;
    }

private:
    JackLibrary()
    {
        auto* handle = ::dlopen ("libjack.so.0", RTLD_LAZY);
        if (handle == nullptr)
            handle = ::dlopen ("libjack.so", RTLD_LAZY);
        if (handle == nullptr)
            return;

        const auto find = [handle] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (::dlsym (handle, name));
            return function != nullptr;
        };

        // The chain stops at the first missing symbol and leaves the later pointers null.
        loaded = find (clientOpen, "jack_client_open") && find (clientClose, "jack_client_close")
                 && find (portRegister, "jack_port_register") && find (setProcessCallback, "jack_set_process_callback")
                 && find (activate, "jack_activate") && find (portGetBuffer, "jack_port_get_buffer")
                 && find (midiEventCount, "jack_midi_get_event_count") && find (midiEventGet, "jack_midi_event_get");
    }
};

// Fixed storage, so that queueing a message on the process thread allocates nothing.
struct ShortMessage
{
    std::array<juce::uint8, 3> bytes {};
    int size = 0;
};

} // namespace

struct JackMidiInput::Connection : private juce::HighResolutionTimer
{
    Connection (juce::MidiMessageCollector& collectorToUse, const JackLibrary& libraryToUse)
        : collector (collectorToUse), jack (libraryToUse) {}

    ~Connection() override
    {
        // The server calls process() no more once its client is closed; then the queue drains.
        if (client != nullptr)
            jack.clientClose (client);
        // Has to happen here, before the members go, because the callback uses the queue and the
        // collector. This destructor also cleans up after an open() that failed half-way.
        stopTimer();
    }

    bool open (const juce::String& clientName)
    {
        jack_status_t status {};
        // JackNoStartServer connects to a running server but does not launch one.
        client = jack.clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return false;

        port = jack.portRegister (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port == nullptr || jack.setProcessCallback (client, process, this) != 0)
            return false;

        // The callback and port are in place before activation, since process() can run as soon as
        // the client is active; the timer is already draining by then.
        startTimer (1);
        return jack.activate (client) == 0;
    }

    // The server's process thread: no locks, no allocation.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Connection*> (arg);
        auto* buffer = self.jack.portGetBuffer (self.port, frames);
        const auto count = self.jack.midiEventCount (buffer);

        for (juce::uint32 i = 0; i < count; ++i)
        {
            jack_midi_event_t event {};
            if (self.jack.midiEventGet (&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
                continue;

            // The slot is published when scope is destroyed at the end of the iteration, after it
            // has been filled. AbstractFifo keeps one slot free, so 1023 messages fit.
            const auto scope = self.fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                break;   // full: the timer thread has stalled, and later notes are dropped

            auto& slot = self.queue[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            std::copy (event.buffer, event.buffer + event.size, slot.bytes.begin());
            slot.size = (int) event.size;
        }
        return 0;
    }

    void hiResTimerCallback() override
    {
        // The collector expects times in seconds on this clock. One stamp serves the whole batch:
        // messages keep their order, but their offsets within the JACK period are not carried
        // over.
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        fifo.read (fifo.getNumReady()).forEach ([this, now] (int index)
        {
            const auto& m = queue[(size_t) index];
            collector.addMessageToQueue (juce::MidiMessage (m.bytes.data(), m.size, now));
        });
    }

    // Held by reference, so the collector must outlive this connection.
    juce::MidiMessageCollector& collector;
    const JackLibrary& jack;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;

    static constexpr int capacity = 1024;
    std::array<ShortMessage, capacity> queue;
    juce::AbstractFifo fifo { capacity };
};

JackMidiInput::JackMidiInput (juce::MidiMessageCollector& collector, const juce::String& clientName)
{
    const auto& library = JackLibrary::get();
    if (! library.loaded)
        return;

    connection = std::make_unique<Connection> (collector, library);
    if (! connection->open (clientName))
        connection.reset();
}

// Defined here, where Connection is a complete type, as unique_ptr needs to delete it.
JackMidiInput::~JackMidiInput() = default;

bool JackMidiInput::isOpen() const { return connection != nullptr; }

} // namespace tw::standalone
