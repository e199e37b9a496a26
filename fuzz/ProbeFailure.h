#pragma once

// How a fuzz target reports a broken invariant: the probe's message, then an abort, which
// libFuzzer records as a finding together with the input that caused it.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace tw::fuzz
{

inline void abortOnProblem (const char* probe, const juce::String& problem)
{
    if (problem.isEmpty())
        return;

    std::fprintf (stderr, "%s probe: %s\n", probe, problem.toRawUTF8());
    std::abort();
}

} // namespace tw::fuzz
