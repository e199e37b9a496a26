/*
 * Tracks unsaved changes with its own flag and timer and writes the settings through the checked
 * replace. A change sets pending and restarts the delay; the timer, the destructor or a direct
 * call then reaches savePending, which builds the document and clears the flag only after the file
 * was replaced. A separate function clears temporaries that interrupted saves left behind.
 */
#include "standalone/CheckedSettingsFile.h"

#include "shared/SafeFileWrite.h"

#include <optional>

namespace tw::standalone
{

CheckedSettingsFile::CheckedSettingsFile (const Options& optionsToUse)
    : CheckedSettingsFile (optionsToUse.getDefaultFile(), optionsToUse)
{
}

CheckedSettingsFile::CheckedSettingsFile (const juce::File& fileToUse, const Options& optionsToUse)
    : juce::PropertiesFile (fileToUse, optionsToUse), options (optionsToUse)
{
}

CheckedSettingsFile::~CheckedSettingsFile()
{
    // Stops the delayed save before the last one. Both need this class's members, so neither can
    // be left to the base destructor.
    delay.stopTimer();
    savePending();
}

void CheckedSettingsFile::propertyChanged()
{
    // JUCE's own bookkeeping (needsWriting and its save timer) is never started, so its
    // unchecked save never runs: saving is this class's alone.
    sendChangeMessage();
    pending = true;

    // Each change restarts the countdown: with 3000 ms, changes at 0, 1000 and 2000 ms give one
    // save at about 5000 ms. Zero saves at once, and a negative delay leaves saving to savePending
    // or the destructor.
    const auto delayMs = options.millisecondsBeforeSaving;
    if (delayMs > 0)
        delay.startTimer (delayMs);
    else if (delayMs == 0)
        savePending();
}

void CheckedSettingsFile::Delay::timerCallback()
{
    // Makes the timer one-shot. After a failed save the changes stay pending until the next
    // change, call or destruction tries again.
    stopTimer();
    owner.savePending();
}

juce::MemoryBlock CheckedSettingsFile::document()
{
    // As PropertiesFile::saveAsXml lays it out: one VALUE per key, a value that reads as XML
    // stored as that element, any other as the "val" attribute.
    juce::XmlElement doc ("PROPERTIES");
    // Held while the loop runs, so that index i means the same entry among the keys and the
    // values.
    const juce::ScopedLock valuesLock (getLock());
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    doc.writeTo (out);
    // Trims the block to the bytes written; the stream may have reserved more, and it is still
    // alive when the block is returned.
    out.flush();
    return bytes;
}

bool CheckedSettingsFile::savePending()
{
    if (! pending)
        return true;

    // The optional keeps the lock held until the function returns, so it covers the write as well.
    // If it can't be taken, pending stays set.
    std::optional<juce::InterProcessLock::ScopedLockType> processLock;
    if (options.processLock != nullptr)
        if (! processLock.emplace (*options.processLock).isLocked())
            return false;

    const auto target = getFile();
    if (! target.getParentDirectory().createDirectory() || ! mw::files::replaceWithBytes (target, document()))
        return false;

    pending = false;
    return true;
}

int removeLeftoverTemporaries (const juce::File& settingsFile)
{
    int removed = mw::files::removeAbandonedTemporaries (settingsFile);

    // A younger file may belong to a save still running in another process.
    constexpr juce::int64 quietForMs = 60000;
    const auto prefix = settingsFile.getFileNameWithoutExtension() + "_temp";
    const auto extension = settingsFile.getFileExtension();
    const auto now = juce::Time::getCurrentTime().toMilliseconds();

    for (const auto& entry : juce::RangedDirectoryIterator (settingsFile.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            continue;

        // For "Kick.settings", the name "Kick_temp1f3a.settings" leaves "1f3a". Names with nothing
        // or other characters in between are not taken for temporaries.
        const auto hex = name.substring (prefix.length(), name.length() - extension.length());
        if (hex.isEmpty() || ! hex.containsOnly ("0123456789abcdef")
            || now - entry.getModificationTime().toMilliseconds() < quietForMs)
            continue;

        if (entry.getFile().deleteFile())
            ++removed;
    }
    return removed;
}

} // namespace tw::standalone
