#pragma once

// Small random damage to a document, the way a fuzzer would do it, for deterministic replays of
// fuzz checks in the test suite.

#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>

namespace tw::test
{

// One to four edits: a byte overwritten, the tail cut off, a few bytes removed, or one of
// `tokens` inserted, each at a random place.
inline void mutateBytes (juce::MemoryBlock& bytes, juce::Random& random, std::initializer_list<const char*> tokens,
                         int maxRemoved = 8)
{
    for (int m = 1 + random.nextInt (4); --m >= 0;)
    {
        const auto at = (size_t) random.nextInt ((int) bytes.getSize() + 1);
        switch (random.nextInt (4))
        {
            case 0: if (at < bytes.getSize()) bytes[at] = (char) random.nextInt (256); break;
            case 1: bytes.setSize (at); break;
            case 2: bytes.removeSection (at, (size_t) random.nextInt (maxRemoved)); break;
            default:
            {
                const auto* t = *(tokens.begin() + random.nextInt ((int) tokens.size()));
                bytes.insert (t, std::strlen (t), at);
            }
        }
    }
}

} // namespace tw::test
