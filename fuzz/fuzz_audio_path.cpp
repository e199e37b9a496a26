// Arbitrary bytes as a host session: MIDI, parameter changes, transport jumps and tempi,
// hostile ones too, and blocks of 1 to 4096 samples at several rates. The output must stay
// finite and within the ceiling times the output gain, and processBlock must neither allocate
// nor lock (tests/support/AllocationCounter.cpp, linked into this target, counts both).

#include "ProbeFailure.h"
#include "probes/AudioPathProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

// JUCE for the whole run. A first processor made while this is still being built starts the
// timer thread and JUCE's shutdown list with it, so that they are destroyed after this object
// at exit, not before.
struct Juce
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    Juce() { const tw::ThudwellProcessor first (mw::MarlLink::Presence::offline); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const Juce juce;
    tw::fuzz::abortOnProblem ("audio path", tw::fuzz::probeAudioPath (data, size));

    return 0;
}
