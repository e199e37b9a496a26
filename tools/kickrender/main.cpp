// kickrender: renders kicks, loops and the pattern to WAV and MIDI files from the command line.
// Everything but the process plumbing lives in tw::render::runKickRender.

#include "render/RenderCli.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{

// stdout or stderr as a JUCE stream.
class StdStream : public juce::OutputStream
{
public:
    explicit StdStream (std::FILE* f) : file (f) {}

    void flush() override { std::fflush (file); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        position += (juce::int64) numBytes;
        return std::fwrite (data, 1, numBytes, file) == numBytes;
    }

private:
    std::FILE* file;
    juce::int64 position = 0;
};

struct MessageManagerScope
{
    MessageManagerScope() { juce::MessageManager::getInstance(); }

    ~MessageManagerScope()
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree wants a message manager. Only that: the GUI side of JUCE
    // (and its desktop probing) is never started, so the tool runs anywhere.
    const MessageManagerScope messageManager;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    StdStream out (stdout), err (stderr);
    return tw::render::runKickRender (args, out, err);
}
