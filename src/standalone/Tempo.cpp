/*
 * Turns tempo text into a number between the limits and back, passes that number to a processor
 * through a play head, and lets the user edit it in a label. Drag, wheel and typed text all go
 * through change(), which reports to onTempoChange only if the clamped value moved; setTempo()
 * updates the label without reporting. The play head's atomic carries the tempo to the audio
 * thread.
 */
#include "standalone/Tempo.h"

#include "editor/StatusLine.h"
#include "plugin/PluginProcessor.h"
#include "shared/JuceCompat.h"

namespace tw::standalone
{
namespace
{
constexpr double pixelsPerBpm = 2.0;
}

double parseTempo (const juce::String& text, double fallback)
{
    auto number = text.trim();
    if (number.endsWithIgnoreCase ("bpm"))
        number = number.dropLastCharacters (3).trim();

    // Only plain decimals: JUCE's own conversion reads "fast" as 0 and "1e9" as a billion.
    if (number.isEmpty() || ! number.containsOnly ("0123456789.") || number.indexOfChar ('.') != number.lastIndexOfChar ('.')
        || ! number.containsAnyOf ("0123456789"))
        return fallback;

    // Out-of-range numbers are clamped, so "5" gives 40 and "999" gives 300, but "-5" fails the
    // character test above and gives the fallback, which is returned unclamped.
    return juce::jlimit (minTempo, maxTempo, number.getDoubleValue());
}

double storedTempo (const juce::PropertySet& settings)
{
    // A missing key reads as empty text, which parseTempo refuses, so a first start gets the
    // default.
    return parseTempo (settings.getValue (tempoKey), defaultTempo);
}

void storeTempo (juce::PropertySet& settings, double bpm)
{
    settings.setValue (tempoKey, status::tempoText (juce::jlimit (minTempo, maxTempo, bpm)));
}

juce::String tempoLabel (double bpm)
{
    return status::tempoText (bpm) + " BPM";
}

//==================================================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> TempoPlayHead::getPosition() const
{
    // Fields left unset, such as the PPQ position, stay empty Optionals.
    PositionInfo info;
    info.setBpm (bpm.load());
    info.setIsPlaying (false);
    return info;
}

// The processor keeps a plain pointer, so head must outlive its use or be detached first, as
// TitleBarTempo's destructor does.
void useTempo (juce::AudioProcessor& processor, TempoPlayHead& head)
{
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.setPlayHead (&head);
    }

    // The audio thread writes the same tempo with its next block; without a device there is none.
    if (auto* ours = dynamic_cast<ThudwellProcessor*> (&processor))
        ours->hostBpm.store (head.getBpm());
}

//==================================================================================================
TempoControl::TempoControl()
{
    // Only a double-click opens the editor, leaving the single press free for dragging; losing
    // focus keeps the typed text.
    setEditable (false, true, false);
    setJustificationType (juce::Justification::centred);
    setFont (mw::compat::makeFont (12.5f, juce::Font::bold));
    setColour (juce::Label::backgroundColourId, juce::Colour (0xff141518));
    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::Label::outlineColourId, juce::Colour (0xff6a6f75));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff141518));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xffff6a13));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffff6a13).withAlpha (0.4f));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff141518));
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTooltip ("Tempo when no DAW plays the kick: drag up or down (Shift for tenths), or double-click to type "
                + status::tempoText (minTempo) + " to " + status::tempoText (maxTempo) + " BPM.");
    setTempo (defaultTempo);
}

int TempoControl::preferredWidth()
{
    // The font must match the constructor's for the text to fit.
    return juce::roundToInt (mw::compat::stringWidth (mw::compat::makeFont (12.5f, juce::Font::bold), "300.5 BPM")) + 16;
}

void TempoControl::setTempo (double bpm)
{
    tempo = juce::jlimit (minTempo, maxTempo, bpm);
    setText (tempoLabel (tempo), juce::dontSendNotification);
}

void TempoControl::change (double bpm)
{
    // Compared after clamping, so dragging on past 300 reports nothing more.
    const auto before = tempo;
    setTempo (bpm);
    if (tempo != before && onTempoChange)
        onTempoChange (tempo);
}

void TempoControl::mouseDown (const juce::MouseEvent& e)
{
    // Drags count from this value, so rounding doesn't add up between events.
    tempoAtPress = tempo;
    juce::Label::mouseDown (e);
}

void TempoControl::mouseDrag (const juce::MouseEvent& e)
{
    // Y grows downwards, hence the minus: 30 pixels up from 128 gives 143, or 129.5 with Shift.
    const double steps = -e.getDistanceFromDragStartY() / pixelsPerBpm;
    const bool fine = e.mods.isShiftDown();
    const double raw = tempoAtPress + (fine ? steps / 10.0 : steps);
    change (fine ? std::round (raw * 10.0) / 10.0 : std::round (raw));
}

void TempoControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only the wheel's direction counts, not how far it turned.
    if (wheel.deltaY != 0.0f)
        change (tempo + (wheel.deltaY > 0.0f ? 1.0 : -1.0) * (e.mods.isShiftDown() ? 0.1 : 1.0));
}

void TempoControl::editorShown (juce::TextEditor* shownEditor)
{
    // Typed as a number: the unit is the label's.
    shownEditor->setText (status::tempoText (tempo), false);
    shownEditor->selectAll();
}

void TempoControl::textWasEdited()
{
    typed (getText());
}

void TempoControl::typed (const juce::String& text)
{
    // With the current tempo as fallback, refused text changes nothing and onTempoChange stays
    // silent.
    change (parseTempo (text, tempo));
    setTempo (tempo);   // what was typed is shown as a tempo again, also when it was refused
}

} // namespace tw::standalone
