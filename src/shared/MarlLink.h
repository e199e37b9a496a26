#pragma once

// Keeps the maker's plug-ins in one project on the same key and scale. Every instance registers
// itself twice a second in a small XML file in the user's application data folder, publishes
// its key and scale when the user changes them with the link on, and follows what another live
// instance published. Knows only the parameters "key", "scale" and "link" of its plug-in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace mw
{

class MarlLink : public juce::Timer
{
public:
    struct Member
    {
        juce::String name;
        bool linked = false;
    };

    // A plug-in instance joins the link. An offline one (a processor that only loads and renders
    // sounds, as the command-line renderer's does) never starts its timer and never reads or
    // writes the link file, so it can neither show up in nor change anybody's project.
    enum class Presence { joined, offline };

    explicit MarlLink (const juce::String& displayNameToUse, Presence presence = Presence::joined);
    ~MarlLink() override;

    // Finds the processor's "key", "scale" and "link" parameters and records the current key
    // and scale, so the first update does not take the initial values for a local change.
    void bindParameters (juce::AudioProcessor& processor);

    void timerCallback() override;

    // One read-modify-write of the link file under the inter-process lock. `closing` removes
    // this instance from the file instead of registering it. Does nothing offline. Waits for the
    // lock only briefly (tickLockWaitMs, or closingLockWaitMs when closing) and returns false,
    // changing nothing, when another process holds it longer.
    bool update (bool closing);
    static constexpr int tickLockWaitMs = 100;
    static constexpr int closingLockWaitMs = 500;

    // The editor's one-line view of the link.
    juce::String labelText() const;
    static const char* const labelHelp;

    //==============================================================================================
    static juce::String keyName (int index);
    static juce::String scaleName (int index);

    // When non-empty, used instead of the default link file (tests, tools).
    static juce::File& fileOverride();
    static juce::File defaultFile();
    static juce::File linkFile();

    // The name of the inter-process lock that guards linkFile() (JUCE keeps it as a file of that
    // name in /var/tmp).
    static juce::String lockName();

    // The time every update stamps and judges liveness by, in milliseconds since 1970: the
    // system clock unless a ScopedLinkClock says otherwise.
    using Clock = std::function<juce::int64()>;
    static Clock& clockOverride();
    static juce::int64 currentTimeMs();

    // True when the first Member with this id was seen within the last 5000 ms.
    static bool isLiveMember (const juce::XmlElement& root, const juce::String& id, juce::int64 nowMs);

    // Moves a choice parameter to an index as one complete host-visible gesture.
    static void setChoice (juce::RangedAudioParameter& p, int index);

    // The parameter's plain value rounded to the nearest index, or -1 without a parameter.
    static int indexOf (const juce::RangedAudioParameter* p);

    // A decimal attribute as the file holds it; anything that is not a number reads as 0.
    static juce::int64 readInteger (const juce::XmlElement& e, const juce::Identifier& name);

    //==============================================================================================
    // What the link knows now.
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::String& getInstanceId() const noexcept  { return instanceId; }   // as the file names this instance
    // The other live instances at the last update.
    const std::vector<Member>& getMembers() const noexcept { return members; }
    // The key and scale another instance shares (-1: none).
    int getSharedKey() const noexcept   { return sharedKey; }
    int getSharedScale() const noexcept { return sharedScale; }
    // The parameters bindParameters() found, and the key and scale it recorded as this instance's.
    const juce::RangedAudioParameter* getKeyParameter() const noexcept   { return keyParam; }
    const juce::RangedAudioParameter* getScaleParameter() const noexcept { return scaleParam; }
    const juce::RangedAudioParameter* getLinkParameter() const noexcept  { return linkParam; }
    int getRecordedKey() const noexcept   { return lastKey; }
    int getRecordedScale() const noexcept { return lastScale; }

private:
    juce::String displayName;
    juce::String instanceId;            // 12 lower-case hex digits, random per instance
    juce::RangedAudioParameter* keyParam = nullptr;
    juce::RangedAudioParameter* scaleParam = nullptr;
    juce::RangedAudioParameter* linkParam = nullptr;
    int lastKey = -1;
    int lastScale = -1;
    juce::int64 lastStamp = 0;          // newest stamp published, followed or passed over
    std::vector<Member> members;        // the other live instances at the last update
    int sharedKey = -1;
    int sharedScale = -1;
    const Presence presence;

    bool linkOn() const;
    void shareKey (juce::XmlElement& root, juce::int64 now);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarlLink)
};

// While one of these lives, MarlLink::linkFile() is `file` instead of the user's own (tests,
// benchmarks, fuzzers). Message thread only, not nested across threads.
class ScopedLinkFileOverride
{
public:
    explicit ScopedLinkFileOverride (const juce::File& file);
    ~ScopedLinkFileOverride();

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLinkFileOverride)
};

// While one of these lives, the link reads the time from `clock` instead of the system clock
// (tests: ages in a file stay what they were written as, however long an update waits for the
// lock). Message thread only, like ScopedLinkFileOverride.
class ScopedLinkClock
{
public:
    explicit ScopedLinkClock (MarlLink::Clock clock);
    ~ScopedLinkClock();

private:
    MarlLink::Clock previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedLinkClock)
};

} // namespace mw
