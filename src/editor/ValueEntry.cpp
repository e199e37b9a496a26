#include "editor/ValueEntry.h"

#include "shared/ui/Palette.h"

namespace tw
{

ValueEntry::ValueEntry()
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, true);   // the field takes the pointer, the bubble's margin does not
    setVisible (false);

    field.setJustification (juce::Justification::centred);
    field.setIndents (2, 0);
    field.setBorder ({});
    field.setSelectAllWhenFocused (true);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    field.setColour (juce::TextEditor::textColourId, mw::ui::C::text);
    field.setColour (juce::TextEditor::highlightColourId, mw::ui::C::orange.withAlpha (0.3f));
    field.setColour (juce::TextEditor::highlightedTextColourId, mw::ui::C::text);
    field.onReturnKey = [this] { enter (true); };
    field.onEscapeKey = [this] { close(); closedByKey(); };
    field.onFocusLost = [this] { enter (false); };
    addAndMakeVisible (field);
}

void ValueEntry::open (juce::Slider& knob, const juce::String& text)
{
    font = knob.getLookAndFeel().getSliderPopupFont (knob);
    field.setFont (font);
    field.setText (text, false);

    setAllowedPlacement (knob.getLookAndFeel().getSliderPopupPlacement (knob));
    setPosition (&knob, distanceFromKnob);
    int w = 0, h = 0;
    getContentSize (w, h);
    field.setBounds (distanceFromKnob, distanceFromKnob, w, h);

    setVisible (true);
    toFront (false);
    if (field.isShowing())   // only a component on the screen can take the keyboard
        field.grabKeyboardFocus();
    field.selectAll();
}

void ValueEntry::close()
{
    if (! isVisible())
        return;
    setVisible (false);   // gives the keyboard focus away; nothing is answered for a closed field
}

void ValueEntry::enter (bool keepOpenOnRefusal)
{
    if (! isVisible())
        return;

    const bool taken = onEntered == nullptr || onEntered (field.getText());
    if (taken || ! keepOpenOnRefusal)
    {
        close();
        if (keepOpenOnRefusal)
            closedByKey();
        return;
    }
    field.selectAll();
}

void ValueEntry::closedByKey()
{
    if (onClosedByKey != nullptr)
        onClosedByKey();
}

void ValueEntry::getContentSize (int& width, int& height)
{
    // Room for the longest value a knob shows, "-100.0 dB" or "12.0 kHz", with the bubble's margins.
    width = juce::roundToInt (font.getStringWidthFloat ("-100.0 dB")) + 18;
    height = juce::roundToInt (font.getHeight() * 1.6f);
}

} // namespace tw
