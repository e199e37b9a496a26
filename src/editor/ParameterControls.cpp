/*
 * Builds the control for a parameter according to its kind: a knob, a choice box or a switch. Each
 * wrapper holds a JUCE widget tied to the parameter tree by an attachment, which carries changes
 * both ways. Typed values and key presses on a knob bypass the widget: they set the parameter as a
 * gesture, and the attachment then moves the knob. Typed text is read in the parameter's own
 * units, while the gesture takes a value from 0 to 1.
 */
#include "editor/ParameterControls.h"

#include "plugin/ParamValueText.h"
#include "shared/ParameterGesture.h"
#include "shared/ui/Font.h"
#include "shared/ui/Palette.h"

namespace tw
{
namespace
{

constexpr int legendHeight = 14;

void setUpLegend (juce::Label& legend, const ParamDef& def)
{
    legend.setText (def.label, juce::dontSendNotification);
    legend.setFont (mw::ui::font (10.5f, true));
    legend.setColour (juce::Label::textColourId, mw::ui::C::textDim);
    legend.setJustificationType (juce::Justification::centred);
    // The pointer over a legend reaches the control below it, and so does its hover help.
    legend.setInterceptsMouseClicks (false, false);
}

// The legend lets the pointer through to the wrapper, so the wrapper needs the help text as well
// as the widget.
void setHelp (juce::Component& wrapper, juce::Component& widget, const juce::String& help)
{
    wrapper.getProperties().set ("help", help);
    widget.getProperties().set ("help", help);
}

} // namespace

// The id must exist in the tree, because the result of getParameter is dereferenced at once. The
// value bubble and the entry field live in overlayParent, so they can extend beyond the knob's own
// bounds.
KnobCtl::KnobCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& d, juce::Component& overlayParent)
    : def (d), parameter (*tree.getParameter (d.id)), overlays (overlayParent)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (true, true, &overlays, 2000);
    slider.setWantsKeyboardFocus (true);
    slider.onValueEntryRequested = [this] { openValueEntry(); };
    slider.onKey = [this] (KnobKey key) { keyOnFocusedKnob (key); };
    // Marks knobs whose range has zero strictly inside it: -12 to 12 counts, 0 to 100 does not.
    if (def.minValue < 0.0f && def.maxValue > 0.0f)
        slider.getProperties().set ("bipolar", true);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, def.id, slider);
    // Comes after the attachment, which sets a double-click value of its own along with the range
    // and text conversion. The slider works in plain units, so this takes the plain default.
    slider.setDoubleClickReturnValue (true, def.defaultValue);

    setUpLegend (legend, def);
    setHelp (*this, slider, helpFor (def.id) + knobResetHint);
    addAndMakeVisible (slider);
    addAndMakeVisible (legend);
}

KnobCtl::~KnobCtl()
{
    if (entry != nullptr)
        entry->onEntered = nullptr;   // closing the field as it goes enters nothing
}

void KnobCtl::resized()
{
    legend.setBounds (0, getHeight() - legendHeight, getWidth(), legendHeight);
    slider.setBounds (0, 0, getWidth(), getHeight() - legendHeight);
}

// The field is created on first use, hidden, and reused later. It opens with the knob's current
// text, formatted by the slider itself.
void KnobCtl::openValueEntry()
{
    if (entry == nullptr)
    {
        entry = std::make_unique<ValueEntry>();
        entry->onEntered = [this] (const juce::String& text) { return applyTypedValue (text); };
        // JUCE expects a component to be showing when it grabs the focus, so a knob that has been
        // hidden meanwhile is left alone.
        entry->onClosedByKey = [this] { if (slider.isShowing()) slider.grabKeyboardFocus(); };
        overlays.addChildComponent (*entry);
    }
    if (auto* bubble = slider.getCurrentPopupDisplay())
        bubble->setVisible (false);   // the field takes the bubble's place
    entry->open (slider, slider.getTextFromValue (slider.getValue()));
}

// Text that can't be parsed changes nothing and returns false. A number outside the range is
// accepted and limited: with a range of 0 to 100, 140 becomes 100. The value is then snapped to a
// legal step and converted to 0 to 1 for the gesture.
bool KnobCtl::applyTypedValue (const juce::String& text)
{
    const auto typed = parseParamValue (def, text);
    if (! typed)
        return false;

    const auto& range = parameter.getNormalisableRange();
    const float plain = range.snapToLegalValue (juce::jlimit (range.start, range.end, *typed));
    mw::setAsGesture (parameter, range.convertTo0to1 (plain));
    return true;
}

void KnobCtl::keyOnFocusedKnob (KnobKey key)
{
    switch (key)
    {
        case KnobKey::up:         mw::setAsGesture (parameter, nudgedValue (parameter, +1, false)); break;
        case KnobKey::down:       mw::setAsGesture (parameter, nudgedValue (parameter, -1, false)); break;
        case KnobKey::fineUp:     mw::setAsGesture (parameter, nudgedValue (parameter, +1, true)); break;
        case KnobKey::fineDown:   mw::setAsGesture (parameter, nudgedValue (parameter, -1, true)); break;
        // getDefaultValue is already in 0 to 1, so it needs no conversion.
        case KnobKey::reset:      mw::setAsGesture (parameter, parameter.getDefaultValue()); break;
        case KnobKey::enterValue: openValueEntry(); break;
        case KnobKey::none:       break;
    }
}

ChoiceCtl::ChoiceCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def)
{
    // Fill the list before attaching: the attachment selects the current choice at once and needs
    // the items to be there. Ids start at 1 because a combo box uses 0 for no selection.
    box.addItemList (def.choices, 1);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, def.id, box);

    setUpLegend (legend, def);
    setHelp (*this, box, helpFor (def.id));
    addAndMakeVisible (box);
    addAndMakeVisible (legend);
}

void ChoiceCtl::resized()
{
    const int c = getHeight() - legendHeight;
    // The box is at most 26 high and centred above the legend: in a place 62 high it sits at y 11,
    // with the legend from 48.
    const int b = juce::jmin (c, 26);
    legend.setBounds (0, c, getWidth(), legendHeight);
    box.setBounds (0, (c - b) / 2, getWidth(), b);
}

ToggleCtl::ToggleCtl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def)
{
    button.setButtonText (def.label);
    button.setClickingTogglesState (true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, def.id, button);

    setHelp (*this, button, helpFor (def.id));
    addAndMakeVisible (button);
}

void ToggleCtl::resized()
{
    const int h = getHeight();
    // Gives 28 high at y 10 in a place of 62, and at y 21 in one of 84. transportButtonBounds
    // repeats this formula for PLAY and PATTERN, so change both together or the buttons lose their
    // common line.
    button.setBounds (0, juce::jmax ((h - 42) / 2, 0), getWidth(), juce::jmin (h, 42) - 14);
}

std::unique_ptr<juce::Component> makeParameterControl (juce::AudioProcessorValueTreeState& tree, const ParamDef& def,
                                                       juce::Component& overlays)
{
    switch (def.kind)
    {
        case ParamDef::choice: return std::make_unique<ChoiceCtl> (tree, def);
        case ParamDef::onOff:  return std::make_unique<ToggleCtl> (tree, def);
        // Every kind other than choice and onOff becomes a knob, the only control that uses the
        // overlay parent.
        default:               return std::make_unique<KnobCtl> (tree, def, overlays);
    }
}

} // namespace tw
