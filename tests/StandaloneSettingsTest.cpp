// The standalone app's settings file: where it lives, which files are set aside before JUCE's
// properties code may read them, and which saved states are dropped before JUCE's unchecked
// base64 decoder sees them.

#include "standalone/SettingsFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using tw::standalone::dropUndecodableState;
using tw::standalone::setAsideIfUnreadable;
using tw::standalone::settingsOptions;

// Builds a state in the text form that MemoryBlock::toBase64Encoding writes: the byte count in
// decimal, a dot, then the digits. The result is the same on each call, so tests can compare
// against a fresh call instead of keeping a copy.
juce::String encodedState()
{
    // sizeof counts the explicit zero after "<a/>" as well as the literal's own terminator, so the
    // block is 4 + 4 + 4 + 1 + 1 = 14 bytes and the encoded text starts with "14.".
    const char bytes[] = "VC2!\x05\0\0\0<a/>\0";
    return juce::MemoryBlock (bytes, sizeof (bytes)).toBase64Encoding();
}

// A settings file as the app's own properties code writes it, holding a state and an XML value.
void writeOwnSettings (const juce::File& file, juce::PropertiesFile::StorageFormat format)
{
    // Only the storage format differs from the app's options. The file is passed in explicitly, so
    // the tests write to their temporary folder and not to the default location.
    auto options = settingsOptions();
    options.storageFormat = format;
    juce::PropertiesFile props (file, options);
    props.setValue (tw::standalone::stateKey, encodedState());
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    props.setValue ("audioSetup", &setup);
    // Saving here, and not leaving it to the destructor, lets a failed write show up as a test
    // failure. A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE (props.save());
}

TEST (StandaloneSettingsFile, LivesWhereJucesStandaloneAppKeepsIt)
{
    const auto options = settingsOptions();
    EXPECT_EQ (options.getDefaultFile(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Talven Kick Rumble.settings"));
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    // Changes are written in a batch three seconds after they are made, not on every setValue.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

// Gives each test its own folder. The two methods only work out paths and create nothing, so a
// test decides what exists; the file set aside keeps its full name with ".unreadable" added.
class UnreadableSettings : public tw::test::TempFolder
{
protected:
    juce::File settings() const { return dir.getChildFile ("Talven Kick Rumble.settings"); }
    juce::File aside() const { return dir.getChildFile ("Talven Kick Rumble.settings.unreadable"); }
};

TEST_F (UnreadableSettings, OwnFilesAreKeptAndStillLoad)
{
    writeOwnSettings (settings(), juce::PropertiesFile::storeAsXML);
    const auto before = settings().loadFileAsString();

    // False means nothing was moved. The text is compared with the copy taken before the call,
    // because the check must not rewrite a file it accepts.
    EXPECT_FALSE (setAsideIfUnreadable (settings()));
    EXPECT_EQ (settings().loadFileAsString(), before);
    EXPECT_FALSE (aside().exists());

    // Loading through the properties class proves that an accepted file still yields both its
    // plain value and its nested XML value.
    juce::PropertiesFile reloaded (settings(), settingsOptions());
    EXPECT_EQ (reloaded.getValue (tw::standalone::stateKey), encodedState());
    ASSERT_NE (reloaded.getXmlValue ("audioSetup"), nullptr);
}

TEST_F (UnreadableSettings, AbsentFileIsLeftAbsent)
{
    // A missing file is the normal first start: the result is false and neither path may be
    // created. An existing file of zero length is different and is set aside, as the "empty" case
    // below shows.
    EXPECT_FALSE (setAsideIfUnreadable (settings()));
    EXPECT_FALSE (settings().exists());
    EXPECT_FALSE (aside().exists());
}

TEST_F (UnreadableSettings, DamagedOrHostileFilesAreSetAsideWithTheirBytes)
{
    // Written out by hand so that the "truncated" case can cut it in half. The digits of the
    // encoded state contain no XML special characters, so they need no escaping here.
    const juce::String own ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                            "  <VALUE name=\"filterState\" val=\"" + encodedState() + "\"/>\n</PROPERTIES>\n");
    const struct
    {
        const char* what;
        // The exact text written to disk and expected back. In the 8 KB case the start tag has 15
        // bytes before 3000 characters of 3 bytes each, so a cut at 8192 leaves 8177 = 3 * 2725 +
        // 2 and splits a character.
        juce::String text;
    } cases[] = {
        { "truncated", own.substring (0, own.length() / 2) },
        { "empty", {} },
        { "not XML", "filterState=4.qk1XqA" },
        { "another root", "<?xml version=\"1.0\"?>\n<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>" },
        { "document type naming a device",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">\n<PROPERTIES><VALUE name=\"&x;\" val=\"1\"/></PROPERTIES>" },
        { "entities that expand into each other",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY a \"&b;&b;\"><!ENTITY b \"&a;&a;\">]>\n"
          "<PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>" },
        { "processing instruction inside an element", "<PROPERTIES><?x?>t</PROPERTIES>" },
        // JUCE's parser, which reads the file after the check, reads past the end of these.
        { "unfinished character reference", "<PROPERTIES><VALUE name=\"a\">&#x" },
        // It checks the root within the first 8 KB, cutting the text there.
        { "root start tag past 8 KB", "<PROPERTIES a=\"" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), 3000) + "\"></PROPERTIES>" },
        // It asserts on these names.
        { "names XML does not allow", "<PROPERTIES><VALUE 9v=\"1\"/><1a/></PROPERTIES>" },
        // It decodes these in quadratic time (a million took minutes).
        { "many references in one value",
          "<PROPERTIES><VALUE name=\"a\" val=\"" + juce::String::repeatedString ("&amp;", 200000) + "\"/></PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes the previous case's file, which could otherwise satisfy the checks below.
        aside().deleteFile();
        // The null line ending turns off newline conversion. With JUCE's default each "\n" would
        // become "\r\n" and the comparison with c.text would fail.
        ASSERT_TRUE (settings().replaceWithText (c.text, false, false, nullptr));

        EXPECT_TRUE (setAsideIfUnreadable (settings()));
        EXPECT_FALSE (settings().exists());
        EXPECT_EQ (aside().loadFileAsString(), c.text);
    }
}

TEST_F (UnreadableSettings, BinaryOversizedAndNonRegularFilesAreSetAside)
{
    const struct
    {
        const char* what;
        // Creates the entry at the given path. The byte counts passed to replaceWithData must
        // match their literals: 35 is 33 ASCII bytes plus the first two of a three-byte sequence,
        // and 51 is the whole second document.
        std::function<void (const juce::File&)> make;
        // The limit handed to the check. The oversized case lowers it to 64, so an ordinary
        // settings file is already too large and no huge file has to be written.
        juce::int64 maxBytes;
    } cases[] = {
        { "binary property file", [] (const juce::File& f) { writeOwnSettings (f, juce::PropertiesFile::storeAsCompressedBinary); },
          tw::standalone::maxSettingsFileBytes },
        { "larger than the limit", [] (const juce::File& f) { writeOwnSettings (f, juce::PropertiesFile::storeAsXML); }, 64 },
        { "link to a device", [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); },
          tw::standalone::maxSettingsFileBytes },
        { "named pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); },
          tw::standalone::maxSettingsFileBytes },
        // JUCE's parser steps past the end of a cut UTF-8 sequence.
        { "cut inside a UTF-8 sequence", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData ("<PROPERTIES><VALUE name=\"a\" val=\"\xe2\x82", 35)); },
          tw::standalone::maxSettingsFileBytes },
        { "broken UTF-8 inside", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData ("<PROPERTIES><VALUE name=\"\xc3(\" val=\"1\"/></PROPERTIES>", 51)); },
          tw::standalone::maxSettingsFileBytes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The path must be free first, since symlink and mkfifo fail when something already exists
        // there.
        settings().deleteFile();
        aside().deleteFile();
        c.make (settings());

        EXPECT_TRUE (setAsideIfUnreadable (settings(), c.maxBytes));
        EXPECT_FALSE (settings().exists());
        // Only existence is checked, not content: reading the device behind the link would never
        // end, and opening a pipe without a writer would block.
        EXPECT_TRUE (aside().existsAsFile());
    }
    // The link itself is moved; its target must stay where it was.
    EXPECT_TRUE (juce::File ("/dev/zero").exists());
}

TEST (StandaloneSavedState, StatesJucesDecoderWouldMissizeAreDropped)
{
    const struct
    {
        const char* what;
        // Four digits carry 24 bits, or 3 bytes, far short of the 4000 that "4000.AAAA" announces.
        // 4000000000 is above the largest 32-bit int, 2147483647.
        juce::String text;
        bool dropped;
    } cases[] = {
        { "a state the app wrote", encodedState(), false },
        { "no state", {}, false },
        { "a byte count of 4 GB", "4000000000.AAAA", true },
        { "a negative byte count", "-1.AAAA", true },
        { "no byte count", "qk1XqA", true },
        { "fewer digits than the byte count needs", "4000.AAAA", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PropertySet settings;
        settings.setValue ("windowX", 12);
        // The "no state" case leaves the key unset, so it covers an absent value, not an empty
        // one.
        if (c.text.isNotEmpty())
            settings.setValue (tw::standalone::stateKey, c.text);

        EXPECT_EQ (dropUndecodableState (settings), c.dropped);
        EXPECT_EQ (settings.getValue (tw::standalone::stateKey), c.dropped ? juce::String() : c.text);
        // Dropping the state must leave the other settings in place.
        EXPECT_EQ (settings.getIntValue ("windowX"), 12);
    }
}

} // namespace
