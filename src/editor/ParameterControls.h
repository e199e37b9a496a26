#pragma once

// The three kinds of parameter control on the panel: a knob, a choice box and a switch, each bound
// to its parameter in the tree by an attachment, knobs and choices with a legend underneath.

#include "editor/KnobSlider.h"
#include "editor/ValueEntry.h"
#include "plugin/ParamCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tw
{

// What a control appends to its parameter's help: only knobs reset on a double-click.
inline constexpr const char* knobResetHint = "  (Double-click to reset.)";

class KnobCtl : public juce::Component
{
public:
    // The knob's value bubble is drawn by `overlays` (the panel), above every control and never
    // outside it: a window of its own would show as a black box where no compositor runs.
    KnobCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def, juce::Component& overlays);
    ~KnobCtl() override;
    void resized() override;

    // The exact value field, in the bubble's place; it takes what the bubble shows ("450 ms",
    // "-3 dB", "98%"), clamps it into the range and applies it as one edit.
    void openValueEntry();
    bool isValueEntryOpen() const { return entry != nullptr && entry->isOpen(); }
    ValueEntry* valueEntry() { return entry.get(); }

    KnobSlider slider;
    juce::Label legend;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    bool applyTypedValue (const juce::String& text);
    void keyOnFocusedKnob (KnobKey key);

    const ParamDef& def;
    juce::RangedAudioParameter& parameter;
    juce::Component& overlays;
    std::unique_ptr<ValueEntry> entry;
};

class ChoiceCtl : public juce::Component
{
public:
    ChoiceCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def);
    void resized() override;

    juce::ComboBox box;
    juce::Label legend;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

class ToggleCtl : public juce::Component
{
public:
    ToggleCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def);
    void resized() override;

    juce::TextButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

// The control for one catalogue entry, bound and with its hover help set on the wrapper and on
// the widget inside; what it shows over the panel goes into `overlays`.
std::unique_ptr<juce::Component> makeParameterControl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def,
                                                       juce::Component& overlays);

} // namespace tw
