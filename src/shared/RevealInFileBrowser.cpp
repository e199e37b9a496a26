/*
 * Opens a folder in the desktop's file browser through a separate program that the calling process
 * never has to reap later. The launch first resolves the program to a file, then forks twice and
 * waits only for the first child. Linux and BSD reveal files this way; other systems leave it to
 * JUCE.
 */
#include "shared/RevealInFileBrowser.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <string>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace mw
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{

juce::File findProgram (const juce::String& program)
{
    if (juce::File::isAbsolutePath (program))
        return juce::File (program);

    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        // An empty or relative entry would depend on the host's current directory, so it is passed
        // over.
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile (program);

        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }

    return {};
}

} // namespace

bool startDetached (const juce::String& program, const juce::String& argument)
{
    const auto executable = findProgram (program);

    if (! executable.existsAsFile())
        return false;

    // Everything the children use is made before forking: after fork() in a process with other
    // threads only async-signal-safe calls are allowed.
    std::string path = executable.getFullPathName().toStdString();
    std::string arg = argument.toStdString();
    char* const argv[] = { path.data(), arg.data(), nullptr };

    const pid_t middle = fork();

    if (middle < 0)
        return false;

    if (middle == 0)
    {
        if (fork() == 0)
        {
            setsid();
            execv (path.c_str(), argv);
            // _exit, not exit: this copy of the host must not run its exit handlers or flush its
            // stdio buffers a second time.
            _exit (127);
        }

        _exit (0);
    }

    // A host that reaps every child itself (or ignores SIGCHLD) may have taken it already.
    int status = 0;
    while (waitpid (middle, &status, 0) < 0 && errno == EINTR)
    {
    }

    return true;
}
#else
bool startDetached (const juce::String&, const juce::String&)
{
    return false;
}
#endif

void revealInFileBrowser (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_BSD
    // A file that no longer exists still leads to its parent folder, as isDirectory is false for
    // it.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();

    if (folder.isDirectory())
        startDetached ("xdg-open", folder.getFullPathName());
   #else
    file.revealToUser();
   #endif
}

} // namespace mw
