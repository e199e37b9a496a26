// Writing a user's files: a write cut short (full disk, file-size limit) fails and leaves the old
// file as it was; exports racing for one name each keep a file of their own; what a killed save
// leaves behind is cleaned up, and what a live writer holds is not.

#include "plugin/PluginProcessor.h"
#include "render/ExportFiles.h"
#include "render/RenderCli.h"
#include "shared/SafeFileWrite.h"
#include "sound-design/UserPresetFile.h"
#include "standalone/CheckedSettingsFile.h"
#include "standalone/SettingsFile.h"
#include "support/ExportSandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <latch>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tw
{
namespace
{

// What a full disk looks like to write(2): the write that crosses the limit is cut short and
// the next one fails. SIGXFSZ, which would end the process instead, is ignored meanwhile.
class ScopedFileSizeLimit
{
public:
    // RLIMIT_FSIZE applies to the whole process, not to one file or thread, so whatever any thread
    // writes while this object lives is held to `bytes`. Keep its scope down to the write being
    // tested.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // The signal is ignored before the limit drops. In the other order, a write landing
        // between the two calls could still end the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit keeps its old value, because a process
        // without privileges may raise its soft limit again only as far as the hard one.
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        // The limit goes back up before the old handler returns, the reverse of the constructor,
        // so the default action never meets the lowered limit.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

// Lists the plain files of a folder, hidden ones included, so that a leftover temporary shows up
// under whatever name it has. Subfolders are left out.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // A directory scan has no promised order, so the names are sorted, case-sensitively, before
    // they are compared with an expected list.
    names.sort (false);
    return names;
}

juce::AudioBuffer<float> tone (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f), b.setSample (1, i, b.getSample (0, i));
    return b;
}

class SafeFileWrite : public test::ExportSandbox
{
protected:
    ThudwellProcessor processor { mw::MarlLink::Presence::offline };
};

TEST_F (SafeFileWrite, AWriteCutShortFailsAndKeepsTheOldFile)
{
    struct Case
    {
        const char* what;
        const char* fileName;
        // Bytes a file may reach before writing fails. It must be smaller than the complete
        // output, or the write would succeed; the last check of the test makes sure of that.
        rlim_t limit;
        std::function<bool (const juce::File&)> write;
    };

    // Read once and captured by reference, so the failing and the succeeding attempt write the
    // same preset.
    const auto values = presetfile::storedValues (processor.apvts);
    const Case cases[] = {
        { "user preset", "My Kick.twpreset", 1024,
          [&] (const juce::File& f) { return presetfile::write (f, "My Kick", values); } },
        { "MIDI export", "old.mid", 100,
          [&] (const juce::File& f) { return render::writeMidiFile (render::patternMidi (render::snapshotOf (processor).pattern), f); } },
        // 192104 bytes: the last write of the file fails, three pages before its end.
        { "WAV export", "old.wav", 180000,
          [&] (const juce::File& f) { return render::writeWavFile (tone (32000), f); } },
        { "settings", "app.settings", 1024,
          [&] (const juce::File& f)
          {
              auto options = standalone::settingsOptions();
              // A negative delay turns off JUCE's timed saving, so the save happens where
              // savePending() is called and its result can be checked.
              options.millisecondsBeforeSaving = -1;
              standalone::CheckedSettingsFile settings (f, options);
              settings.setValue ("filterState", juce::String::repeatedString ("A", 4000));
              const bool saved = settings.savePending();
              EXPECT_EQ (settings.hasPendingChanges(), ! saved) << "a failed save stays pending";
              settings.setNeedsToBeSaved (false);
              return saved;
          } },
        { "kickrender midi -o", "render.mid", 100,
          [&] (const juce::File& f)
          {
              juce::MemoryOutputStream out, err;
              const int code = render::runKickRender ({ "midi", "-o", f.getFullPathName() }, out, err);
              // The comparison works both ways: success must be announced, and a failed write must
              // not claim to have written anything.
              EXPECT_EQ (out.toString().contains ("Wrote"), code == 0) << out.toString() << err.toString();
              return code == 0;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a folder to itself, so the listing further down can demand exactly one
        // file name.
        const auto folder = dir.getChildFile (c.what);
        ASSERT_TRUE (folder.createDirectory());
        const auto target = folder.getChildFile (c.fileName);
        ASSERT_TRUE (target.replaceWithText ("the good old file"));

        bool written = true;
        {
            // The inner block lifts the limit before the checks run, since they and the test's own
            // reporting belong to the same process.
            ScopedFileSizeLimit diskFull (c.limit);
            written = c.write (target);
        }
        EXPECT_FALSE (written);
        EXPECT_EQ (target.loadFileAsString(), "the good old file");
        EXPECT_EQ (namesIn (folder), juce::StringArray (c.fileName)) << "nothing left behind";

        // With room on the disk the same write goes through.
        EXPECT_TRUE (c.write (target));
        // This shows that the limit was what stopped the first attempt. A complete file no larger
        // than the limit would never have reached it.
        EXPECT_GT (target.getSize(), (juce::int64) c.limit) << "the limit cut the file short";
    }
}

TEST_F (SafeFileWrite, ExportsRacingForOneNameEachKeepTheirOwnFile)
{
    constexpr int writers = 8;
    const auto folder = dir.getChildFile ("race");
    std::vector<render::Sound> sounds ((size_t) writers, render::snapshotOf (processor));
    // Writer 0 sets step 1 and writer 7 sets step 8, so the contents of a file can tell whose
    // pattern it holds.
    for (int i = 0; i < writers; ++i)
        sounds[(size_t) i].pattern.steps[(size_t) i + 1] = 1;

    // Sized before the threads start, so each thread assigns its own element and no lock is
    // needed. The elements are read only after the joins.
    std::vector<juce::File> made ((size_t) writers);
    std::latch start (writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back ([&, i]
        {
            // The latch opens when the eighth thread arrives, so all of them ask for a file name
            // at nearly the same moment. Started one by one, the early threads could finish before
            // the late ones begin.
            start.arrive_and_wait();
            made[(size_t) i] = render::exportFileIn (folder, sounds[(size_t) i], render::Export::Midi);
        });
    for (auto& t : threads)
        t.join();

    std::set<juce::String> paths;
    for (int i = 0; i < writers; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (made[(size_t) i].existsAsFile());
        paths.insert (made[(size_t) i].getFullPathName());

        juce::MemoryBlock expected;
        juce::MemoryOutputStream out (expected, false);
        render::patternMidi (sounds[(size_t) i].pattern).writeTo (out, 1);
        // Flushing trims the block to the bytes really written. Until then it may be larger than
        // its content, and the comparison below would fail.
        out.flush();
        juce::MemoryBlock actual;
        made[(size_t) i].loadFileAsData (actual);
        EXPECT_EQ (actual, expected) << "each file is its own writer's";
    }
    EXPECT_EQ ((int) paths.size(), writers);
    EXPECT_EQ (namesIn (folder).size(), writers);
    EXPECT_TRUE (namesIn (folder).contains ("Talven-Kick-Pattern.mid"));
    // The plain name counts as the first, so eight exports end at number 8.
    EXPECT_TRUE (namesIn (folder).contains ("Talven-Kick-Pattern8.mid"));
}

TEST_F (SafeFileWrite, OnlyTemporariesNoWriterHoldsAreCleanedUp)
{
    const auto target = writeText ("kept/app.settings", "settings");
    const auto folder = target.getParentDirectory();
    const auto prefix = mw::files::temporaryPrefixFor (target);
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);

    // Writes a file into the target's folder. The date is set back after the writing, because
    // writing would renew it.
    auto make = [&] (const juce::String& name, bool old)
    {
        auto f = writeText ("kept/" + name, "part of a save");
        if (old)
            f.setLastModificationTime (longAgo);
        return f;
    };

    make (prefix + "killed", true);
    make (prefix + "just-started", false);
    const auto held = make (prefix + "still-writing", true);
    make ("app_temp1f3a9c.settings", true);          // JUCE's own temporary, killed
    make ("app_temp77b0.settings", false);           // JUCE's own, being written
    make ("app_tempnothex.settings", true);
    make ("unrelated.part-x", true);

    // A writer at work holds a lock on its temporary.
    const auto fd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 0);
    // flock() belongs to the open file description, so a second open of the same file conflicts
    // with it even inside this process. That lets one test play both the writer and the cleaner.
    ASSERT_EQ (::flock (fd, LOCK_EX), 0);

    // The two are the old file with our prefix that nobody locks and the old
    // `app_temp1f3a9c.settings`. The others are too new, locked, lack a hexadecimal ending or do
    // not belong to the target.
    EXPECT_EQ (standalone::removeLeftoverTemporaries (target), 2);
    ::close (fd);

    juce::StringArray expected { prefix + "just-started", prefix + "still-writing", "app.settings",
                                 "app_temp77b0.settings", "app_tempnothex.settings", "unrelated.part-x" };
    expected.sort (false);
    EXPECT_EQ (namesIn (folder), expected);
}

TEST_F (SafeFileWrite, SettingsAreWrittenAsJuceWritesThemAndReadBack)
{
    auto options = standalone::settingsOptions();
    options.millisecondsBeforeSaving = -1;
    const auto ours = dir.getChildFile ("ours.settings");
    const auto juces = dir.getChildFile ("juce.settings");

    // Fills both kinds of settings object through their common base, so any difference between the
    // files comes from the saving. The last value is itself XML, with quotes and an entity that
    // must survive being stored inside XML.
    auto fill = [] (juce::PropertiesFile& p)
    {
        p.setValue ("filterState", "12.AbCdEf");
        p.setValue ("windowX", 120);
        p.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw &amp; co\"/>");
    };
    {
        standalone::CheckedSettingsFile settings (ours, options);
        fill (settings);
        EXPECT_TRUE (settings.hasPendingChanges());
        EXPECT_FALSE (settings.needsToBeSaved()) << "JUCE's own unchecked save never runs";
    }   // saved when it goes
    {
        juce::PropertiesFile reference (juces, options);
        fill (reference);
        ASSERT_TRUE (reference.save());
    }
    EXPECT_EQ (ours.loadFileAsString(), juces.loadFileAsString());

    // Read back with JUCE's plain class rather than ours, which shows that the file does not
    // depend on our own reader.
    const juce::PropertiesFile reloaded (ours, options);
    EXPECT_EQ (reloaded.getValue ("filterState"), "12.AbCdEf");
    EXPECT_EQ (reloaded.getIntValue ("windowX"), 120);
    EXPECT_EQ (reloaded.getXmlValue ("audioSetup")->getStringAttribute ("audioOutputDeviceName"), "hw & co");
}

} // namespace
} // namespace tw
