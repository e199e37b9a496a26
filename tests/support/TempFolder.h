#pragma once

// A fresh, empty folder for one test, deleted with everything in it afterwards.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace tw::test
{

class TempFolder : public ::testing::Test
{
protected:
    juce::TemporaryFile temp;
    juce::File dir;

    void SetUp() override
    {
        dir = temp.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeText (const juce::String& relativePath, const juce::String& text)
    {
        auto f = dir.getChildFile (relativePath);
        EXPECT_TRUE (f.getParentDirectory().createDirectory());
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }
};

} // namespace tw::test
