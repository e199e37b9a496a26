// The sample drop zone: which drags it takes, how it reads and limits files, the messages it
// reports, the remove box, the chooser's answers and the drag-over highlight.

#include "editor/SampleZone.h"
#include "plugin/PluginProcessor.h"
#include "shared/ui/OrangeChromeLook.h"
#include "shared/ui/Palette.h"
#include "support/AudioFileBytes.h"
#include "support/PixelProbe.h"
#include "support/PointerEvents.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tw
{
namespace
{

// Drives a real SampleZone on a real processor through the calls a host window would make: drags,
// drops, mouse releases and chooser answers. The zone's two callbacks are replaced, so status
// messages collect in a list and chooser requests wait until a test answers them. Results are then
// read from three places: the messages, the layer the engine holds, and the name and bytes the
// processor keeps for the project. Later tests read pixels from snapshots for the highlight, the
// remove cross and the file browser's colours. The last one runs saves on a second thread while
// layers come and go.
const juce::String tooBig = "That file is too big for a kick layer (over 40 MB).";
const juce::String unreadable = "That file isn't an audio file Talven Kick Rumble can read (try WAV, AIFF, FLAC or MP3).";

// Takes the full file name with its extension, while the layer itself is named without it:
// "kick.wav" in the message, "kick" from layerName().
juce::String layeredMessage (const juce::String& fileName)
{
    return "Layered " + fileName + ". Use LEVEL, PITCH, START and DECAY to fit it.";
}

// A 16-bit mono 48 kHz WAV of silence that is exactly `totalBytes` long: its data chunk fills
// the file after the 44-byte header.
void writeSilentWavOfSize (const juce::File& file, juce::int64 totalBytes)
{
    // A FileOutputStream on an existing file starts at its end, so an old file would push the
    // header away from the start.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.write ("RIFF", 4);
    // JUCE's writeInt and writeShort write little-endian, as RIFF needs. The RIFF size leaves out
    // its own 8-byte header and the data size the whole 44 bytes: for 41,943,040 bytes they are
    // 41,943,032 and 41,942,996. The casts hold as long as the total stays below 2 GB.
    out.writeInt ((int) (totalBytes - 8));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);       // PCM
    out.writeShort (1);       // one channel
    out.writeInt (48000);
    out.writeInt (96000);     // bytes per second
    out.writeShort (2);       // block align
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) (totalBytes - 44));
    // Extending the file past its header leaves zeros there (and needs no 40 MB of writing).
    ASSERT_TRUE (out.setPosition (totalBytes));
    // Moving the position alone doesn't change the file's length; truncate() sets the end of the
    // file to the current position, here beyond the 44 bytes written.
    ASSERT_TRUE (out.truncate().wasOk());
}

// Each test gets a fresh processor and zone, with the folder `dir` from the base class for its
// files. No chooser ever opens: a click that asks for one only adds to startFolders and
// pendingChoices.
class SampleZoneTest : public test::TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        zone = std::make_unique<SampleZone> (processor);
        // The click and pixel tests count on this size: at 220 by 60 the remove box covers x 198
        // to 219 and y 0 to 21.
        zone->setSize (220, 60);
        zone->onStatus = [this] (const juce::String& m) { messages.add (m); };
        zone->chooseFile = [this] (const juce::File& startFolder, SampleZone::ChosenCallback chosen)
        {
            startFolders.push_back (startFolder);
            // The callback is kept rather than called, so a test can answer late, more than once,
            // or after the zone is gone.
            pendingChoices.push_back (std::move (chosen));
        };
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto f = dir.getChildFile (name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
        // functions. An existing file of that name is replaced.
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    juce::File writeKick (const juce::String& name, test::AudioFileKind kind = test::AudioFileKind::wav)
    {
        // A tenth of a second of a 60 Hz sine: 4800 frames at 48 kHz, mono, 16-bit.
        return writeBytes (name, test::encodeAudio (kind, test::makeSine (1, 4800, 48000.0, 60.0, 0.8f), 48000.0, 16));
    }

    juce::String layerName() const
    {
        const auto layer = processor.engine.getSample();
        return layer != nullptr ? layer->name : "<none>";
    }

    juce::String lastMessage() const { return messages.isEmpty() ? juce::String() : messages[messages.size() - 1]; }

    // Sends only the release, in the zone's own coordinates, since that is where the zone decides
    // what a click does. Points outside its bounds stand for a press that was let go elsewhere.
    void clickAt (float x, float y) { zone->mouseUp (test::clickAt (*zone, { x, y })); }

    // Declared before the zone, which is built on it: members are destroyed in reverse order, so
    // the zone goes first.
    ThudwellProcessor processor;
    std::unique_ptr<SampleZone> zone;
    juce::StringArray messages;
    std::vector<SampleZone::ChosenCallback> pendingChoices;
    std::vector<juce::File> startFolders;
};

//==================================================================================================
TEST_F (SampleZoneTest, DragsAreAcceptedByExtensionIgnoringCaseAndOnlyAcceptedOnesLightTheZone)
{
    // Only the last extension counts, so "kick.wav.txt" is refused, and a file merely called "wav"
    // has none.
    const struct { const char* name; bool accepted; } cases[] = {
        { "kick.wav", true }, { "kick.WAV", true }, { "Snare.AiF", true }, { "hit.aiff", true },
        { "hit.flac", true }, { "hit.Mp3", true }, { "hit.OGG", true },
        { "notes.txt", false }, { "kick.wav.txt", false }, { "wav", false }, { "kick.bwf", false }, { "kick", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::StringArray drag { dir.getChildFile (c.name).getFullPathName() };
        EXPECT_EQ (zone->isInterestedInFileDrag (drag), c.accepted);
        EXPECT_EQ (isSampleFile (dir.getChildFile (c.name)), c.accepted);

        // The enter call is made for refused files too, so the zone has to check the drag itself
        // before it lights up.
        zone->fileDragEnter (drag, 10, 10);
        EXPECT_EQ (zone->isDragOver(), c.accepted);
        zone->fileDragExit (drag);
        EXPECT_FALSE (zone->isDragOver());
    }

    const juce::StringArray textOnly { dir.getChildFile ("a.txt").getFullPathName(), dir.getChildFile ("b.md").getFullPathName() };
    EXPECT_FALSE (zone->isInterestedInFileDrag (textOnly));
    zone->fileDragEnter (textOnly, 10, 10);
    EXPECT_FALSE (zone->isDragOver());
}

TEST_F (SampleZoneTest, ADropLoadsItsFirstLayerableFileEvenWhenOthersComeFirst)
{
    const auto notes = writeText ("notes.txt", "not audio");
    const auto kick = writeKick ("kick.wav");
    const auto snare = writeKick ("snare.wav");
    // The text file comes first and a second kick last: taking the first entry blindly would fail,
    // and loading every audio file would leave "snare" as the layer and a second message.
    const juce::StringArray drop { notes.getFullPathName(), kick.getFullPathName(), snare.getFullPathName() };

    ASSERT_TRUE (zone->isInterestedInFileDrag (drop));
    zone->fileDragEnter (drop, 5, 5);
    ASSERT_TRUE (zone->isDragOver());
    zone->filesDropped (drop, 5, 5);

    // The highlight has to end with the drop itself, as no fileDragExit follows here.
    EXPECT_FALSE (zone->isDragOver());
    EXPECT_EQ (messages, juce::StringArray { layeredMessage ("kick.wav") });
    EXPECT_EQ (layerName(), "kick");
}

TEST_F (SampleZoneTest, ADroppedFileIsLayeredUnderItsNameAndItsBytesKeptForTheProject)
{
    const auto file = writeKick ("Deep Kick.aiff", test::AudioFileKind::aiff);
    juce::MemoryBlock fileBytes;
    ASSERT_TRUE (file.loadFileAsData (fileBytes));

    zone->filesDropped ({ file.getFullPathName() }, 5, 5);

    EXPECT_EQ (lastMessage(), "Layered Deep Kick.aiff. Use LEVEL, PITCH, START and DECAY to fit it.");
    EXPECT_EQ (layerName(), "Deep Kick");
    EXPECT_EQ (processor.getSampleFile().name, "Deep Kick");
    // What is kept is the file as it was on disk, still encoded as AIFF, and not the decoded
    // samples.
    EXPECT_EQ (processor.getSampleFile().bytes, fileBytes);
}

TEST_F (SampleZoneTest, FailuresReportTheirMessageAndKeepTheCurrentLayer)
{
    zone->load (writeKick ("first.wav"));
    ASSERT_EQ (layerName(), "first");
    // A copy, so later changes in the processor can't alter what the cases compare with.
    const auto keptBytes = processor.getSampleFile().bytes;

    const auto textAsWav = writeText ("fake.wav", "RIFF? no, just words");
    // A well-formed WAV with 15 frames of sound: it decodes, but is too short to count as a
    // sample.
    const auto empty = writeBytes ("short.wav", test::wavOf (test::makeSine (1, 15, 48000.0, 60.0, 0.5f), 48000.0));
    const auto folder = dir.getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    // The four messages all differ, so one left over from the case before can't pass for the right
    // one. The last two paths end in .wav but name no readable file: one is missing, the other is
    // a folder.
    const struct { juce::File file; juce::String message; } cases[] = {
        { textAsWav, unreadable },
        { empty, "That sample is empty." },
        { dir.getChildFile ("ghost.wav"), "Couldn't read ghost.wav" },
        { folder, "Couldn't read folder.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        zone->load (c.file);
        EXPECT_EQ (lastMessage(), c.message);
        EXPECT_EQ (layerName(), "first");
        EXPECT_EQ (processor.getSampleFile().name, "first");
        EXPECT_EQ (processor.getSampleFile().bytes, keptBytes);
    }
}

TEST_F (SampleZoneTest, FilesUpToFortyMegabytesAreReadAndOneByteMoreIsRefused)
{
    // The limit itself is still allowed, and 0 bytes is no matter of size: 40 * 1024 * 1024 =
    // 41,943,040 passes, 41,943,041 is refused.
    EXPECT_EQ (sizeRefusal (0), "");
    EXPECT_EQ (sizeRefusal (maxSampleFileBytes), "");
    EXPECT_EQ (sizeRefusal (maxSampleFileBytes + 1), tooBig);

    const auto file = dir.getChildFile ("long.wav");
    writeSilentWavOfSize (file, maxSampleFileBytes);
    // A failed ASSERT inside the helper leaves only the helper, so the size is checked again here
    // before anything relies on it.
    ASSERT_EQ (file.getSize(), 41'943'040);

    const auto read = readSampleFile (file);
    EXPECT_EQ (read.error, "");
    EXPECT_EQ ((juce::int64) read.bytes.getSize(), maxSampleFileBytes);

    zone->load (file);
    EXPECT_EQ (lastMessage(), layeredMessage ("long.wav"));
    EXPECT_EQ (layerName(), "long");

    // The temporary stream is destroyed at the end of this expression, which flushes and closes it
    // before the size is read.
    ASSERT_TRUE (juce::FileOutputStream (file).writeByte (0));   // appends
    ASSERT_EQ (file.getSize(), maxSampleFileBytes + 1);

    EXPECT_EQ (readSampleFile (file).error, tooBig);
    // Another layer is loaded first, because "long" was already the layer and its name couldn't
    // show whether the refused file had replaced it.
    zone->load (writeKick ("other.wav"));
    zone->load (file);
    EXPECT_EQ (lastMessage(), tooBig);
    EXPECT_EQ (layerName(), "other");
}

// A device says it has no size at all and never ends; it is refused without being read.
TEST_F (SampleZoneTest, ADeviceIsRefusedWithoutBeingRead)
{
    const juce::File endless ("/dev/zero");

    // Systems without this device, such as Windows, skip the test.
    if (! endless.exists())
        GTEST_SKIP() << "no /dev/zero here";

    EXPECT_EQ (readSampleFile (endless).error, "Couldn't read zero");

    zone->load (endless);
    EXPECT_EQ (lastMessage(), "Couldn't read zero");
    EXPECT_EQ (layerName(), "<none>");
}

//==================================================================================================
TEST_F (SampleZoneTest, TheTopRightBoxRemovesALayerAndEveryOtherClickOpensTheChooser)
{
    enum Outcome { removes, opensChooser, nothing };
    const auto w = (float) zone->getWidth();
    const auto h = (float) zone->getHeight();
    // The points sit on both sides of the box's edges: x = 198 removes and 197 doesn't, y = 21
    // removes and 22 doesn't. Without a layer the box is no special place, and a click there opens
    // the chooser.
    const struct { const char* where; bool withLayer; float x, y; Outcome outcome; } cases[] = {
        { "box, top-right corner", true, w - 1.0f, 0.0f, removes },
        { "box, its bottom-left pixel", true, w - 22.0f, 21.0f, removes },
        { "left of the box", true, w - 23.0f, 5.0f, opensChooser },
        { "below the box", true, w - 5.0f, 22.0f, opensChooser },
        { "the middle", true, w / 2.0f, 30.0f, opensChooser },
        { "box without a layer", false, w - 5.0f, 5.0f, opensChooser },
        // A press on the zone let go elsewhere is no click on it.
        { "released right of the box", true, w + 3.0f, 5.0f, nothing },
        { "released below the zone", false, w / 2.0f, h + 1.0f, nothing },
        { "released above the zone", true, w / 2.0f, -1.0f, nothing },
    };

    const auto kick = writeKick ("kick.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // Clears the layer of the case before, so that withLayer alone decides whether there is
        // one.
        processor.removeSampleLayer();

        if (c.withLayer)
            zone->load (kick);

        // Loading the kick has just reported its own message; only what the click causes may be
        // counted.
        messages.clear();
        pendingChoices.clear();
        clickAt (c.x, c.y);

        if (c.outcome == removes)
        {
            EXPECT_EQ (messages, juce::StringArray { "Sample layer removed." });
            EXPECT_EQ (layerName(), "<none>");
            // The stored bytes must go with the layer, or the project would go on carrying the
            // removed file.
            EXPECT_TRUE (processor.getSampleFile().bytes.isEmpty());
            EXPECT_TRUE (pendingChoices.empty());
        }
        else
        {
            EXPECT_TRUE (messages.isEmpty());
            EXPECT_EQ (layerName(), c.withLayer ? "kick" : "<none>");
            EXPECT_EQ (pendingChoices.size(), c.outcome == opensChooser ? 1u : 0u);
        }
    }
}

TEST_F (SampleZoneTest, TheChoosersAnswerLoadsOnlyAnExistingFileWhileTheZoneLives)
{
    const auto kick = writeKick ("kick.wav");

    clickAt (10, 10);
    // A second click while the first request is unanswered makes a request of its own, and each
    // callback works independently.
    clickAt (10, 10);
    ASSERT_EQ (pendingChoices.size(), 2u);

    pendingChoices[0] (juce::File());   // cancelled
    pendingChoices[0] (dir);            // a folder
    // A missing file is dropped silently here, whereas load() on a missing path reports "Couldn't
    // read ...".
    pendingChoices[0] (dir.getChildFile ("gone.wav"));
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (layerName(), "<none>");

    pendingChoices[1] (kick);
    EXPECT_EQ (messages, juce::StringArray { layeredMessage ("kick.wav") });
    EXPECT_EQ (layerName(), "kick");

    processor.removeSampleLayer();
    clickAt (10, 10);
    // The callback outlives the zone and must notice that, since using the destroyed zone would be
    // undefined behaviour. The processor still lives, so layerName() can show that nothing was
    // loaded.
    zone.reset();
    pendingChoices.back() (kick);
    EXPECT_EQ (layerName(), "<none>");
}

// The chooser opens where the last sample was chosen, and the project keeps that folder.
TEST_F (SampleZoneTest, TheChooserOpensInTheFolderOfTheLastChosenSample)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // The expected fallback depends on the machine: the music folder where there is one, otherwise
    // the home folder.
    const auto firstTime = music.isDirectory() ? music : home;

    clickAt (10, 10);
    EXPECT_EQ (startFolders.back(), firstTime) << "nothing chosen yet";

    ASSERT_TRUE (dir.getChildFile ("Drums/Kicks").createDirectory());
    const auto kick = writeKick ("Drums/Kicks/kick.wav");
    pendingChoices.back() (juce::File());   // cancelled: still nothing to remember
    clickAt (10, 10);
    EXPECT_EQ (startFolders.back(), firstTime);

    pendingChoices.back() (kick);
    clickAt (30, 30);
    EXPECT_EQ (startFolders.back(), kick.getParentDirectory());

    // Saved with the project, and so with the standalone app's settings.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ThudwellProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    // A new zone on a new processor can know the folder only from the saved state, so this shows
    // that the processor holds it and not the zone.
    SampleZone again (reopened);
    EXPECT_EQ (again.chooserFolder(), kick.getParentDirectory());

    // A folder that is gone by now, or a saved value that names no absolute folder, is no start.
    dir.getChildFile ("Drums").deleteRecursively();
    // The same zone gives a different answer once the folder is deleted, so its existence is
    // checked at each call and not just when the state is loaded.
    EXPECT_EQ (again.chooserFolder(), firstTime);
    // The state is XML in JUCE's binary wrapping, so it can be unpacked, given a relative path and
    // packed again like a real project.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("sampleFolder", "Drums/Kicks");
    juce::MemoryBlock relative;
    juce::AudioProcessor::copyXmlToBinary (*xml, relative);
    reopened.setStateInformation (relative.getData(), (int) relative.getSize());
    EXPECT_EQ (reopened.getSampleFolder(), juce::File());
}

// JUCE's own file browser, where the desktop has no chooser, is drawn in the panel's light look:
// white lists and boxes with dark text, the panel's grey behind them.
TEST (SampleChooserLook, TheBrowserIsDrawnInThePanelsLook)
{
    SampleChooser chooser;
    juce::Component parent;
    parent.setSize (700, 560);
    auto d = chooser.makeBrowserDialog (juce::File::getSpecialLocation (juce::File::tempDirectory), &parent);
    d.dialog->setBounds (parent.getLocalBounds());
    ASSERT_NE (dynamic_cast<mw::ui::OrangeChromeLook*> (&d.dialog->getLookAndFeel()), nullptr);

    // At scale 1 one image pixel is one component pixel, so component coordinates can index the
    // image directly.
    const auto image = d.dialog->createComponentSnapshot (d.dialog->getLocalBounds(), true, 1.0f);
    // Turns a point inside a nested component into the dialog's coordinates, which are those of
    // the snapshot.
    auto at = [&] (juce::Component& c, int x, int y)
    {
        const auto p = d.dialog->getLocalPoint (&c, juce::Point<int> (x, y));
        return image.getPixelAt (p.x, p.y);
    };

    // DirectoryContentsDisplayComponent is not itself a Component; the list class derives from
    // both, hence the cast across.
    auto* list = dynamic_cast<juce::Component*> (d.browser->getDisplayComponent());
    ASSERT_NE (list, nullptr);
    EXPECT_TRUE (test::closeTo (at (*list, list->getWidth() / 2, list->getHeight() - 4), juce::Colours::white, 8))
        << "file list " << at (*list, list->getWidth() / 2, list->getHeight() - 4).toString();
    EXPECT_TRUE (test::closeTo (image.getPixelAt (3, d.dialog->getHeight() / 2), mw::ui::C::panel, 8))
        << "dialog " << image.getPixelAt (3, d.dialog->getHeight() / 2).toString();

    // Text colours are looked up by id, as smoothed glyph edges give no dependable pixel to read.
    // The casts give the two separate enums one type for the list.
    for (int id : { (int) juce::DirectoryContentsDisplayComponent::textColourId, (int) juce::FileBrowserComponent::filenameBoxTextColourId })
        EXPECT_EQ (d.dialog->getLookAndFeel().findColour (id), mw::ui::C::text) << id;
    EXPECT_EQ (d.dialog->getLookAndFeel().findColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId),
               juce::Colours::white);
}

// The snapshot holds premultiplied pixels, so a faint fill comes back a few steps off its colour.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Alpha is stored as it is and must match exactly; only the colour channels lose precision
    // when multiplied by it.
    EXPECT_EQ (actual.getAlpha(), expected.getAlpha());
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
}

TEST_F (SampleZoneTest, TheZoneIsFilledOrangeOnlyWhileAnAcceptedDragIsOverIt)
{
    const auto fillAtLeftEdge = [this]
    {
        return zone->createComponentSnapshot (zone->getLocalBounds(), false).getPixelAt (4, zone->getHeight() / 2);
    };

    const auto idle = juce::Colours::white.withAlpha ((juce::uint8) 0x99);
    // The fainter the fill, the coarser the colours read back: one stored step is 255 / 31, about
    // 8, at alpha 0x1F, but 255 / 153, under 2, at 0x99. That is why lit is compared with a
    // tolerance of 10 and idle with 3. The uint8 casts pick withAlpha's byte version over the
    // float one.
    const auto lit = juce::Colour (0xffff6a13).withAlpha ((juce::uint8) 0x1F);

    expectColourNear (fillAtLeftEdge(), idle, 3);

    zone->fileDragEnter ({ dir.getChildFile ("notes.txt").getFullPathName() }, 5, 5);
    expectColourNear (fillAtLeftEdge(), idle, 3);

    zone->fileDragEnter ({ dir.getChildFile ("kick.wav").getFullPathName() }, 5, 5);
    expectColourNear (fillAtLeftEdge(), lit, 10);

    // The file doesn't exist, so the load fails, yet the highlight must still go out.
    zone->filesDropped ({ dir.getChildFile ("missing.wav").getFullPathName() }, 5, 5);
    expectColourNear (fillAtLeftEdge(), idle, 3);
}

// The remove box shows its "x" (dark orange, unlike the brighter dashed outline) only while
// there is a layer to remove.
TEST_F (SampleZoneTest, TheRemoveCrossIsDrawnOnlyWithALayer)
{
    const auto crossPixelsInBox = [this]
    {
        const auto image = zone->createComponentSnapshot (zone->getLocalBounds(), false);
        // Cutting 5 pixels off each side keeps the dashed outline out of the count.
        const auto box = zone->removeBox().reduced (5);
        int count = 0;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0xC0 && c.getRed() < 0xD8 && c.getRed() > 2 * c.getBlue())
                    ++count;

        return count;
    };

    EXPECT_EQ (crossPixelsInBox(), 0);
    zone->load (writeKick ("kick.wav"));
    EXPECT_GT (crossPixelsInBox(), 0);
    clickAt ((float) zone->getWidth() - 5.0f, 5.0f);
    EXPECT_EQ (crossPixelsInBox(), 0);
}

//==================================================================================================
// Hosts save projects from threads of their own: a save taken while the zone loads or removes a
// layer must hold the name and the file bytes of one and the same layer.
class SampleZoneThreads : public SampleZoneTest
{
};

TEST_F (SampleZoneThreads, ASaveDuringLoadsAndRemovalsPairsEachNameWithItsOwnFile)
{
    const juce::File files[] = { writeKick ("short.wav"),
                                 writeBytes ("long.wav", test::wavOf (test::makeSine (2, 12000, 44100.0, 90.0, 0.5f), 44100.0)) };
    // The project stores the file as base64 text in "sampleData", so the expected values are
    // encoded the same way and compared as strings.
    juce::StringArray encoded;
    for (const auto& f : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        encoded.add (bytes.toBase64Encoding());
    }

    std::atomic<bool> running { true };
    std::atomic<int> saves { 0 }, mismatches { 0 };

    // From here until join() no ASSERT may be used in this test: returning early would destroy a
    // running thread, which ends the whole program.
    std::thread host ([&]
    {
        // At least five saves are made even if the loads finish before this thread gets going, so
        // the check can't pass without having saved anything.
        while (running.load() || saves.load() < 5)
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            const auto name = xml != nullptr ? xml->getStringAttribute ("sampleName") : "<unreadable>";
            const auto data = xml != nullptr ? xml->getStringAttribute ("sampleData") : juce::String();
            // With no layer the name is empty and the data must be too; a name without its data,
            // or data without its name, counts as a mismatch.
            const auto expected = name == "short" ? encoded[0] : name == "long" ? encoded[1] : juce::String();

            if (name == "<unreadable>" || data != expected)
                ++mismatches;

            ++saves;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        zone->load (files[round % 2]);
        // Removes the layer just loaded in rounds 2, 5, 8 up to 38, which is 13 times, hitting
        // both files in turn as even and odd rounds alternate.
        if (round % 3 == 2)
            clickAt ((float) zone->getWidth() - 2.0f, 2.0f);
    }

    // Must come before join(), which would otherwise wait for ever on the loop above.
    running = false;
    host.join();

    EXPECT_EQ (mismatches.load(), 0) << "of " << saves.load() << " saves";
    // One message for each of the 40 loads and 13 removals. Only this thread calls the zone, so
    // the plain list needs no lock.
    EXPECT_EQ (messages.size(), 40 + 13);
}

} // namespace
} // namespace tw
