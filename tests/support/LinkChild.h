#pragma once

// The other processes of the key link's cross-process test. The test binary started with
// "--link-child=FILE" runs no tests: it updates FILE through one link instance, checking its own
// registration after every update, prints what it found and exits with 0 when every check held.
// The test main handles the flag, so an ordinary run lists no placeholder test for it.

#include <juce_core/juce_core.h>

namespace tw::test
{

inline const juce::String linkChildFlag ("--link-child=");

int runLinkChild (const juce::File& file);   // defined beside the test that starts it

} // namespace tw::test
