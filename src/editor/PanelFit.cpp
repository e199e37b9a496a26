/*
 * Fits the fixed-size panel into a window of any size and decides when the editor's resize limits
 * apply. The transform uses one scale for both axes and splits the leftover space evenly. The
 * constrainer first asks whether the proposed size is the host window's own, and applies JUCE's
 * limits only if it is not.
 */
#include "editor/PanelFit.h"

#include "editor/PanelLayout.h"

namespace tw
{

juce::AffineTransform panelTransformFor (int width, int height)
{
    const float w = (float) width, h = (float) height;
    const float byWidth = w / layout::panelWidth;
    // The extra pixel accepts a height rounded down: at 1000 x 738 the panel is 738.7 high and
    // still scales by width. At 1240 x 700 the height decides, giving about 0.764 and an x of
    // about 146.
    const float scale = layout::panelHeight * byWidth <= h + 1.0f ? byWidth : h / layout::panelHeight;
    const float x = (w - layout::panelWidth * scale) / 2.0f;
    const float y = std::max (0.0f, (h - layout::panelHeight * scale) / 2.0f);
    return juce::AffineTransform::scale (scale).translated (x, y);
}

EditorConstrainer::EditorConstrainer (juce::Component& e, bool hostOwns) : editor (e), hostOwnsTheWindow (hostOwns) {}

void EditorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                     const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                     bool stretchingBottom, bool stretchingRight)
{
    if (isTheHostWindow (bounds))
        return;

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
}

bool EditorConstrainer::isTheHostWindow (juce::Rectangle<int> bounds) const
{
    auto* window = editor.getParentComponent();
    if (! hostOwnsTheWindow || window == nullptr)
        return false;

    // The window's area in the editor's own units (a host may scale the editor).
    const auto area = editor.getLocalArea (window, window->getLocalBounds().toFloat());
    // The converted area may be fractional while bounds are whole: 1000 window pixels at a scale
    // of 1.5 are 666.67 units, matching 666 or 667.
    return std::abs (area.getWidth() - (float) bounds.getWidth()) < 1.0f
        && std::abs (area.getHeight() - (float) bounds.getHeight()) < 1.0f;
}

} // namespace tw
