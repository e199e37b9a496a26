/*
 * Reads a whole file into memory under a size limit and reports how that ended. On POSIX systems
 * the path is opened once, and the type check, size check and reading all use that one descriptor.
 * The size reported by the system only sets the first buffer size; the limit is enforced again on
 * the bytes that arrive.
 */
#include "shared/UntrustedFile.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace mw::files
{
namespace
{

#if ! JUCE_WINDOWS
// Closes its descriptor on every way out of the reader. A negative value stands for a failed open
// and is left alone; copying is barred because two owners would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor (int fdToOwn) : fd (fdToOwn) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};

// Reads up to limit + 1 bytes: one more than allowed says the file is too large.
ReadOutcome readAll (int fd, juce::int64 claimedSize, juce::int64 limit, juce::MemoryBlock& bytes)
{
    // The spare byte lets end of file show without growing the buffer: a claimed 100 gives 101,
    // and after 100 bytes the next read returns 0.
    auto capacity = std::clamp<juce::int64> (claimedSize + 1, 1, limit + 1);
    bytes.setSize ((size_t) capacity);
    juce::int64 total = 0;

    for (;;)
    {
        if (total == capacity)
        {
            if (capacity > limit)
                return ReadOutcome::tooLarge;
            // With a limit of 1000 and a claimed 300, the capacity goes 301, 602, 1001.
            capacity = std::min (limit + 1, capacity * 2);
            bytes.setSize ((size_t) capacity);
        }

        const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, (size_t) (capacity - total));

        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadOutcome::failed;
        if (got == 0)
            break;
        total += got;
    }

    if (total > limit)
        return ReadOutcome::tooLarge;

    bytes.setSize ((size_t) total);
    return ReadOutcome::read;
}
#endif

} // namespace

FileBytes readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    FileBytes result;

   #if JUCE_WINDOWS
    // Windows has no named pipes or devices under ordinary paths.
    if (! file.existsAsFile())
        result.outcome = file.exists() ? ReadOutcome::notAFile : ReadOutcome::missing;
    else if (file.getSize() > maxBytes)
        result.outcome = ReadOutcome::tooLarge;
    else
        result.outcome = file.loadFileAsData (result.bytes) ? ReadOutcome::read : ReadOutcome::failed;
   #else
    const auto path = file.getFullPathName();
    const Descriptor opened (path.isEmpty() ? -1 : ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    struct stat info {};

    // errno still comes from open() here, so no system call may be put between the two.
    if (opened.fd < 0)
        result.outcome = errno == ENOENT || errno == ENOTDIR || path.isEmpty() ? ReadOutcome::missing : ReadOutcome::failed;
    else if (::fstat (opened.fd, &info) != 0)
        result.outcome = ReadOutcome::failed;
    else if (! S_ISREG (info.st_mode))
        result.outcome = ReadOutcome::notAFile;
    else if ((juce::int64) info.st_size > maxBytes)
        result.outcome = ReadOutcome::tooLarge;
    else
        result.outcome = readAll (opened.fd, (juce::int64) info.st_size, maxBytes, result.bytes);
   #endif

    if (result.outcome != ReadOutcome::read)
        result.bytes.reset();
    return result;
}

} // namespace mw::files
