#pragma once

// Waiting for what JUCE's timers and posted messages do. A busy machine may deliver a timer tick
// seconds late, so a test waits for the outcome itself, with a bound far beyond any plausible
// delay that only keeps a broken test from hanging, instead of pumping for a fixed time.

#include <juce_events/juce_events.h>

namespace tw::test
{

// Runs the message loop until `done` holds or `giveUpAfterMs` have passed; returns `done()`.
template <typename Condition>
bool runMessagesUntil (Condition&& done, int giveUpAfterMs = 60000)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) giveUpAfterMs;

    while (! done() && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return done();
}

} // namespace tw::test
