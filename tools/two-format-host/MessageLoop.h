#pragma once

#include <juce_events/juce_events.h>

#include <functional>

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

inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace twohost
