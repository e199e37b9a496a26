#pragma once

// What the status line at the bottom of the panel says. A message holds the line for a number of
// timer ticks; after that, the hover help of whatever is under the pointer wins, and pointing at
// nothing with help brings the last message back.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tw::status
{

// Ticks of the panel's 33 ms timer for which a new message wins over hover help (about 1.3 s).
inline constexpr int holdTicks = 40;

inline constexpr const char* welcome = "Hover over anything to see what it does. Click the screen or HIT to hear the kick.";

// The line's text, once the tick count has been lowered for this tick.
inline juce::String shownText (int ticksLeft, const juce::String& message, const juce::String& hoverHelp)
{
    return ticksLeft == 0 && hoverHelp.isNotEmpty() ? hoverHelp : message;
}

// The "help" property of the component under the pointer or of its nearest parent that has one,
// looking no further up than `panel` (which is not examined itself). The pointer may rest on
// another window, another instance's panel among them: only this panel's own parts give help.
inline juce::String hoverHelp (juce::Component* under, const juce::Component& panel)
{
    if (under == nullptr || ! panel.isParentOf (under))
        return {};

    for (auto* c = under; c != &panel; c = c->getParentComponent())
        if (c->getProperties().contains ("help"))
            return c->getProperties()["help"].toString();
    return {};
}

// A tempo as a person reads it: "128", "126.5", "133.333".
inline juce::String tempoText (double bpm)
{
    auto text = juce::String (bpm, 3);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

inline juce::String playingMessage (double bpm)
{
    return "Playing the pattern at " + tempoText (bpm) + " BPM. Press STOP to stop.";
}

inline constexpr const char* stoppedMessage = "Stopped.";

// A restored sound whose sample layer could not be read: the rest of it is there.
inline juce::String leftOutSampleMessage (const juce::String& sampleName)
{
    return "Sound restored, but its sample" + (sampleName.isEmpty() ? juce::String() : " \"" + sampleName + "\"")
           + " couldn't be read, so it was left out.";
}

} // namespace tw::status
