#pragma once

#include "model/ChangeList.h"

#include <juce_core/juce_core.h>

namespace tw
{

// The lock keys of the sections a random kick draws, in the order the generator visits them.
// "body", "sub", "click", "drive", "shape", "rumble".
const juce::StringArray& randomKickSections();

// A random kick that still sounds like a usable techno kick: values for the body, sub, click,
// drive, shape and rumble sections, drawn from fixed ranges, in a fixed order. Every value is
// drawn whether or not its section is locked, so for one generator state the unlocked sections
// come out the same whichever others are locked. Locked sections (exact keys) are left out.
ChangeList randomKick (juce::Random& random, const juce::StringArray& lockKeys);

} // namespace tw
