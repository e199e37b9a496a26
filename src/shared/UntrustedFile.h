#pragma once

#include <juce_core/juce_core.h>

namespace mw::files
{

// How reading a file that came from elsewhere ended.
enum class ReadOutcome
{
    read,          // the bytes are all there
    missing,       // nothing of that name
    notAFile,      // a folder, a named pipe, a device, a socket (also through a link)
    tooLarge,      // more than the limit
    failed         // no permission, or a read error
};

struct FileBytes
{
    ReadOutcome outcome = ReadOutcome::failed;
    juce::MemoryBlock bytes;   // empty unless read
};

// Reads a whole file of at most maxBytes, and only a regular file: what the path names is checked
// on the opened descriptor, not by a look at the path beforehand, which another process could
// change in between. The file is opened without waiting (a named pipe with no writer would block
// open() for ever) and never read past maxBytes + 1 bytes, so /dev/zero, /dev/urandom or a link
// to them ends at once, and a file that grows while it is read is refused rather than followed.
FileBytes readRegularFile (const juce::File& file, juce::int64 maxBytes);

} // namespace mw::files
