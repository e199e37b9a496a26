// Files from elsewhere are read only when they are regular files, and never past a limit:
// devices, named pipes and links to them are refused at once by every reader.

#include "shared/MarlLink.h"
#include "shared/UntrustedFile.h"
#include "sound-design/UserPresetFile.h"
#include "support/ParameterHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using mw::files::ReadOutcome;

class UntrustedFiles : public tw::test::TempFolder
{
protected:
    // A named pipe nobody writes to: opening it the ordinary way blocks for ever.
    juce::File makePipe (const char* name)
    {
        const auto f = dir.getChildFile (name);
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    juce::File makeLink (const char* name, const char* target)
    {
        const auto f = dir.getChildFile (name);
        EXPECT_EQ (::symlink (target, f.getFullPathName().toRawUTF8()), 0);
        return f;
    }

    // Everything a user or another process can put where a file is expected.
    std::vector<std::pair<juce::File, ReadOutcome>> hostilePlaces()
    {
        return {
            { juce::File ("/dev/zero"), ReadOutcome::notAFile },
            { juce::File ("/dev/urandom"), ReadOutcome::notAFile },
            { makeLink ("zero-link.twpreset", "/dev/zero"), ReadOutcome::notAFile },
            { makePipe ("pipe.twpreset"), ReadOutcome::notAFile },
            { dir, ReadOutcome::notAFile },
            { dir.getChildFile ("missing"), ReadOutcome::missing },
            { makeLink ("dangling", "/nonexistent/x"), ReadOutcome::missing },
        };
    }
};

TEST_F (UntrustedFiles, OnlyRegularFilesWithinTheLimitAreRead)
{
    for (const auto& [file, outcome] : hostilePlaces())
    {
        const auto read = mw::files::readRegularFile (file, 1024);
        EXPECT_EQ (read.outcome, outcome) << file.getFullPathName();
        EXPECT_EQ (read.bytes.getSize(), 0u) << file.getFullPathName();
    }

    const auto text = writeText ("ten.txt", "0123456789");
    const struct { juce::int64 limit; ReadOutcome outcome; } limits[] = {
        { 10, ReadOutcome::read }, { 11, ReadOutcome::read }, { 9, ReadOutcome::tooLarge }, { 0, ReadOutcome::tooLarge },
    };
    for (const auto& l : limits)
    {
        const auto read = mw::files::readRegularFile (text, l.limit);
        EXPECT_EQ (read.outcome, l.outcome) << l.limit;
        EXPECT_EQ (read.bytes.toString(), l.outcome == ReadOutcome::read ? "0123456789" : "") << l.limit;
    }

    // Through a link to a regular file, and an empty file.
    EXPECT_EQ (mw::files::readRegularFile (makeLink ("link.txt", text.getFullPathName().toRawUTF8()), 10).outcome, ReadOutcome::read);
    EXPECT_EQ (mw::files::readRegularFile (writeText ("empty.txt", ""), 10).outcome, ReadOutcome::read);
}

TEST_F (UntrustedFiles, PresetReadersRefuseSpecialFiles)
{
    for (const auto& [file, outcome] : hostilePlaces())
        EXPECT_FALSE (tw::presetfile::read (file).has_value()) << file.getFullPathName();

    // A preset padded past the limit is not read either.
    const auto big = writeText ("big.twpreset", "<ThudwellPreset name=\"big\">"
                                + juce::String::repeatedString (" ", (int) tw::presetfile::maxFileBytes) + "</ThudwellPreset>");
    EXPECT_FALSE (tw::presetfile::read (big).has_value());
    EXPECT_TRUE (tw::presetfile::read (writeText ("ok.twpreset", "<ThudwellPreset name=\"ok\"/>")).has_value());
}

// The link file is shared with any local process: as a pipe it froze the message thread in
// open(), as a link to /dev/zero it read until the allocation failed. Either is treated as an
// empty link file and replaced by a real one at this update.
TEST_F (UntrustedFiles, TheKeyLinkReplacesASpecialFileWithARealOne)
{
    tw::test::ParameterHost host;

    for (const auto& place : { makePipe ("Link.xml"), makeLink ("Linked.xml", "/dev/zero") })
    {
        const mw::ScopedLinkFileOverride useFile (place);
        {
            mw::MarlLink link ("Probe");
            link.stopTimer();
            link.bindParameters (host);
            link.update (false);
            EXPECT_TRUE (link.getMembers().empty());
        }

        struct stat info {};
        ASSERT_EQ (::lstat (place.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << place.getFullPathName();
        EXPECT_TRUE (place.loadFileAsString().contains ("<MarlLink")) << place.getFullPathName();
    }
    EXPECT_TRUE (juce::File ("/dev/zero").exists());
}

} // namespace
