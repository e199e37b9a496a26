#include "shared/MarlLink.h"
#include "shared/MusicalKeys.h"
#include "shared/ParameterGesture.h"
#include "shared/SafeFileWrite.h"
#include "shared/UntrustedFile.h"
#include "shared/UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace mw
{

namespace
{
const char* const rootTag = "MarlLink";
const char* const memberTag = "Member";
const char* const defaultLockName = "MarlAudioLink";

// A member last seen longer ago than this has closed or crashed.
constexpr juce::int64 liveMs = 5000;

bool isTag (const juce::XmlElement& e, const char* tag)
{
    // Compared here rather than with hasTagName, which asserts on a case difference: the file
    // is written by other programs too and a differently cased tag is still ours.
    return e.getTagName().equalsIgnoreCase (tag);
}

juce::String makeInstanceId()
{
    juce::Random random;  // seeds itself from time, address and a process-wide seed
    juce::String id;

    for (int i = 0; i < 6; ++i)
        id << juce::String::toHexString (random.nextInt (256)).paddedLeft ('0', 2);

    return id;
}

void writeLinkFile (const juce::XmlElement& root, const juce::File& f)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        root.writeTo (out);
    }
    mw::files::replaceWithBytes (f, bytes);
}

int toInt (juce::int64 v)
{
    return (int) std::clamp<juce::int64> (v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Other programs write this file too: parse it as untrusted text, so that it cannot make the
// parser open further files or hang every instance (and, through the lock, every process).
// Only a regular file is read, and never more than a link file of many instances could hold:
// a named pipe or a link to a device there would otherwise block or exhaust this thread.
std::unique_ptr<juce::XmlElement> readRoot (const juce::File& f)
{
    constexpr juce::int64 maxLinkFileBytes = 1024 * 1024;
    const auto file = mw::files::readRegularFile (f, maxLinkFileBytes);

    if (file.outcome == mw::files::ReadOutcome::read)
        if (auto root = mw::xml::parseUntrusted (file.bytes.getData(), file.bytes.getSize()); root != nullptr && isTag (*root, rootTag))
            return root;

    return std::make_unique<juce::XmlElement> (rootTag);
}
} // namespace

const char* const MarlLink::labelHelp =
    "Talven Link: the Talven plugins open in this project, and the key they share.";

MarlLink::MarlLink (const juce::String& displayNameToUse, Presence presenceToUse)
    : displayName (displayNameToUse),
      instanceId (makeInstanceId()),
      presence (presenceToUse)
{
    if (presence == Presence::joined)
        startTimer (500);
}

MarlLink::~MarlLink()
{
    stopTimer();
    update (true);
}

void MarlLink::bindParameters (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (ranged->paramID == "key")
                keyParam = ranged;
            else if (ranged->paramID == "scale")
                scaleParam = ranged;
            else if (ranged->paramID == "link")
                linkParam = ranged;
        }
    }

    lastKey = indexOf (keyParam);
    lastScale = indexOf (scaleParam);
}

void MarlLink::timerCallback()
{
    update (false);
}

//==================================================================================================
bool MarlLink::linkOn() const
{
    return linkParam != nullptr && linkParam->getValue() > 0.5f;
}

void MarlLink::shareKey (juce::XmlElement& root, juce::int64 now)
{
    const auto fileStamp = readInteger (root, "stamp");
    const auto from = root.getStringAttribute ("from");
    const bool changed = indexOf (keyParam) != lastKey || indexOf (scaleParam) != lastScale;

    if (linkOn())
    {
        if (changed)
        {
            root.setAttribute ("key", indexOf (keyParam));
            root.setAttribute ("scale", indexOf (scaleParam));
            root.setAttribute ("stamp", juce::String (now));
            root.setAttribute ("from", instanceId);
            lastStamp = now;
        }
        else if (fileStamp > lastStamp && from != instanceId && root.hasAttribute ("key")
                 && isLiveMember (root, from, now))
        {
            setChoice (*keyParam, (int) std::clamp<juce::int64> (readInteger (root, "key"), 0, 11));
            setChoice (*scaleParam, (int) std::clamp<juce::int64> (readInteger (root, "scale"), 0, 4));
            lastStamp = fileStamp;
        }
        // A publisher that is gone is not followed, and lastStamp stays: a later publication
        // can still be.
    }
    else
    {
        // Publications made while unlinked are passed over for good.
        lastStamp = std::max (lastStamp, fileStamp);
    }

    // Read again, so a followed change is not taken for a local one next time.
    lastKey = indexOf (keyParam);
    lastScale = indexOf (scaleParam);
}

bool MarlLink::update (bool closing)
{
    if (presence == Presence::offline)
        return false;

    // The file lock is a POSIX record lock on Linux, which does not exclude two threads of one
    // process; instances of one process are serialised here as well.
    static juce::CriticalSection inProcess;
    const juce::ScopedLock processLock (inProcess);

    // This runs on the host's message thread, and any other process may hold the lock for as
    // long as it likes (one that hangs, sits in a debugger, or updates in a tight loop: the lock
    // is polled, not queued, so a busy peer starves a waiter). A bounded wait, then: a missed
    // tick is made up by the next one, and a missed goodbye ages out of the file by itself.
    juce::InterProcessLock fileLock (lockName());

    if (! fileLock.enter (closing ? closingLockWaitMs : tickLockWaitMs))
        return false;

    const struct Release
    {
        juce::InterProcessLock& lock;
        ~Release() { lock.exit(); }
    } release { fileLock };

    const auto f = linkFile();
    f.getParentDirectory().createDirectory();

    auto root = readRoot (f);
    const auto now = currentTimeMs();

    if (keyParam != nullptr && scaleParam != nullptr && ! closing)
        shareKey (*root, now);

    std::vector<Member> others;
    std::vector<juce::XmlElement*> stale;
    juce::XmlElement* own = nullptr;

    for (auto* child : root->getChildIterator())
    {
        if (! isTag (*child, memberTag))
            continue;

        if (child->getStringAttribute ("id") == instanceId)
        {
            if (own == nullptr)
                own = child;
        }
        else if (readInteger (*child, "seen") < now - liveMs)
        {
            stale.push_back (child);  // a closed or crashed instance
        }
        else
        {
            others.push_back ({ child->getStringAttribute ("name"), child->getBoolAttribute ("linked") });
        }
    }

    for (auto* child : stale)
        root->removeChildElement (child, true);

    if (closing)
    {
        if (own != nullptr)
            root->removeChildElement (own, true);
    }
    else
    {
        if (own == nullptr)
            own = root->createNewChildElement (memberTag);

        own->setAttribute ("id", instanceId);
        own->setAttribute ("name", displayName);
        own->setAttribute ("linked", linkOn() ? "1" : "0");
        own->setAttribute ("seen", juce::String (now));
    }

    // Written through a temporary file that replaces the old one once every byte is on the disk;
    // a failure leaves the file as it was and is not reported, the view below is still this
    // update's.
    writeLinkFile (*root, f);

    members = std::move (others);
    sharedKey = root->hasAttribute ("key") ? toInt (readInteger (*root, "key")) : -1;
    sharedScale = root->hasAttribute ("scale") ? toInt (readInteger (*root, "scale")) : -1;
    return true;
}

//==================================================================================================
juce::String MarlLink::labelText() const
{
    juce::String text ("TALVEN LINK");

    if (sharedKey >= 0)
        text << "  " << keyName (sharedKey) << " " << scaleName (sharedScale);

    juce::StringArray names;

    for (const auto& m : members)
        names.addIfNotAlreadyThere (m.name);

    text << "  -  " << (names.isEmpty() ? juce::String ("no other Talven plugins in this session")
                                        : names.joinIntoString (", "));
    return text;
}

juce::String MarlLink::keyName (int index)
{
    const auto& names = keys::noteNames;
    return juce::isPositiveAndBelow (index, (int) names.size()) ? juce::String (names[(size_t) index]) : juce::String();
}

juce::String MarlLink::scaleName (int index)
{
    const auto& names = keys::scaleNames;
    return juce::isPositiveAndBelow (index, (int) names.size()) ? juce::String (names[(size_t) index]) : juce::String();
}

juce::File& MarlLink::fileOverride()
{
    static juce::File file;
    return file;
}

ScopedLinkFileOverride::ScopedLinkFileOverride (const juce::File& file) : previous (MarlLink::fileOverride())
{
    MarlLink::fileOverride() = file;
}

ScopedLinkFileOverride::~ScopedLinkFileOverride()
{
    MarlLink::fileOverride() = previous;
}

MarlLink::Clock& MarlLink::clockOverride()
{
    static Clock clock;
    return clock;
}

juce::int64 MarlLink::currentTimeMs()
{
    return clockOverride() != nullptr ? clockOverride()() : juce::Time::currentTimeMillis();
}

ScopedLinkClock::ScopedLinkClock (MarlLink::Clock clock) : previous (std::move (MarlLink::clockOverride()))
{
    MarlLink::clockOverride() = std::move (clock);
}

ScopedLinkClock::~ScopedLinkClock()
{
    MarlLink::clockOverride() = std::move (previous);
}

juce::File MarlLink::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Talven Techno")
        .getChildFile ("Link.xml");
}

juce::String MarlLink::lockName()
{
    // Another file (a test's, a tool's) gets a lock of its own, so nothing that works on a
    // private copy can keep the instances on the user's file waiting, nor be kept waiting by them.
    const auto f = linkFile();
    return f == defaultFile() ? juce::String (defaultLockName)
                              : defaultLockName + juce::String ("-") + juce::String::toHexString (f.getFullPathName().hashCode64());
}

juce::File MarlLink::linkFile()
{
    return fileOverride() != juce::File() ? fileOverride() : defaultFile();
}

bool MarlLink::isLiveMember (const juce::XmlElement& root, const juce::String& id, juce::int64 nowMs)
{
    for (auto* child : root.getChildIterator())
        if (isTag (*child, memberTag) && child->getStringAttribute ("id") == id)
            return readInteger (*child, "seen") > nowMs - (liveMs + 1);  // now - seen < 5001

    return false;
}

void MarlLink::setChoice (juce::RangedAudioParameter& p, int index)
{
    setAsGesture (p, p.convertTo0to1 ((float) index));
}

int MarlLink::indexOf (const juce::RangedAudioParameter* p)
{
    return p != nullptr ? juce::roundToInt (p->convertFrom0to1 (p->getValue())) : -1;
}

juce::int64 MarlLink::readInteger (const juce::XmlElement& e, const juce::Identifier& name)
{
    // JUCE's own integer parsing overflows on out-of-range text; this saturates instead.
    const auto text = e.getStringAttribute (name).trimStart();
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 v = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const int digit = (int) (c - '0');
        v = v > (limit - digit) / 10 ? limit : v * 10 + digit;
    }

    return negative ? -v : v;
}

} // namespace mw
