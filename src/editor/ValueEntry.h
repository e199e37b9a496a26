#pragma once

// The small text field that takes an exact value for a knob. It opens in the knob's value
// bubble's place and looks like the bubble: the same shape, colours and font, with the value
// shown selected so that typing replaces it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tw
{

class ValueEntry : public juce::BubbleComponent
{
public:
    ValueEntry();

    // Opens pointing at `knob`, inside the entry's parent, with `text` selected.
    void open (juce::Slider& knob, const juce::String& text);
    void close();
    bool isOpen() const { return isVisible(); }

    // Return: the typed text; answer true when it was taken (the field then closes), false to
    // keep the field open for another try. Escape closes it without an answer, losing the focus
    // answers and closes it whatever the answer.
    std::function<bool (const juce::String& text)> onEntered;
    // After Return or Escape closed the field: the keyboard goes back where the user works.
    std::function<void()> onClosedByKey;

    juce::TextEditor field;

private:
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}
    void enter (bool keepOpenOnRefusal);
    void closedByKey();

    juce::Font font;

    static constexpr int distanceFromKnob = 15;   // as the bubble's
};

} // namespace tw
