// The suite runs headless: JUCE's message manager exists (timers fire while a test pumps it),
// every jassert fails the running test, and JUCE's caches go to a temporary folder, as does the
// key link file of every processor a test creates.

#include "shared/MarlLink.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{

class FailingLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // JUCE_LOG_ASSERTIONS routes assertion failures here in debug builds.
        if (message.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        cacheDir = juce::File::createTempFile ("tw-tests-cache");
        cacheDir.createDirectory();
        ::setenv ("XDG_CACHE_HOME", cacheDir.getFullPathName().toRawUTF8(), 1);
        mw::MarlLink::fileOverride() = cacheDir.getChildFile ("Link.xml");
        juce::Logger::setCurrentLogger (&logger);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        juce::Logger::setCurrentLogger (nullptr);
        cacheDir.deleteRecursively();
    }

private:
    juce::File cacheDir;
    FailingLogger logger;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
