#include "standalone/SettingsFile.h"

#include "plugin/StateSanitiser.h"
#include "shared/UntrustedXml.h"

#include <filesystem>
#include <system_error>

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

bool isPlainPropertyFile (const juce::File& file, juce::int64 maxBytes)
{
    // Only a regular file has a size that says how much there is to read: a link to a device
    // or a named pipe could be read for ever.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (! std::filesystem::is_regular_file (path, error) || file.getSize() > maxBytes)
        return false;

    const auto text = file.loadFileAsString();

    // The files JUCE writes never hold a document type; the untrusted parser refuses the rest.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return false;

    auto xml = mw::xml::parseUntrusted (text);
    return xml != nullptr && xml->getTagName() == "PROPERTIES";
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
