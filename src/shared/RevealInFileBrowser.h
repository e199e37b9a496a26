#pragma once

#include <juce_core/juce_core.h>

namespace mw
{

// Shows a file in the system's file browser: on Linux its folder (or the folder itself) opened
// with the desktop's opener, elsewhere File::revealToUser. On Linux, JUCE's revealToUser starts
// the opener through a shell that is a child of the host and is never waited for, so every
// reveal left a zombie process behind for as long as the host ran; this never leaves one.
void revealInFileBrowser (const juce::File& file);

// Starts `program` (a path, or a name looked up on PATH) with one argument, detached: a short-lived
// middle process starts it in a session of its own and ends at once, and is waited for here, so
// the program belongs to the system's init process, which reaps it. False when the program was
// not found or could not be started. POSIX only.
bool startDetached (const juce::String& program, const juce::String& argument);

} // namespace mw
