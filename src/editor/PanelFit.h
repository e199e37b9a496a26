#pragma once

// How the 1240 x 916 panel sits in a window of any size, and the editor's size rules.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tw
{

// The panel whole in a window of this size: at the largest scale that fits, centred. A window
// within a pixel of the panel's aspect ratio (a size rounded to whole pixels) scales by its width.
juce::AffineTransform panelTransformFor (int width, int height);

// Keeps the design's aspect ratio and size limits while the user drags the window or the
// editor's corner. In a plug-in host, a size that is exactly the area of the window the editor
// sits in is the host's own window: the editor takes it as it is and shows the panel inside it,
// so a host that gives its window another shape (and tells the editor through this constrainer,
// as the LV2 wrapper does) never gets an editor larger or smaller than its window. The
// standalone app's window is ours and follows the editor instead.
class EditorConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    EditorConstrainer (juce::Component& editor, bool hostOwnsTheWindow);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;

private:
    bool isTheHostWindow (juce::Rectangle<int> bounds) const;

    juce::Component& editor;
    const bool hostOwnsTheWindow;
};

} // namespace tw
