// Showing an export in the file browser: the desktop's opener gets the file's folder, and no
// process of ours is left behind, whether the opener ends at once or keeps running.

#include "editor/DragTile.h"
#include "shared/RevealInFileBrowser.h"
#include "support/PointerEvents.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <unistd.h>

namespace
{

// The processes whose parent is this one: {pid, state letter} from /proc.
std::map<int, char> ourChildren()
{
    std::map<int, char> children;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
            children[entry.getFileName().getIntValue()] = fields[0][0] != 0 ? (char) fields[0][0] : '?';
    }
    return children;
}

template <typename Condition>
bool waitFor (Condition condition, int seconds = 10)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000u;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// A stand-in for the desktop's opener, first on PATH while the test runs: it writes what it was
// asked to open, then lingers for `lingerSeconds` as a file manager would.
class RevealTest : public tw::test::TempFolder
{
protected:
    void useOpener (int lingerSeconds)
    {
        auto bin = dir.getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        auto opener = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened().getFullPathName() + ".part\"\nmv \""
                                             + opened().getFullPathName() + ".part\" \"" + opened().getFullPathName()
                                             + "\"\nsleep " + juce::String (lingerSeconds) + "\n",
                                             false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (savedPath.isNotEmpty())
            setenv ("PATH", savedPath.toRawUTF8(), 1);
        TempFolder::TearDown();
    }

    juce::File opened() const { return dir.getChildFile ("opened"); }

    // Children of ours that did not exist before and are zombies (state Z).
    std::vector<int> newZombies (const std::map<int, char>& before) const
    {
        std::vector<int> zombies;
        for (const auto& [pid, state] : ourChildren())
            if (state == 'Z' && before.count (pid) == 0)
                zombies.push_back (pid);
        return zombies;
    }

    juce::String savedPath;
};

TEST_F (RevealTest, ClickingATileOpensItsFolderAndLeavesNoProcessBehind)
{
    for (int linger : { 0, 3 })
    {
        opened().deleteFile();
        useOpener (linger);
        const auto exported = dir.getChildFile ("exports").getChildFile ("Talven-Kick-Init-Kick-Hit-F1.wav");
        ASSERT_TRUE (exported.getParentDirectory().createDirectory());
        ASSERT_TRUE (exported.replaceWithText ("RIFF"));

        // The tile as the panel makes it, with its own way of revealing.
        auto tile = tw::makeDragTile ("DRAG KICK", "One hit, WAV", [exported] { return exported; });
        tile->setSize (150, 46);
        const auto before = ourChildren();
        const juce::Point<float> at (40.0f, 20.0f);
        tile->mouseDown (tw::test::clickAt (*tile, at));
        tile->mouseUp (tw::test::clickAt (*tile, at));

        ASSERT_TRUE (waitFor ([this] { return opened().existsAsFile(); })) << "the opener never ran";
        EXPECT_EQ (opened().loadFileAsString(), exported.getParentDirectory().getFullPathName());

        // Whatever the opener does next, nothing of ours is left running or unreaped. A shell
        // that started an opener which ends at once becomes a zombie within moments; one whose
        // opener lingers is still a child of ours.
        EXPECT_FALSE (waitFor ([&] { return ! newZombies (before).empty(); }, 1))
            << "a zombie child was left behind (linger " << linger << ")";
        for (const auto& [pid, state] : ourChildren())
            EXPECT_TRUE (before.count (pid) != 0) << "child " << pid << " (" << state << ") is still ours";
        setenv ("PATH", savedPath.toRawUTF8(), 1);
    }
}

TEST_F (RevealTest, AMissingOpenerIsNoFailureAndStartsNothing)
{
    const auto before = ourChildren();
    EXPECT_FALSE (mw::startDetached (dir.getChildFile ("no-such-program").getFullPathName(), "x"));
    EXPECT_FALSE (mw::startDetached ("tw-no-such-program-anywhere", "x"));
    mw::revealInFileBrowser (dir.getChildFile ("gone").getChildFile ("file.wav"));   // no folder: nothing to show
    EXPECT_EQ (ourChildren(), before);
}

} // namespace
