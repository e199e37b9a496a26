#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace tw
{
class ThudwellProcessor;

namespace steppad
{
// What a click on a pad does: opens the code menu (right-click or Control-click), or writes a
// new code: shift-click toggles Accent (Off becomes Accent), a plain click switches the step
// on or off (any code but Off turns Off).
struct Click
{
    bool opensMenu = false;
    int code = 0;
};
Click clickResult (int code, juce::ModifierKeys mods);

// The six codes, ids 1..6, the current one ticked.
juce::PopupMenu codeMenu (int code);

// The lamp of a code and the glow around it (none for Off).
struct Lamp
{
    std::optional<juce::Colour> glow;
    juce::Colour colour;
};
Lamp lampFor (int code);

// Number of roll dots under the lamp: 2 or 3 for the rolls, else 0.
int rollDots (int code);

// The step number is dimmed outside the pattern length.
juce::Colour numberColour (bool inLength);
} // namespace steppad

// One of the sixteen pads of the Sequencer section, bound to "step1" ... "step16".
class StepPad : public juce::Component
{
public:
    StepPad (ThudwellProcessor& processor, int index);

    // Sets the two flags the panel's timer follows; repaints and returns true only when one
    // of them changed.
    bool setFlags (bool isPlaying, bool isInLength);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // The step's code as the parameter holds it now.
    int code() const;

    // Writes a code as one host-visible gesture (so one undo step) and repaints; writing the
    // code the step already has is no edit.
    void write (int newCode);

    // Shows the code menu and hands its result (0 when dismissed) to the callback. Shows a
    // juce::PopupMenu asynchronously on the pad unless replaced (tests replace it).
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> showMenu;

private:
    void openCodeMenu();

    juce::RangedAudioParameter* param = nullptr;
    int index = 0;
    bool playing = false;
    bool inLength = true;
};

} // namespace tw
