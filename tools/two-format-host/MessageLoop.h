#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace twohost
{

// Runs the message loop until done() holds or timeoutMs has passed; true if done() held.
inline bool pumpUntil (int timeoutMs, const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

// Lets the message loop run once without waiting for anything.
inline void pumpOnce()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Runs the message loop until everything posted to it so far has been delivered: a marker posted
// now arrives after all of it.
inline bool drainMessages (int timeoutMs = 30000)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil (timeoutMs, [delivered] { return *delivered; });
}

} // namespace twohost
