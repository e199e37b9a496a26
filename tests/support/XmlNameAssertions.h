#pragma once

// JUCE's XML parser asserts (in debug builds) on tag and attribute names that XML does not
// allow, then carries on with them. Damaged or foreign documents hold such names; while one of
// these is alive, those assertions are expected and every other one still fails the test.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace tw::test
{

class ScopedXmlNameAssertionsAllowed : public juce::Logger
{
public:
    ScopedXmlNameAssertionsAllowed() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedXmlNameAssertionsAllowed() override { juce::Logger::setCurrentLogger (previous); }

private:
    // Reported here rather than passed on: Logger::writeToLog would come straight back to us.
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure") && ! message.contains ("juce_XmlElement.cpp"))
            ADD_FAILURE() << message;
    }

    juce::Logger* previous;
};

} // namespace tw::test
