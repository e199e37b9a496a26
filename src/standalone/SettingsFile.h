#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tw::standalone
{

// Where the standalone app keeps its audio set-up, window position and plug-in state: the
// options JUCE's standard standalone wrapper uses (on Linux "~/.config/Talven Kick Rumble.settings").
juce::PropertiesFile::Options settingsOptions();

// The largest settings file the app reads. The biggest state it writes (a 40 MB sample layer,
// base64 inside the state and the state base64 again inside the file) stays well below.
constexpr juce::int64 maxSettingsFileBytes = 160 * 1024 * 1024;

// The settings file is read by JUCE's own XML parser, which follows a document type naming a
// file (a device such as /dev/zero never ends), loops on some processing instructions and loads
// binary property files of any size. Before that happens, a file that is not plainly the XML
// property file this app writes (no document type, no processing instructions after the
// declaration, root PROPERTIES, at most maxBytes long) is renamed to "<name>.unreadable", so the
// app starts with a fresh sound and the old file is still there to look at.
// Returns true when the file was set aside.
bool setAsideIfUnreadable (const juce::File& file, juce::int64 maxBytes = maxSettingsFileBytes);

// The wrapper decodes the saved plug-in state with JUCE's base64 decoder, which sizes its buffer
// from the text's own byte count: "4000000000.x" asks for 4 GB, "-1.x" for the whole address
// space. A saved state whose text the checked decoder refuses is removed before the wrapper
// reads it. Returns true when it was removed.
bool dropUndecodableState (juce::PropertySet& settings);

// The keys under which JUCE's standalone wrapper keeps the plug-in state and the audio set-up.
constexpr const char* stateKey = "filterState";
constexpr const char* audioSetupKey = "audioSetup";

} // namespace tw::standalone
