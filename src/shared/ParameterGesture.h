#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mw
{

// Moves a parameter to a normalised value as one complete host-visible gesture: begin, set and
// notify the host, end. A parameter already at the value (within 1e-6, the noise of a
// parameter's own plain-to-normalised round trip, far below any change a control or host can
// make) gets no gesture and no notification, so re-applying a sound, following an unchanged
// key or restoring an unchanged snapshot leaves the host and the edit history quiet. A NaN on
// either side counts as a change.
void setAsGesture (juce::AudioProcessorParameter& p, float normalised);

} // namespace mw
