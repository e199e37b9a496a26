// The key link: instances find each other through one shared file, publish key changes made
// with the link on, follow live publishers only, and survive whatever else is in that file.

#include "plugin/PluginProcessor.h"
#include "probes/LinkFileProbe.h"
#include "shared/MarlLink.h"
#include "support/ByteMutations.h"
#include "support/LinkChild.h"
#include "support/MessageLoop.h"
#include "support/ParameterHost.h"
#include "support/XmlNameAssertions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using tw::test::ParameterHost;

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }

// One plug-in instance: its parameters and its link, updated by hand (timer stopped).
struct Instance
{
    explicit Instance (const juce::String& name, bool linked = true) : link (name)
    {
        link.stopTimer();
        host.setPlain ("link", linked ? 1.0f : 0.0f);
        link.bindParameters (host);
    }

    int key() const { return juce::roundToInt (host.plain ("key")); }
    int scale() const { return juce::roundToInt (host.plain ("scale")); }

    ParameterHost host;
    mw::MarlLink link;
};

class LinkTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::XmlElement> root() const { return juce::parseXML (file.getFile()); }

    const juce::XmlElement* memberOf (const juce::XmlElement& r, const mw::MarlLink& link) const
    {
        for (auto* m : r.getChildWithTagNameIterator ("Member"))
            if (m->getStringAttribute ("id") == link.getInstanceId())
                return m;

        return nullptr;
    }

    void writeFile (const juce::String& text) { ASSERT_TRUE (file.getFile().replaceWithText (text)); }

    juce::TemporaryFile file { ".xml" };
    const mw::ScopedLinkFileOverride useFile { file.getFile() };

    // The link's clock: it starts at the real time and moves on by a millisecond each time it is
    // read, so each update comes after the one before, and an age written into the file is the
    // age the next update judges, however long a busy machine keeps that update waiting.
    juce::int64 time = juce::Time::currentTimeMillis();
    const mw::ScopedLinkClock useClock { [this] { return time++; } };
};

TEST_F (LinkTest, SecondInstanceAdoptsTheLiveFirstInstancesKeyAtItsFirstUpdate)
{
    Instance first ("Talven Bass");
    first.host.setPlain ("key", 3.0f);
    first.host.setPlain ("scale", 1.0f);
    first.link.update (false);

    auto r = root();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->getIntAttribute ("key"), 3);
    EXPECT_EQ (r->getIntAttribute ("scale"), 1);
    EXPECT_EQ (r->getStringAttribute ("from"), first.link.getInstanceId());

    Instance second ("Talven Kick Rumble");
    second.link.update (false);
    EXPECT_EQ (second.key(), 3);
    EXPECT_EQ (second.scale(), 1);
    EXPECT_EQ (second.link.labelText(), "TALVEN LINK  D# Major  -  Talven Bass");

    // Following is not a local change: nothing is published back.
    const auto stamp = root()->getStringAttribute ("stamp");
    second.link.update (false);
    EXPECT_EQ (root()->getStringAttribute ("stamp"), stamp);
    EXPECT_EQ (root()->getStringAttribute ("from"), first.link.getInstanceId());

    first.link.update (false);
    ASSERT_EQ (first.link.getMembers().size(), 1u);
    EXPECT_EQ (first.link.getMembers()[0].name, "Talven Kick Rumble");
    EXPECT_TRUE (first.link.getMembers()[0].linked);
}

TEST_F (LinkTest, UnlinkedChangesAreNeitherPublishedNorPulledLater)
{
    Instance quiet ("Quiet", false);
    Instance loud ("Loud");
    quiet.link.update (false);
    loud.link.update (false);

    quiet.host.setPlain ("key", 7.0f);
    quiet.link.update (false);
    EXPECT_FALSE (root()->hasAttribute ("key"));

    loud.host.setPlain ("key", 2.0f);
    loud.link.update (false);  // published while Quiet is unlinked
    quiet.link.update (false);
    EXPECT_EQ (quiet.key(), 7);
    EXPECT_FALSE (memberOf (*root(), quiet.link)->getBoolAttribute ("linked"));

    quiet.host.setPlain ("link", 1.0f);
    quiet.link.update (false);  // switched on: neither publishes nor pulls the old publication
    EXPECT_EQ (quiet.key(), 7);
    EXPECT_EQ (root()->getStringAttribute ("from"), loud.link.getInstanceId());

    quiet.host.setPlain ("scale", 3.0f);
    quiet.link.update (false);
    EXPECT_EQ (root()->getStringAttribute ("from"), quiet.link.getInstanceId());
    EXPECT_EQ (root()->getIntAttribute ("key"), 7);

    loud.link.update (false);
    EXPECT_EQ (loud.key(), 7);
    EXPECT_EQ (loud.scale(), 3);
}

TEST_F (LinkTest, OnlyALivePublisherIsFollowed)
{
    struct Case { juce::int64 age; bool followed; };

    // A member seen 5000 ms ago is still live; a millisecond more and it has gone.
    for (auto c : { Case { 1000, true }, Case { 5000, true }, Case { 5001, false }, Case { 60000, false } })
    {
        SCOPED_TRACE (c.age);
        const auto seen = juce::String (time - c.age);
        writeFile ("<MarlLink key=\"2\" scale=\"3\" stamp=\"" + seen + "\" from=\"deadbeef0001\">"
                   "<Member id=\"deadbeef0001\" name=\"Gone\" linked=\"1\" seen=\"" + seen + "\"/>"
                   "</MarlLink>");

        Instance later ("Later");
        later.link.update (false);
        EXPECT_EQ (later.key() == 2 && later.scale() == 3, c.followed);
        EXPECT_EQ (later.link.labelText().startsWith ("TALVEN LINK  D Major Pent  -  "), true);
        EXPECT_EQ (later.link.getMembers().size(), c.followed ? 1u : 0u);

        // A stale member leaves the file; the published key stays in it.
        auto r = root();
        EXPECT_EQ (r->getChildByAttribute ("id", "deadbeef0001") != nullptr, c.followed);
        EXPECT_EQ (r->getIntAttribute ("key"), 2);
    }
}

TEST_F (LinkTest, ClosingRemovesTheMemberAtOnce)
{
    Instance stays ("Stays");
    juce::String goneId;

    {
        Instance goes ("Goes");
        goneId = goes.link.getInstanceId();
        goes.link.update (false);
        stays.link.update (false);
        ASSERT_EQ (stays.link.getMembers().size(), 1u);
    }

    EXPECT_EQ (root()->getChildByAttribute ("id", goneId), nullptr);
    EXPECT_NE (memberOf (*root(), stays.link), nullptr);

    stays.link.update (false);
    EXPECT_TRUE (stays.link.getMembers().empty());
    EXPECT_EQ (stays.link.labelText(), "TALVEN LINK  -  no other Talven plugins in this session");
}

TEST_F (LinkTest, LabelListsEachNameOnce)
{
    Instance a ("Talven Kick Rumble"), b ("Talven Kick Rumble"), c ("Talven Bass"), me ("Me");

    for (auto* i : { &a, &b, &c, &me })
        i->link.update (false);

    EXPECT_EQ (me.link.getMembers().size(), 3u);
    EXPECT_EQ (me.link.labelText(), "TALVEN LINK  -  Talven Kick Rumble, Talven Bass");
}

TEST_F (LinkTest, MemberElementHoldsTheInstance)
{
    Instance one ("One");
    EXPECT_EQ (one.link.getInstanceId().length(), 12);
    EXPECT_TRUE (one.link.getInstanceId().containsOnly ("0123456789abcdef"));
    EXPECT_NE (one.link.getInstanceId(), Instance ("Two").link.getInstanceId());

    const auto before = time;
    one.link.update (false);
    auto r = root();
    ASSERT_NE (r, nullptr);
    auto* m = memberOf (*r, one.link);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getStringAttribute ("name"), "One");
    EXPECT_EQ (m->getStringAttribute ("linked"), "1");
    EXPECT_GE (m->getStringAttribute ("seen").getLargeIntValue(), before);

    // JUCE's default text format: a declaration and CRLF line ends.
    const auto text = file.getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

TEST_F (LinkTest, ProcessorBindsItsLinkAndLeavesTheFileWhenDestroyed)
{
    juce::String id;

    {
        tw::ThudwellProcessor proc;
        auto& link = proc.link;
        link.stopTimer();
        id = link.getInstanceId();

        EXPECT_EQ (link.getDisplayName(), "Talven Kick Rumble");
        EXPECT_EQ (link.getKeyParameter(), proc.apvts.getParameter ("key"));
        EXPECT_EQ (link.getScaleParameter(), proc.apvts.getParameter ("scale"));
        EXPECT_EQ (link.getLinkParameter(), proc.apvts.getParameter ("link"));
        EXPECT_EQ (link.getRecordedKey(), 5);  // F, the default
        EXPECT_EQ (link.getRecordedScale(), 0);

        link.update (false);
        EXPECT_NE (root()->getChildByAttribute ("id", id), nullptr);
    }

    EXPECT_EQ (root()->getChildByAttribute ("id", id), nullptr);
}

TEST_F (LinkTest, TimerRegistersTheInstance)
{
    ParameterHost host;
    mw::MarlLink link ("Timed");
    link.bindParameters (host);

    tw::test::runMessagesUntil ([&] { return root() != nullptr && memberOf (*root(), link) != nullptr; });

    auto r = root();
    ASSERT_NE (r, nullptr);
    EXPECT_NE (memberOf (*r, link), nullptr);
}

//==================================================================================================
// What other programs may leave in the file.
TEST_F (LinkTest, DamagedOrForeignFilesAreReplacedOrRepaired)
{
    const auto now = juce::String (time);
    struct Case { const char* what; juce::String text; };

    const Case cases[] = {
        { "empty", "" },
        { "not XML", "\x01\x02 definitely not xml <<<" },
        { "another root", "<Preferences key=\"1\"/>" },
        { "truncated", "<MarlLink key=\"4\" scale=\"1\"><Member id=\"abc\"" },
        { "non-numeric stamps", "<MarlLink key=\"1\" scale=\"1\" stamp=\"soon\" from=\"x\">"
                                "<Member id=\"x\" name=\"X\" seen=\"yesterday\"/></MarlLink>" },
        { "huge numbers", "<MarlLink key=\"99999999999999999999\" scale=\"-9223372036854775808\" "
                          "stamp=\"-9223372036854775808\"><Member id=\"y\" seen=\"-9223372036854775808\"/></MarlLink>" },
        { "external document type", "<!DOCTYPE MarlLink SYSTEM \"/etc/passwd\"><MarlLink/>" },
        // JUCE's parser loops forever on these.
        { "instruction inside an element", "<MarlLink><?x?>text</MarlLink>" },
        { "instruction after the declaration", "<?xml version=\"1.0\"?>\r\n<MarlLink><Member id=\"a\"/><?p?> x</MarlLink>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeFile (c.text);

        Instance i ("Repair");
        const int key = i.key();
        i.link.update (false);
        EXPECT_EQ (i.key(), key);

        auto r = root();
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->getTagName(), "MarlLink");
        EXPECT_NE (memberOf (*r, i.link), nullptr);
        EXPECT_TRUE (i.link.getMembers().empty()) << "a member without a readable time is stale";
    }
}

TEST_F (LinkTest, OutOfRangeKeyAndScaleAreClampedWhenFollowed)
{
    struct Case { const char* key; const char* scale; int expectKey; int expectScale; };

    for (auto c : { Case { "99", "-4", 11, 0 }, Case { "-3", "17", 0, 4 }, Case { "6", nullptr, 6, 0 } })
    {
        const auto now = juce::String (time);
        juce::String text ("<MarlLink key=\"");
        text << c.key << "\"";

        if (c.scale != nullptr)
            text << " scale=\"" << c.scale << "\"";

        writeFile (text + " stamp=\"" + now + "\" from=\"feed00000001\">"
                   "<Member id=\"feed00000001\" name=\"Other\" linked=\"1\" seen=\"" + now + "\"/></MarlLink>");

        Instance i ("Clamped");
        i.link.update (false);
        SCOPED_TRACE (c.key);
        EXPECT_EQ (i.key(), c.expectKey);
        EXPECT_EQ (i.scale(), c.expectScale);
    }

    // A file from a plug-in without a scale shows the key, a space and nothing.
    Instance viewer ("Viewer");
    viewer.link.update (false);
    EXPECT_EQ (viewer.link.getSharedScale(), -1);
    EXPECT_TRUE (viewer.link.labelText().startsWith ("TALVEN LINK  F#   -  "));
}

TEST_F (LinkTest, DocumentTypeNeverReadsOtherFiles)
{
    juce::TemporaryFile dtd (".dtd");
    ASSERT_TRUE (dtd.getFile().replaceWithText ("<!ENTITY leak \"SECRET\">"));
    writeFile ("<!DOCTYPE MarlLink SYSTEM \"" + dtd.getFile().getFullPathName() + "\"><MarlLink>"
               "<Member id=\"cafe00000001\" name=\"&leak;\" seen=\"" + juce::String (time) + "\"/></MarlLink>");

    Instance i ("Reader");
    i.link.update (false);

    for (const auto& m : i.link.getMembers())
        EXPECT_NE (m.name, "SECRET");

    EXPECT_FALSE (file.getFile().loadFileAsString().contains ("SECRET"));
}

TEST_F (LinkTest, UnknownContentAndTagCaseArePreserved)
{
    const auto now = juce::String (time);
    writeFile ("<marllink><Settings theme=\"dark\"><Member id=\"inner\"/></Settings>"
               "<member id=\"abcdefabcdef\" name=\"Lower\" linked=\"yes\" seen=\"" + now + "\"/></marllink>");

    Instance i ("Case");
    i.link.update (false);

    ASSERT_EQ (i.link.getMembers().size(), 1u);
    EXPECT_EQ (i.link.getMembers()[0].name, "Lower");
    EXPECT_TRUE (i.link.getMembers()[0].linked);

    auto r = root();
    auto* settings = r->getChildByName ("Settings");
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("theme"), "dark");
    EXPECT_NE (settings->getChildByName ("Member"), nullptr);
}

TEST_F (LinkTest, UnwritableFolderStillUpdatesTheInMemoryView)
{
    // A regular file where the folder should be: neither the folder nor the file can be made.
    const mw::ScopedLinkFileOverride blocked (file.getFile().getChildFile ("sub").getChildFile ("Link.xml"));
    writeFile ("blocking file");

    Instance i ("Nowhere");
    i.link.update (false);
    EXPECT_TRUE (i.link.getMembers().empty());
    EXPECT_EQ (i.link.getSharedKey(), -1);
    EXPECT_EQ (file.getFile().loadFileAsString(), "blocking file");
}

TEST (LinkStatic, NamesAndLiveness)
{
    EXPECT_EQ (mw::MarlLink::keyName (0), "C");
    EXPECT_EQ (mw::MarlLink::keyName (11), "B");
    EXPECT_EQ (mw::MarlLink::keyName (12), "");
    EXPECT_EQ (mw::MarlLink::keyName (-1), "");
    EXPECT_EQ (mw::MarlLink::scaleName (2), "Minor Pent");
    EXPECT_EQ (mw::MarlLink::scaleName (4), "Chromatic");
    EXPECT_EQ (mw::MarlLink::scaleName (5), "");

    auto r = juce::parseXML ("<MarlLink><Member id=\"a\" seen=\"10000\"/><Member id=\"a\" seen=\"20000\"/></MarlLink>");
    EXPECT_TRUE (mw::MarlLink::isLiveMember (*r, "a", 15000));
    EXPECT_FALSE (mw::MarlLink::isLiveMember (*r, "a", 15001)) << "only the first element with the id counts";
    EXPECT_FALSE (mw::MarlLink::isLiveMember (*r, "b", 10000));
}

//==================================================================================================
// Mutated link files, replayed deterministically (the fuzz target explores further).

TEST_F (LinkTest, MutatedFilesKeepEveryInvariant)
{
    tw::test::ScopedXmlNameAssertionsAllowed xmlNames;
    const auto now = juce::String (time);
    const juce::String seeds[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MarlLink key=\"3\" scale=\"1\" stamp=\"" + now
            + "\" from=\"a1b2c3d4e5f6\">\r\n  <Member id=\"a1b2c3d4e5f6\" name=\"Talven Kick Rumble\" linked=\"1\" seen=\""
            + now + "\"/>\r\n</MarlLink>\r\n",
        "<MarlLink><Member id=\"0123456789ab\" name=\"Talven Bass\" linked=\"0\" seen=\"" + now
            + "\"/><Other keep=\"yes\"/></MarlLink>",
    };

    juce::Random random (20240517);
    ParameterHost host;
    juce::TemporaryFile scratch (".xml");

    for (int i = 0; i < 600; ++i)
    {
        juce::MemoryBlock bytes;
        bytes.append (seeds[i % 2].toRawUTF8(), seeds[i % 2].getNumBytesAsUTF8());
        tw::test::mutateBytes (bytes, random,
                               { "<", ">", "/>", "\"", "=", "&amp;", "&#0;", "<!DOCTYPE x [<!ENTITY e \"ee\">]>", "&e;",
                                 "-9223372036854775808", "99999999999999999999", "Member", "marllink", "key", "seen",
                                 "\xc3\x28", "\xef\xbb\xbf", "<![CDATA[", "<!--" });

        juce::MemoryBlock input;
        const auto setup = (char) random.nextInt (256);
        input.append (&setup, 1);
        input.append (bytes.getData(), bytes.getSize());

        const auto problem = tw::fuzz::probeLinkFile (host, scratch.getFile(), (const std::uint8_t*) input.getData(),
                                                      input.getSize());
        ASSERT_TRUE (problem.isEmpty()) << problem << "\ninput: " << bytes.toString();
    }
}

//==================================================================================================
// Several processes hammering one link file. The parent starts copies of this test binary in a
// child mode (the disabled test below, selected by filter); every process checks after each of
// its updates that the file is readable and holds its own, fresh registration, which a lost
// read-modify-write would break.
constexpr int childUpdates = 300;

juce::String checkOwnRegistration (const juce::File& f, const mw::MarlLink& link, juce::int64 notBefore)
{
    auto r = juce::parseXML (f.loadFileAsString());

    if (r == nullptr || r->getTagName() != "MarlLink")
        return "unreadable link file";

    int own = 0;
    juce::int64 seen = 0;

    for (auto* m : r->getChildWithTagNameIterator ("Member"))
        if (m->getStringAttribute ("id") == link.getInstanceId())
            ++own, seen = m->getStringAttribute ("seen").getLargeIntValue();

    if (own != 1)
        return "registered " + juce::String (own) + " times";

    if (seen < notBefore)
        return "registration overwritten by an older copy";

    return {};
}

// How a child reports a goodbye that found the lock held past its wait: its entry then stays in
// the file until it ages out.
const juce::String skippedGoodbye ("goodbye skipped: ");

TEST_F (LinkTest, ConcurrentProcessesNeverCorruptTheFile)
{
    // The children read the system clock, so the parent does too; at the end it looks ahead.
    juce::int64 lookAheadMs = 0;
    const mw::ScopedLinkClock systemTime { [&] { return juce::Time::currentTimeMillis() + lookAheadMs; } };
    const juce::StringArray args { TW_TEST_BINARY, tw::test::linkChildFlag + file.getFile().getFullPathName() };
    std::vector<std::unique_ptr<juce::ChildProcess>> children;

    for (int i = 0; i < 3; ++i)
    {
        children.push_back (std::make_unique<juce::ChildProcess>());
        ASSERT_TRUE (children.back()->start (args));
    }

    Instance parent ("Parent");
    const auto anyRunning = [&] {
        return std::any_of (children.begin(), children.end(), [] (auto& c) { return c->isRunning(); });
    };

    int updates = 0;
    const auto deadline = nowMs() + 120000;

    while (anyRunning() && nowMs() < deadline)
    {
        parent.host.setPlain ("scale", (float) (updates++ % 5));
        const auto before = nowMs();
        if (! parent.link.update (false))
            continue;  // a child held the lock past the wait, and this update changed nothing
        const auto problem = checkOwnRegistration (file.getFile(), parent.link, before);
        ASSERT_TRUE (problem.isEmpty()) << problem << " at update " << updates;
    }

    juce::StringArray leftWithoutGoodbye;

    for (auto& c : children)
    {
        const auto output = c->readAllProcessOutput();
        EXPECT_TRUE (c->waitForProcessToFinish (10000));
        EXPECT_EQ (c->getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains (juce::String (childUpdates) + " updates, each registered once")) << output;
        if (output.contains (skippedGoodbye))
            leftWithoutGoodbye.add (output.fromFirstOccurrenceOf (skippedGoodbye, false, false)
                                          .upToFirstOccurrenceOf ("\n", false, false));
    }

    EXPECT_GT (updates, 0);

    // A child that said goodbye is gone from the file. One whose goodbye met a busy lock stays
    // until it ages out, and no later than that.
    ASSERT_TRUE (parent.link.update (false));
    for (const auto& m : parent.link.getMembers())
        EXPECT_TRUE (leftWithoutGoodbye.contains (m.name)) << "a closed child was brought back: " << m.name;

    lookAheadMs = 5001;
    ASSERT_TRUE (parent.link.update (false));
    EXPECT_TRUE (parent.link.getMembers().empty()) << "a child that left without a goodbye did not age out";

    auto r = root();
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (juce::isPositiveAndBelow (r->getIntAttribute ("key"), 12));
    EXPECT_TRUE (juce::isPositiveAndBelow (r->getIntAttribute ("scale"), 5));
}

//==================================================================================================
// Another process that takes the link's lock and keeps it until it is let go (a minute at most),
// as one that hangs, sits in a debugger or updates in a tight loop does.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere (const juce::String& lockName)
    {
        const auto folder = juce::File ("/var/tmp").isDirectory() ? juce::File ("/var/tmp") : juce::File ("/tmp");
        const auto lockFile = folder.getChildFile (lockName);
        lockFile.create();
        const std::string path = lockFile.getFullPathName().toStdString();
        int ready[2], release[2];

        if (::pipe (ready) != 0 || ::pipe (release) != 0)
            return;

        child = ::fork();

        if (child == 0)
        {
            // Only async-signal-safe calls in the child of a process with threads.
            ::close (ready[0]);
            ::close (release[1]);
            const int fd = ::open (path.c_str(), O_RDWR);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char locked = fd >= 0 && ::fcntl (fd, F_SETLK, &whole) == 0 ? 1 : 0;
            ::alarm (60);
            [[maybe_unused]] auto written = ::write (ready[1], &locked, 1);
            char c;
            [[maybe_unused]] auto read = ::read (release[0], &c, 1);  // until the parent lets go
            ::_exit (0);
        }

        ::close (ready[1]);
        ::close (release[0]);
        releaseFd = release[1];
        char locked = 0;
        holding = child > 0 && ::read (ready[0], &locked, 1) == 1 && locked == 1;
        ::close (ready[0]);
    }

    ~LockHeldElsewhere() { letGo(); }

    void letGo()
    {
        if (releaseFd >= 0)
            ::close (std::exchange (releaseFd, -1));

        if (child > 0)
            ::waitpid (std::exchange (child, -1), nullptr, 0);
    }

    bool holding = false;

private:
    pid_t child = -1;
    int releaseFd = -1;
};

TEST_F (LinkTest, ALockHeldByAnotherProcessIsWaitedForOnlyBriefly)
{
    // The updates run on the host's message thread, its window's last one while the host closes
    // it: waiting there for another process without end hangs the host.
    const auto privateLock = mw::MarlLink::lockName();
    {
        const mw::ScopedLinkFileOverride usersOwn (mw::MarlLink::defaultFile());
        EXPECT_NE (mw::MarlLink::lockName(), privateLock) << "a private link file shares the lock of the user's own";
    }

    std::optional<Instance> leaving;
    leaving.emplace ("Leaving");
    ASSERT_TRUE (leaving->link.update (false));
    const auto registered = file.getFile().loadFileAsString();

    LockHeldElsewhere other (mw::MarlLink::lockName());
    ASSERT_TRUE (other.holding);

    Instance arriving ("Arriving");
    EXPECT_FALSE (arriving.link.update (false)) << "the update waited until the other process let go";
    EXPECT_TRUE (arriving.link.getMembers().empty());

    leaving.reset();  // gives up its goodbye; its registration ages out of the file instead
    EXPECT_EQ (file.getFile().loadFileAsString(), registered) << "the file changed while another process held the lock";

    other.letGo();
    ASSERT_TRUE (arriving.link.update (false));
    ASSERT_EQ (arriving.link.getMembers().size(), 1u);
    EXPECT_EQ (arriving.link.getMembers()[0].name, "Leaving");
}

} // namespace

// The child of ConcurrentProcessesNeverCorruptTheFile, run by the test main (see LinkChild.h):
// updates the file again and again, each time checking that it is registered exactly once and
// not overwritten by an older copy; closing removes it, and nobody may bring it back.
int tw::test::runLinkChild (const juce::File& f)
{
    const mw::ScopedLinkFileOverride useFile (f);
    Instance me ("Child " + juce::String ((int) ::getpid()));

    // An update that found the lock held past its wait changed nothing and is tried again.
    int made = 0;

    for (int attempt = 0; made < childUpdates && attempt < 10 * childUpdates; ++attempt)
    {
        me.host.setPlain ("key", (float) (attempt % 12));
        const auto before = nowMs();
        if (! me.link.update (false))
            continue;
        if (const auto problem = checkOwnRegistration (f, me.link, before); problem.isNotEmpty())
        {
            std::cout << "link child: " << problem << " at update " << made << std::endl;
            return 1;
        }
        ++made;
    }

    if (made < childUpdates)
    {
        std::cout << "link child: only " << made << " of " << childUpdates << " updates got the lock" << std::endl;
        return 1;
    }

    std::cout << "link child: " << childUpdates << " updates, each registered once" << std::endl;

    // The goodbye closing makes, said here to learn whether the lock let it through.
    if (! me.link.update (true))
        std::cout << "link child: " << skippedGoodbye << me.link.getDisplayName() << std::endl;
    return 0;
}
