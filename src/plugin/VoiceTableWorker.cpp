/*
 * Polls for voice table requests on its own thread, with one flag to end the sleep and another to
 * abandon a build.
 */
#include "plugin/VoiceTableWorker.h"

#include <chrono>

namespace tw
{

void VoiceTableWorker::start()
{
    if (thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = false;
    }
    // A previous stop() left this true, and the new thread would build nothing.
    cancel.store (false);
    thread = std::thread ([this] { run(); });
}

void VoiceTableWorker::stop()
{
    if (! thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    cancel.store (true);
    wake.notify_all();
    thread.join();
}

void VoiceTableWorker::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopping)
    {
        // Unlocked while building, so stop() can set its flags meanwhile.
        lock.unlock();
        while (! cancel.load() && engine.buildRequestedVoiceTable (&cancel))
        {
        }
        lock.lock();
        wake.wait_for (lock, std::chrono::milliseconds (pollMilliseconds), [this] { return stopping; });
    }
}

} // namespace tw
