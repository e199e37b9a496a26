// Linked into every fuzz target: a JUCE assertion is a finding, as it is a failure in the test
// suite. The fuzz build is a Debug build, where JUCE_LOG_ASSERTIONS sends every failed jassert to
// the current logger; this one prints it and aborts, which libFuzzer records with the input.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

namespace
{

class AbortOnAssertion final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (message.contains ("JUCE Assertion failure"))
            std::abort();
    }
};

// The logger pointer is a plain static, set before any target's code runs.
struct InstallLogger
{
    AbortOnAssertion logger;
    InstallLogger() { juce::Logger::setCurrentLogger (&logger); }
    ~InstallLogger() { juce::Logger::setCurrentLogger (nullptr); }
};

const InstallLogger installed;

} // namespace
