/*
 * Sets a plug-in parameter from code as one bracketed host edit, unless nothing would change.
 */
#include "shared/ParameterGesture.h"

#include <cmath>

namespace mw
{

void setAsGesture (juce::AudioProcessorParameter& p, float normalised)
{
    if (std::abs (p.getValue() - normalised) < 1.0e-6f)
        return;

    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

} // namespace mw
