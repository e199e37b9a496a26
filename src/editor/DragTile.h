#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tw
{

// A tile that makes a file on demand: dragged out of the window it drags that file to the
// host; clicked, it saves the file and shows it in the file browser.
class DragTile : public juce::Component
{
public:
    DragTile (juce::String label, juce::String sublabel, std::function<juce::File()> makeFile);

    std::function<void (const juce::String&)> onStatus;

    // Shows a saved file to the user; tests replace it so that no file browser opens.
    std::function<void (const juce::File&)> reveal = [] (const juce::File& f) { f.revealToUser(); };

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::String label;
    juce::String sublabel;
    std::function<juce::File()> makeFile;
    bool dragStarted = false;
};

} // namespace tw
