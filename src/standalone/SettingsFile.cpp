#include "standalone/SettingsFile.h"

#include "plugin/StateSanitiser.h"
#include "shared/UntrustedFile.h"
#include "shared/UntrustedXml.h"

namespace tw::standalone
{

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Talven Kick Rumble";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    // The remaining options keep JUCE's defaults: per user, case-sensitive keys, XML, saved
    // 3000 ms after a change.
    return options;
}

namespace
{

// JUCE's property file checks the root from the first 8 KB of the file before it reads it all.
constexpr std::size_t juceRootCheckBytes = 8192;

// What JUCE's parser may spend re-copying attribute values, one copy per reference in them
// (see mw::xml::ParseReport): some milliseconds. The files this app writes need almost none.
constexpr std::uint64_t maxReferenceWork = 1 << 24;

bool isPlainPropertyFile (const juce::File& file, juce::int64 maxBytes)
{
    // Only a regular file, checked on the opened file: a link to a device or a named pipe could
    // be read for ever.
    const auto contents = mw::files::readRegularFile (file, maxBytes);
    if (contents.outcome != mw::files::ReadOutcome::read)
        return false;

    const auto* text = contents.bytes.getData();
    const auto size = contents.bytes.getSize();

    // JUCE's parser reads the file after this check, so the check refuses whatever that parser
    // cannot read safely: bytes that are not UTF-8 (it steps past the end of a cut sequence),
    // any document type (it follows one that names a file), a root whose start tag ends past
    // what it reads to check the root (the text is cut there), and references whose decoding
    // would take it long. The untrusted parser refuses the rest (processing instructions,
    // broken references, names it asserts on).
    if (! mw::xml::isWellFormedUtf8 (text, size) || mw::xml::containsDocumentType (text, size))
        return false;

    mw::xml::ParseReport report;
    auto xml = mw::xml::parseUntrusted (text, size, mw::xml::maxUntrustedDepth, &report);

    return xml != nullptr && xml->getTagName() == "PROPERTIES"
        && report.rootStartTagEnd < juceRootCheckBytes && report.attributeReferenceWork <= maxReferenceWork;
}

} // namespace

bool setAsideIfUnreadable (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile() || isPlainPropertyFile (file, maxBytes))
        return false;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    aside.deleteFile();

    // Renaming can fail (a read-only folder): then the file goes, as it must not be read.
    if (! file.moveFileTo (aside))
        file.deleteFile();
    return ! file.exists();
}

bool dropUndecodableState (juce::PropertySet& settings)
{
    const auto text = settings.getValue (stateKey);
    juce::MemoryBlock ignored;

    if (text.isEmpty() || state::decodeBase64Block (text, ignored))
        return false;

    settings.removeValue (stateKey);
    return true;
}

} // namespace tw::standalone
