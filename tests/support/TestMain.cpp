// The suite runs headless: JUCE's message manager exists (timers fire while a test pumps it),
// every jassert fails the running test, and JUCE's caches go to a temporary folder, as does the
// key link file of every processor a test creates.

#include "support/HeadlessJuce.h"
#include "support/LinkChild.h"

#include <gtest/gtest.h>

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
        juce::Logger::setCurrentLogger (&logger);
        juce = std::make_unique<tw::test::HeadlessJuce>();
    }

    void TearDown() override
    {
        juce.reset();
        juce::Logger::setCurrentLogger (nullptr);
    }

private:
    FailingLogger logger;
    std::unique_ptr<tw::test::HeadlessJuce> juce;
};

} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg.startsWith (tw::test::linkChildFlag))
        {
            const tw::test::HeadlessJuce juce;
            return tw::test::runLinkChild (juce::File (arg.substring (tw::test::linkChildFlag.length())));
        }
    }

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
