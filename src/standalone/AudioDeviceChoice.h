#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tw::standalone
{

// With no saved audio set-up, JUCE opens the default devices of the first device type that lists
// any. On a machine whose sound card is held by a JACK server, or that has no card and plays
// through JACK only, that type can be ALSA with a device that does not open, and the app would
// start silent with JACK right there. When no device is open, this tries the default devices
// of every other type that lists devices, in JUCE's order, and keeps the first that opens; the
// choice is not saved as the user's, so the next start chooses again. When none opens, the
// first type stays selected, as JUCE left it. Returns true when a device is open afterwards.
bool openFirstWorkingDeviceType (juce::AudioDeviceManager& manager);

} // namespace tw::standalone
