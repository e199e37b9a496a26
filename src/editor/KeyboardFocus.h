#pragma once

// The keyboard's way through the panel. Tab and Shift+Tab move the focus through the controls in
// reading order: the top bar left to right, then each framed section in turn (row by row, left
// to right), then what lies below; the order wraps around. An orange ring shows the focused
// control while the keyboard moves it, and goes away at the next mouse press on the panel.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tw
{

// The order of items by reading: group first (the part of the panel an item lies in), then row by
// row from the top, each row left to right. Returns the items' indices in that order.
struct ReadingPlace
{
    int group;
    juce::Rectangle<int> bounds;
};
std::vector<size_t> readingOrder (const std::vector<ReadingPlace>& places);

class KeyboardFocus : public juce::Component
{
public:
    // `panel` holds the controls and the ring; `groups` are the parts of the panel in reading
    // order after the top bar (the sections), by their bounds in the panel.
    KeyboardFocus (juce::Component& panel, std::vector<juce::Rectangle<int>> groups);
    ~KeyboardFocus() override;

    // Tab and Shift+Tab, without other modifiers: moves the focus and answers true.
    bool handleKey (const juce::KeyPress& key);

    // Puts the keyboard focus on `control` (or the first thing in it that takes the focus) and
    // shows the ring around it.
    void showOn (juce::Component& control);

    // Everything that takes the keyboard focus, in reading order.
    std::vector<juce::Component*> targets() const;

    // The control the keyboard moved to last, while the ring shows it; nullptr otherwise.
    juce::Component* current() const { return shown.getComponent(); }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void moveBy (int direction);
    void show (juce::Component* target);
    int groupOf (juce::Rectangle<int> bounds) const;
    juce::Component& controlAround (juce::Component& target) const;

    juce::Component& panel;
    std::vector<juce::Rectangle<int>> groups;
    juce::Component::SafePointer<juce::Component> shown;
};

} // namespace tw
