#pragma once

#include "render/ExportFiles.h"
#include "shared/RevealInFileBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tw
{
class ThudwellProcessor;

// How a dragged file is named to the system's drag and drop. X11 programs exchange a
// text/uri-list, whose URIs must be escaped: the export folder's own name has a space, and a "%"
// in a preset name would read as an escape. JUCE hands on an item that already is a URI as it
// is; the other systems take plain paths.
juce::String externalDragItem (const juce::File& file);

// A tile that makes a file on demand: dragged out of the window it drags that file to the
// host; clicked, it saves the file and shows it in the file browser.
class DragTile : public juce::Component
{
public:
    DragTile (juce::String label, juce::String sublabel, std::function<juce::File()> makeFile);

    std::function<void (const juce::String&)> onStatus;

    // Shows a saved file to the user; tests replace it so that no file browser opens.
    std::function<void (const juce::File&)> reveal = [] (const juce::File& f) { mw::revealInFileBrowser (f); };

    // Hands one file to the operating system's drag and drop; tests replace it so that no real
    // drag starts.
    std::function<void (const juce::File&)> dragOut;

    // How far, in whole pixels, the pointer may move from the press before a drag starts.
    static constexpr int dragThreshold = 5;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void report (const juce::String& message);
    // The producer's file, or an empty File when it made none.
    juce::File produce();

    juce::String label;
    juce::String sublabel;
    std::function<juce::File()> makeFile;
    bool dragStarted = false;
};

// "Drag the kick loop straight onto a track in your DAW. ..." for the label "DRAG KICK LOOP".
juce::String dragTileHelp (const juce::String& label);

// A tile with its hover help and the dragging-hand cursor; the panel wires onStatus and owns it.
std::unique_ptr<DragTile> makeDragTile (const char* label, const char* sublabel, std::function<juce::File()> producer);

// The producer behind one of the export tiles: a new file of the processor's current sound or
// pattern in the export folder.
std::function<juce::File()> exportProducer (const ThudwellProcessor& processor, render::Export what);

} // namespace tw
