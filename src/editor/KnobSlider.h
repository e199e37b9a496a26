#pragma once

// The knob widget of the panel: a rotary slider that also takes the keyboard while it has the
// focus, and asks for an exact value on Cmd/Ctrl+click.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tw
{

// What a key does to a focused knob. Only these keys are taken; every other key, the space bar
// and everything with Cmd/Ctrl or Alt among them, goes on to the panel and the host.
enum class KnobKey { none, up, down, fineUp, fineDown, reset, enterValue };
KnobKey knobKeyFor (const juce::KeyPress& key);

// Where a nudge of `direction` (+1 or -1) moves a parameter, as a normalised value: a fiftieth of
// the knob's travel, a five-hundredth with `fine`, and at least one step of a stepped range.
float nudgedValue (const juce::RangedAudioParameter& parameter, int direction, bool fine);

class KnobSlider : public juce::Slider
{
public:
    // Cmd/Ctrl+click (double-click and Alt-click reset the knob, a right-click is the host's or
    // the pads' menu gesture), or Return while the knob has the focus.
    std::function<void()> onValueEntryRequested;
    std::function<void (KnobKey)> onKey;

    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
};

} // namespace tw
