#include "shared/SafeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mw::files
{
namespace
{

// Names beyond this many tries are not looked for: a folder holding that many exports of one
// name is not worth searching further.
constexpr int maxNameTries = 100000;

// A temporary that has not been written for this long and that no process holds is left over.
constexpr juce::int64 abandonedAfterMs = 10000;

std::string pathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

void syncFolder (const juce::File& folder)
{
    // Makes the rename itself durable; a folder that cannot be opened or synced still holds a
    // complete file under its new name.
    const auto fd = ::open (pathOf (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// A fully written, synced temporary beside the file it becomes. Removed on destruction unless
// it was moved onto its name.
class Temporary
{
public:
    Temporary (const juce::File& target, const void* data, size_t size)
    {
        const auto folder = target.getParentDirectory();
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
        {
            file = folder.getChildFile (temporaryPrefixFor (target)
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            fd = ::open (pathOf (file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            return;

        // Held until the file is closed: while it is, no clean-up takes the file for a leftover.
        ::flock (fd, LOCK_EX);

        const bool complete = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
        const bool closed = ::close (fd) == 0;
        ok = complete && closed;
    }

    ~Temporary()
    {
        if (! moved && fd >= 0)
            ::unlink (pathOf (file).c_str());
    }

    bool isComplete() const { return ok; }
    const juce::File& getFile() const { return file; }
    void markMoved() { moved = true; }

    Temporary (const Temporary&) = delete;
    Temporary& operator= (const Temporary&) = delete;

private:
    juce::File file;
    int fd = -1;
    bool ok = false;
    bool moved = false;
};

enum class Claim { placed, taken, failed };

// Puts temp under name only if nothing has that name: rename without replacing where the file
// system offers it, otherwise a hard link (which also never replaces) and the temporary unlinked.
Claim claim (const juce::File& temp, const juce::File& name)
{
    const auto from = pathOf (temp);
    const auto to = pathOf (name);

    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::placed;
    if (errno == EEXIST)
        return Claim::taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Claim::failed;

    if (::link (from.c_str(), to.c_str()) == 0)
    {
        ::unlink (from.c_str());
        return Claim::placed;
    }
    return errno == EEXIST ? Claim::taken : Claim::failed;
}

} // namespace

juce::String temporaryPrefixFor (const juce::File& target)
{
    return "." + target.getFileName() + ".part-";
}

bool replaceWithBytes (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || target.isDirectory() || ! folder.isDirectory())
        return false;

    Temporary temp (target, data, size);
    if (! temp.isComplete() || ::rename (pathOf (temp.getFile()).c_str(), pathOf (target).c_str()) != 0)
        return false;

    temp.markMoved();
    syncFolder (folder);
    return true;
}

bool replaceWithBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return replaceWithBytes (target, bytes.getData(), bytes.getSize());
}

juce::File createWithBytes (const juce::File& folder, const NameForTry& nameForTry, const void* data, size_t size)
{
    if (! folder.isDirectory())
        return {};

    Temporary temp (folder.getChildFile (nameForTry (1)), data, size);
    if (! temp.isComplete())
        return {};

    for (int n = 1; n <= maxNameTries; ++n)
    {
        const auto file = folder.getChildFile (nameForTry (n));
        switch (claim (temp.getFile(), file))
        {
            case Claim::placed:
                temp.markMoved();
                syncFolder (folder);
                return file;
            case Claim::taken:
                continue;
            case Claim::failed:
                return {};
        }
    }
    return {};
}

juce::File createWithBytes (const juce::File& folder, const NameForTry& nameForTry, const juce::MemoryBlock& bytes)
{
    return createWithBytes (folder, nameForTry, bytes.getData(), bytes.getSize());
}

int removeAbandonedTemporaries (const juce::File& target)
{
    const auto prefix = temporaryPrefixFor (target);
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    int removed = 0;

    // Compared by prefix rather than by a wildcard, which characters of the name could take part in.
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (! file.getFileName().startsWith (prefix)
            || now - entry.getModificationTime().toMilliseconds() < abandonedAfterMs)
            continue;

        // A writer still at work holds its lock; a killed one's lock went with its process.
        const auto fd = ::open (pathOf (file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::unlink (pathOf (file).c_str()) == 0)
            ++removed;
        ::close (fd);
    }
    return removed;
}

} // namespace mw::files
