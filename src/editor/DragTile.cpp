#include "editor/DragTile.h"

namespace tw
{

DragTile::DragTile (juce::String l, juce::String s, std::function<juce::File()> producer)
    : label (std::move (l)), sublabel (std::move (s)), makeFile (std::move (producer))
{
}

void DragTile::paint (juce::Graphics&) {}
void DragTile::mouseEnter (const juce::MouseEvent&) { repaint(); }
void DragTile::mouseExit (const juce::MouseEvent&) { repaint(); }
void DragTile::mouseDown (const juce::MouseEvent&) { dragStarted = false; }
void DragTile::mouseDrag (const juce::MouseEvent&) {}
void DragTile::mouseUp (const juce::MouseEvent&) {}

} // namespace tw
