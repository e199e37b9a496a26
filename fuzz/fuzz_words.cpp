// Arbitrary bytes as the words box's text: every change must be a parameter of the catalogue
// with a finite value inside its range, and the same text must always give the same result.

#include "WordsProbe.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto problem = tw::fuzz::probeWords (data, size);

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "words probe: %s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
