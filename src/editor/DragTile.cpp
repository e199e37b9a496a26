/*
 * A press on a tile ends in one of two ways: moved past the threshold, it makes the file and hands
 * it to the system's drag and drop; released in place, it makes the file and shows it in the file
 * browser. Both ways go through produce(), so no file exists before the user asks for one, and
 * both tell the outcome through report(). The dragStarted flag, cleared by each press, keeps one
 * gesture from doing both. The functions at the end build a finished tile and the producer it
 * calls.
 */
#include "editor/DragTile.h"

#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

#include <algorithm>

namespace tw
{

juce::String externalDragItem (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_BSD
    // juce::URL does the escaping: a space in the path becomes %20.
    return juce::URL (file).toString (false);
   #else
    return file.getFullPathName();
   #endif
}

DragTile::DragTile (juce::String l, juce::String s, std::function<juce::File()> producer)
    : label (std::move (l)), sublabel (std::move (s)), makeFile (std::move (producer))
{
    dragOut = [this] (const juce::File& file)
    {
        // The first false asks for a copy, so the drop target may not move the file away.
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ externalDragItem (file) }, false, this, nullptr);
    };
}

void DragTile::report (const juce::String& message)
{
    // onStatus is empty until someone wires it, and calling an empty std::function would throw.
    if (onStatus)
        onStatus (message);
}

juce::File DragTile::produce()
{
    auto file = makeFile ? makeFile() : juce::File();
    // A path that was never written counts as a failure too, so callers need only compare with an
    // empty File.
    return file.existsAsFile() ? file : juce::File();
}

//==================================================================================================
void DragTile::mouseEnter (const juce::MouseEvent&) { repaint(); }
void DragTile::mouseExit (const juce::MouseEvent&) { repaint(); }
void DragTile::mouseDown (const juce::MouseEvent&) { dragStarted = false; }

// One press starts at most one drag, and only once the pointer has clearly left the press point.
void DragTile::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is in whole pixels: 5 still counts as a press in place, 6 starts the drag.
    if (dragStarted || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    // Set before the file is made, so that a failed attempt is neither repeated on each further
    // move nor followed by a save on release.
    dragStarted = true;
    const auto file = produce();

    if (file == juce::File())
    {
        report ("Couldn't make the file.");
        return;
    }

    report ("Drop it on a track!   (" + file.getFileName() + ")");
    dragOut (file);
}

void DragTile::mouseUp (const juce::MouseEvent& e)
{
    // A movement that JUCE already counts as a drag but that stayed within dragThreshold does
    // nothing: no drag and no save.
    if (dragStarted || e.mouseWasDraggedSinceMouseDown())
        return;

    const auto file = produce();

    if (file == juce::File())
    {
        report ("Couldn't make the file.");
        return;
    }

    report ("Saved " + file.getFileName() + " in " + file.getParentDirectory().getFullPathName());
    reveal (file);
}

//==================================================================================================
void DragTile::paint (juce::Graphics& g)
{
    const auto W = (float) std::max (getWidth() - 4, 0);
    const auto H = (float) std::max (getHeight() - 4, 0);
    mw::hw::drawKeycap (g, { 2.0f, 2.0f, W, H }, false, isMouseOver(), false, 6.0f);

    g.setColour (mw::ui::C::orange);
    for (const auto x : { 10.0f, 16.0f })
        for (const auto row : { 0.3f, 0.5f, 0.7f })
            g.fillRect (x, row * H, 3.5f, 3.5f);

    // Text starts right of the grip dots and ends 4 px inside the keycap. With W = 200, m is 26
    // and the text runs from 28 to 198, the keycap ending at 202. A very narrow tile gets a text
    // width of 0, not a negative one.
    const auto m = std::min (W, 26.0f);
    const auto textWidth = std::max (W - m - 4.0f, 0.0f);

    g.setColour (juce::Colours::white);
    g.setFont (mw::ui::font (13.0f, true));
    g.drawText (label, juce::Rectangle<float> (m + 2.0f, 2.0f, textWidth, 0.56f * H), juce::Justification::bottomLeft, true);

    g.setColour (juce::Colour (0xFFA9AEB4));
    g.setFont (mw::ui::font (10.5f, false));
    g.drawText (sublabel, juce::Rectangle<float> (m + 2.0f, 0.56f * H + 2.0f, textWidth, 0.44f * H), juce::Justification::topLeft, true);
}

//==================================================================================================
juce::String dragTileHelp (const juce::String& label)
{
    // Only a leading "DRAG " in capitals is cut off; any other label is lower-cased whole.
    const auto what = (label.startsWith ("DRAG ") ? label.substring (5) : label).toLowerCase();
    return "Drag the " + what + " straight onto a track in your DAW. Click to save it and show the file.";
}

std::unique_ptr<DragTile> makeDragTile (const char* label, const char* sublabel, std::function<juce::File()> producer)
{
    auto tile = std::make_unique<DragTile> (label, sublabel, std::move (producer));
    tile->getProperties().set ("help", dragTileHelp (label));
    tile->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    return tile;
}

// The returned function keeps a reference to the processor, which must outlive every tile holding
// it.
std::function<juce::File()> exportProducer (const ThudwellProcessor& processor, render::Export what)
{
    // The sound is taken when the file is wanted, so a tile always exports what is playing now.
    return [&processor, what] { return render::exportFile (render::snapshotOf (processor), what); };
}

} // namespace tw
