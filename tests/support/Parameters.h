#pragma once

// Parameters by id in plain units, as a test writes and reads them: on anything that holds the
// catalogue's parameter tree as `apvts` (the processor, test::ParameterHost).

#include <juce_audio_processors/juce_audio_processors.h>

namespace tw::test
{

// Writes a plain value through the host-facing parameter, as automation would.
template <typename Host>
void setPlain (Host& host, const juce::String& id, float plainValue)
{
    auto* p = host.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// The value the audio thread reads.
template <typename Host>
float plain (const Host& host, const juce::String& id)
{
    return host.apvts.getRawParameterValue (id)->load();
}

} // namespace tw::test
