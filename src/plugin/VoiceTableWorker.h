#pragma once

#include "engine/KickEngine.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tw
{

// The thread that renders an engine's voice tables ahead (KickEngine::buildRequestedVoiceTable),
// so the audio thread never allocates one. It looks for a request every few milliseconds: the
// audio thread asks without waking it, so it takes no lock and makes no system call. Its lock is
// shared with stop() only.
class VoiceTableWorker
{
public:
    explicit VoiceTableWorker (KickEngine& engineToServe) : engine (engineToServe) {}
    ~VoiceTableWorker() { stop(); }

    VoiceTableWorker (const VoiceTableWorker&) = delete;
    VoiceTableWorker& operator= (const VoiceTableWorker&) = delete;

    // Starts the thread unless it runs. Not concurrently with stop().
    void start();
    // Stops the thread and waits for it; a table it renders is abandoned.
    void stop();
    bool running() const noexcept { return thread.joinable(); }

    // How long the thread sleeps between looks.
    static constexpr int pollMilliseconds = 10;

private:
    void run();

    KickEngine& engine;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;                 // under mutex
    std::atomic<bool> cancel { false };    // read by the table renderer
};

} // namespace tw
