// The drag tiles: their help and cursor, when a press becomes a drag, what a drag and a click
// report and do, and that the files they make through the export folder never replace others.

#include "editor/DragTile.h"
#include "plugin/PluginProcessor.h"
#include "support/ExportSandbox.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace tw
{
namespace
{

// Tiles made here write into the fixture's lists through a captured this, so they must not outlive
// the test body that owns them.
class DragTileTest : public test::ExportSandbox
{
protected:
    // A tile whose drags and reveals are recorded instead of reaching the desktop.
    std::unique_ptr<DragTile> makeTile (std::function<juce::File()> producer)
    {
        auto tile = makeDragTile ("DRAG KICK", "One hit, WAV", std::move (producer));
        tile->setSize (150, 46);
        tile->onStatus = [this] (const juce::String& m) { messages.add (m); };
        tile->dragOut = [this] (const juce::File& f) { dragged.push_back (f); };
        tile->reveal = [this] (const juce::File& f) { revealed.push_back (f); };
        return tile;
    }

    // A producer that writes a new small file in the temporary folder for every call.
    std::function<juce::File()> countingProducer()
    {
        // Files really are written, because a tile refuses a result that doesn't exist. JUCE picks
        // the first free name: made.wav, then made2.wav, so repeated calls don't overwrite one
        // another.
        return [this]
        {
            ++produced;
            auto f = dir.getNonexistentChildFile ("made", ".wav", false);
            f.replaceWithText ("made");
            return f;
        };
    }

    static void press (DragTile& tile, juce::Point<float> at) { tile.mouseDown (test::clickAt (tile, at)); }

    // The from point is where the button went down, not the previous position, so distances are
    // measured from the press however many moves follow.
    static void moveTo (DragTile& tile, juce::Point<float> from, juce::Point<float> to)
    {
        tile.mouseDrag (test::pointerAt (tile, to, from, to != from));
    }

    static void release (DragTile& tile, juce::Point<float> from, juce::Point<float> to)
    {
        tile.mouseUp (test::pointerAt (tile, to, from, to != from));
    }

    // One whole gesture: press at (40, 20), a single move by the offset, release where that move
    // ended.
    static void dragBy (DragTile& tile, juce::Point<float> offset)
    {
        const juce::Point<float> start (40.0f, 20.0f);
        press (tile, start);
        moveTo (tile, start, start + offset);
        release (tile, start, start + offset);
    }

    // Press and release share a point, so the release is passed on as one that didn't move. That
    // is what separates a click from a drag that stayed too short.
    static void click (DragTile& tile)
    {
        const juce::Point<float> at (40.0f, 20.0f);
        press (tile, at);
        release (tile, at, at);
    }

    ThudwellProcessor processor;
    juce::StringArray messages;
    std::vector<juce::File> dragged;
    std::vector<juce::File> revealed;
    int produced = 0;
};

//==================================================================================================
TEST_F (DragTileTest, EachExportTileExplainsItselfAndShowsTheDraggingHand)
{
    // In the order of render::exportTiles(), which the loop below indexes side by side; the size
    // check must therefore stop the test before the loop on a mismatch.
    const char* const expectedHelp[] = {
        "Drag the kick straight onto a track in your DAW. Click to save it and show the file.",
        "Drag the loop straight onto a track in your DAW. Click to save it and show the file.",
        "Drag the kick loop straight onto a track in your DAW. Click to save it and show the file.",
        "Drag the rumble straight onto a track in your DAW. Click to save it and show the file.",
        "Drag the midi straight onto a track in your DAW. Click to save it and show the file.",
    };

    const auto& tiles = render::exportTiles();
    ASSERT_EQ (tiles.size(), std::size (expectedHelp));

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        SCOPED_TRACE (tiles[i].label);
        // Built with makeDragTile directly, since no pointer event is sent and the recording hooks
        // aren't needed.
        const auto tile = makeDragTile (tiles[i].label, tiles[i].sublabel, exportProducer (processor, tiles[i].what));
        EXPECT_EQ (tile->getProperties()["help"].toString(), expectedHelp[i]);
        EXPECT_TRUE (tile->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    }
}

TEST_F (DragTileTest, APressBecomesADragOnlyPastFivePixels)
{
    // The distance is rounded to whole pixels and must then exceed 5. So 5.4 gives 5 and stays a
    // press, while 5.5 gives 6 and drags; direction and sign make no difference.
    const struct { float dx, dy; bool drags; } cases[] = {
        { 5.0f, 0.0f, false }, { 0.0f, -5.0f, false }, { 3.0f, 4.0f, false },   // exactly 5
        { 3.5f, 3.5f, false },                                                  // 4.95 rounds to 5
        { 5.4f, 0.0f, false },                                                  // rounds to 5
        { 6.0f, 0.0f, true }, { -6.0f, 0.0f, true }, { 4.0f, 4.5f, true },      // 6.02
        { 5.5f, 0.0f, true },                                                   // rounds to 6
    };

    // One tile serves all the cases, so a press also has to clear what the gesture before it left
    // behind.
    const auto tile = makeTile (countingProducer());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        produced = 0;
        dragged.clear();
        messages.clear();

        dragBy (*tile, { c.dx, c.dy });

        // A press that moved is no click either: it makes a file only when it drags.
        EXPECT_EQ (produced, c.drags ? 1 : 0);
        EXPECT_EQ (dragged.size(), c.drags ? 1u : 0u);
        // The revealed list isn't cleared between cases: a reveal in any of them would stay and
        // fail the rest.
        EXPECT_TRUE (revealed.empty());

        if (c.drags)
            EXPECT_EQ (messages, juce::StringArray { "Drop it on a track!   (" + dragged[0].getFileName() + ")" });
        else
            EXPECT_TRUE (messages.isEmpty());
    }
}

TEST_F (DragTileTest, OnePressStartsOneDragHoweverFarThePointerGoes)
{
    const auto tile = makeTile (countingProducer());
    const juce::Point<float> start (40.0f, 20.0f);

    press (*tile, start);
    // The first move is already 10 pixels from the press and starts the drag. The other three are
    // past the threshold as well, but must not call the producer again.
    for (const auto x : { 50.0f, 70.0f, 120.0f, 60.0f })
        moveTo (*tile, start, { x, 20.0f });
    release (*tile, start, { 60.0f, 20.0f });

    EXPECT_EQ (produced, 1);
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_TRUE (revealed.empty());

    // A new press arms the tile again, so the counts go from 1 to 2.
    dragBy (*tile, { 0.0f, 10.0f });
    EXPECT_EQ (produced, 2);
    EXPECT_EQ (dragged.size(), 2u);
}

TEST_F (DragTileTest, TwoDragsOfTheHitMakeTwoFilesAndKeepTheFirst)
{
    const auto tile = makeTile (exportProducer (processor, render::Export::Hit));

    dragBy (*tile, { 10.0f, 0.0f });
    ASSERT_EQ (dragged.size(), 1u);
    const auto first = dragged[0];
    EXPECT_EQ (first, exports().getChildFile ("Talven-Kick-Init-Kick-Hit-F1.wav"));
    // The bytes are kept as well as the name, because a second export that rewrote the first file
    // would leave its name and the file count looking right.
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));

    dragBy (*tile, { 10.0f, 0.0f });
    ASSERT_EQ (dragged.size(), 2u);
    // JUCE puts an underscore before the number when the name already ends in a digit: F1 becomes
    // F1_2, not F12.
    EXPECT_EQ (dragged[1], exports().getChildFile ("Talven-Kick-Init-Kick-Hit-F1_2.wav"));
    EXPECT_TRUE (dragged[1].existsAsFile());

    juce::MemoryBlock firstBytesAfter;
    ASSERT_TRUE (first.loadFileAsData (firstBytesAfter));
    EXPECT_EQ (firstBytesAfter, firstBytes);
    EXPECT_EQ (exports().getNumberOfChildFiles (juce::File::findFiles), 2);

    // Existing isn't enough: the second file must also open as a WAV.
    ASSERT_NE (test::readWav (dragged[1]), nullptr);
    EXPECT_EQ (messages[1], "Drop it on a track!   (Talven-Kick-Init-Kick-Hit-F1_2.wav)");
}

TEST_F (DragTileTest, AClickSavesTheFileReportsWhereAndRevealsIt)
{
    const auto tile = makeTile (exportProducer (processor, render::Export::Midi));

    click (*tile);

    // The producer decides the name and folder; the tile reports both and reveals the same file
    // without starting a drag.
    const auto file = exports().getChildFile ("Talven-Kick-Pattern.mid");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (messages, juce::StringArray { "Saved Talven-Kick-Pattern.mid in " + exports().getFullPathName() });
    EXPECT_EQ (revealed, std::vector<juce::File> { file });
    EXPECT_TRUE (dragged.empty());
}

#if JUCE_LINUX || JUCE_BSD
TEST_F (DragTileTest, ADraggedFileIsNamedByAnEscapedUriThatLeadsBackToIt)
{
    // These names hold the characters that go wrong in a URI: spaces, a literal percent sign, plus
    // and hash. The files aren't created, as only the path is turned into text.
    for (const auto* name : { "Talven Techno/Exports/Kick.wav", "100% Punch (dark).wav", "a+b #1/Loop.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = dir.getChildFile (name);
        const auto item = externalDragItem (file);

        EXPECT_TRUE (item.startsWith ("file:///"));
        EXPECT_FALSE (item.containsAnyOf (" #+"));
        // As a receiver reads a text/uri-list: every %XX decoded, nothing else touched.
        EXPECT_EQ (juce::URL::removeEscapeChars (item.fromFirstOccurrenceOf ("file://", false, false)),
                   file.getFullPathName());
    }
}
#endif

TEST_F (DragTileTest, AProducerThatMakesNoFileIsReportedAndNothingIsDraggedOrShown)
{
    // A folder exists on disk but is no file, so this case fails a tile that merely asks whether
    // the path exists.
    const auto folder = dir.getChildFile ("a folder");
    ASSERT_TRUE (folder.createDirectory());

    const struct { const char* what; juce::File result; } cases[] = {
        { "an empty file", juce::File() },
        { "a missing file", dir.getChildFile ("never-written.wav") },
        { "a folder", folder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        messages.clear();
        const auto tile = makeTile ([&c] { return c.result; });

        // The click and the 20-pixel drag both reach the producer, hence two identical messages
        // per case.
        click (*tile);
        dragBy (*tile, { 0.0f, 20.0f });

        EXPECT_EQ (messages, juce::StringArray ({ "Couldn't make the file.", "Couldn't make the file." }));
        EXPECT_TRUE (dragged.empty());
        EXPECT_TRUE (revealed.empty());
    }
}

TEST_F (DragTileTest, TheGripIsDrawnInTheAccentColour)
{
    const auto tile = makeTile (countingProducer());
    const auto image = tile->createComponentSnapshot (tile->getLocalBounds(), false);
    // With the height of 46 set by makeTile this is 42, and the rows sampled below are y = 13, 22
    // and 30: 0.3 * 42 = 12.6, cut to 12, plus 1.
    const auto innerHeight = (float) tile->getHeight() - 4.0f;

    for (const auto x : { 11, 17 })
        for (const auto row : { 0.3f, 0.5f, 0.7f })
            EXPECT_EQ (image.getPixelAt (x, (int) (row * innerHeight) + 1), juce::Colour (0xffff6a13)) << x << " " << row;
}

} // namespace
} // namespace tw
