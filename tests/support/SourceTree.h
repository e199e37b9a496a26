#pragma once

// The test sources' own folder as the test binary finds it at run time, for fixtures and the
// helper scripts kept beside the tests.

#include <juce_core/juce_core.h>

#include <optional>

namespace tw::test
{

// tests/ of the source tree. Ninja names sources relative to the build folder, the folder the
// test binary is built in.
inline juce::File testsFolder()
{
    const juce::String thisFile (__FILE__);
    const auto header = juce::File::isAbsolutePath (thisFile)
                            ? juce::File (thisFile)
                            : juce::File (TW_TEST_BINARY).getParentDirectory().getChildFile (thisFile);
    return header.getParentDirectory().getParentDirectory();
}

// Runs a program found on PATH and returns its standard output, or nothing when it could not
// be started or exited with an error (its standard error then goes to `failure`).
inline std::optional<juce::String> runProgram (const juce::StringArray& args, juce::String& failure)
{
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut))
    {
        failure = "cannot start " + args[0] + " (scripts/bootstrap.sh installs it)";
        return std::nullopt;
    }
    const auto out = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0)
    {
        failure = args.joinIntoString (" ") + " failed with exit code " + juce::String (child.getExitCode());
        return std::nullopt;
    }
    return out;
}

} // namespace tw::test
