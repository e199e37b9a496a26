// Arbitrary bytes as the words box's text: every change must be a parameter of the catalogue
// with a finite value inside its range, and the same text must always give the same result.

#include "ProbeFailure.h"
#include "probes/WordsProbe.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    tw::fuzz::abortOnProblem ("words", tw::fuzz::probeWords (data, size));

    return 0;
}
