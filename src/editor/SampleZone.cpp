/*
 * Takes an audio file by drop or click and passes its bytes to the processor as a layer. Both
 * routes end in load(), which reads the file within the size limit, offers it to the processor and
 * reports the outcome as one message. The zone keeps no copy of the layer's state: painting and
 * clicking ask the engine for its name each time. A click's answer may come much later, so it
 * returns through a pointer that turns null when the zone is deleted.
 */
#include "editor/SampleZone.h"

#include "plugin/PluginProcessor.h"
#include "shared/UntrustedFile.h"
#include "shared/ui/Font.h"
#include "shared/ui/Palette.h"

#include <algorithm>

namespace tw
{
namespace
{
// The drop route tests this list, while the chooser filters by SampleChooser::patterns, which
// names the same six extensions. A new format has to go into both.
const char* const sampleExtensions = "wav;aif;aiff;flac;mp3;ogg";
// The 40 MB is written out here and has to follow maxSampleFileBytes (40 * 1024 * 1024 =
// 41,943,040).
const char* const tooBigMessage = "That file is too big for a kick layer (over 40 MB).";

juce::String couldNotRead (const juce::File& file)
{
    return "Couldn't read " + file.getFileName();
}

} // namespace

//==================================================================================================
bool isSampleFile (const juce::File& file)
{
    // Tests the name alone and does not touch the disk; whether the file can be read shows in
    // readSampleFile.
    return file.hasFileExtension (sampleExtensions);
}

// Given /a/notes.txt, /a/kick.WAV and /a/snare.aif, this returns kick.WAV: the order of the drag
// decides, and later files are ignored.
juce::File firstSampleFile (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        // Hosts hand over absolute paths; anything else cannot name a file to read.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (isSampleFile (file))
            return file;
    }

    return {};
}

juce::String sizeRefusal (juce::int64 sizeInBytes)
{
    // The limit itself passes: 41,943,040 bytes give an empty string, one byte more gives the
    // message.
    return sizeInBytes > maxSampleFileBytes ? juce::String (tooBigMessage) : juce::String();
}

SampleFileBytes readSampleFile (const juce::File& file)
{
    // Only a regular file, and never more than the limit: a named pipe or a device (or a link
    // to one) would otherwise block or fill the message thread.
    auto contents = mw::files::readRegularFile (file, maxSampleFileBytes);
    SampleFileBytes result;

    // An empty error is how load() recognises success, so each failing outcome has to set one.
    if (contents.outcome == mw::files::ReadOutcome::read)
        result.bytes = std::move (contents.bytes);
    else if (contents.outcome == mw::files::ReadOutcome::tooLarge)
        result.error = tooBigMessage;
    else
        result.error = couldNotRead (file);

    return result;
}

//==================================================================================================
SampleZone::SampleZone (ThudwellProcessor& p) : processor (p)
{
    chooseFile = [this] (const juce::File& startFolder, ChosenCallback chosen)
    {
        // Made at the first click and kept as a member, because the dialog outlives this call.
        if (chooser == nullptr)
            chooser = std::make_unique<SampleChooser>();
        chooser->open (startFolder, std::move (chosen));
    };
}

SampleZone::~SampleZone() = default;

void SampleZone::load (const juce::File& file)
{
    auto read = readSampleFile (file);
    auto message = read.error;

    if (message.isEmpty())
    {
        // For "Sub Boom.wav" the processor gets the name "Sub Boom", while the status message
        // shows the full file name.
        const auto name = file.getFileNameWithoutExtension();
        juce::String error;

        // The bytes are moved out here, so read.bytes must not be used afterwards.
        if (processor.layerSampleFile (std::move (read.bytes), name, error))
        {
            message = "Layered " + file.getFileName() + ". Use LEVEL, PITCH, START and DECAY to fit it.";
        }
        else
        {
            message = error;
        }
    }

    report (message);
    repaint();
}

void SampleZone::report (const juce::String& message)
{
    // Calling an empty std::function throws, so a zone without a listener stays silent.
    if (onStatus)
        onStatus (message);
}

// An empty result stands for no layer: paint then shows the drop prompt and mouseUp ignores the
// remove box.
juce::String SampleZone::layerName() const
{
    const auto layer = processor.engine.getSample();
    return layer != nullptr ? layer->name : juce::String();
}

// Shared by paint and mouseUp, so the drawn "x" and the clickable area agree. A zone 120 wide
// gives x = 98 and side 22; one 15 wide gives x = 0 and side 15.
juce::Rectangle<int> SampleZone::removeBox() const
{
    const auto w = getWidth();
    const auto side = std::min (w, 22);
    return { w - side, 0, side, std::min (getHeight(), 22) };
}

//==================================================================================================
void SampleZone::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the pressed component wherever it happens; let go outside the
    // zone, the press was not a click on it.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    // Without a layer the corner is ordinary ground, and a click there opens the chooser.
    if (layerName().isNotEmpty() && removeBox().contains (e.getPosition()))
    {
        removeLayer();
        return;
    }

    // The answer may come after the zone has been closed with its window.
    juce::Component::SafePointer<SampleZone> self (this);

    chooseFile (chooserFolder(), [self] (const juce::File& file)
    {
        // A cancelled choice is an empty File and fails existsAsFile(), so it changes nothing and
        // sends no message.
        if (self != nullptr && file.existsAsFile())
        {
            // Remembered before loading, so the next chooser starts here even if this file is
            // refused. Dropped files do not change the folder.
            self->processor.setSampleFolder (file.getParentDirectory());
            self->load (file);
        }
    });
}

void SampleZone::removeLayer()
{
    processor.removeSampleLayer();
    report ("Sample layer removed.");
    repaint();
}

juce::File SampleZone::chooserFolder() const
{
    // A remembered folder that has since been deleted fails isDirectory(), and the music folder is
    // tried next.
    for (const auto& folder : { processor.getSampleFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory) })
        if (folder != juce::File() && folder.isDirectory())
            return folder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

//==================================================================================================
bool SampleZone::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The same search as in filesDropped, so an accepted drag has a file to load.
    return firstSampleFile (files) != juce::File();
}

void SampleZone::fileDragEnter (const juce::StringArray& files, int, int)
{
    // JUCE asks isInterestedInFileDrag first; the check here keeps a refused drag unlit
    // whoever calls.
    dragOver = isInterestedInFileDrag (files);
    repaint();
}

void SampleZone::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void SampleZone::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    repaint();

    // The drop was accepted because one of its files can be layered: that is the one to load,
    // even when other files come before it.
    if (const auto file = firstSampleFile (files); file != juce::File())
        load (file);
}

//==================================================================================================
void SampleZone::paint (juce::Graphics& g)
{
    namespace C = mw::ui::C;
    // The inset of 1 leaves room for the outer half (0.65) of the 1.3 wide outline, which would
    // otherwise be clipped.
    const auto r = getLocalBounds().toFloat().reduced (1.0f);

    g.setColour (dragOver ? C::orange.withAlpha ((juce::uint8) 0x1F) : juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (r, 6.0f);

    juce::Path outline;
    outline.addRoundedRectangle (r, 6.0f);
    juce::Path dashed;
    const float dashes[] = { 5.0f, 4.0f };
    // createDashedStroke yields the outlines of the dashes as shapes, which is why they are filled
    // and not stroked below.
    juce::PathStrokeType (1.3f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (C::orange.withAlpha (dragOver ? 1.0f : 0.7f));
    g.fillPath (dashed);

    g.setColour (C::text);
    g.setFont (mw::ui::font (12.0f, true));

    if (const auto name = layerName(); name.isNotEmpty())
    {
        // Keeps the name clear of the "x": in a zone 200 wide it runs from 25 to 175, and the
        // remove box starts at 178. The max calls stop a tiny zone from giving negative sizes.
        const juce::Rectangle<int> nameArea (25, 5, std::max (0, (int) r.getWidth() - 48), std::max (0, (int) r.getHeight() - 8));
        g.drawFittedText (name, nameArea, juce::Justification::centred, 2);
        g.setColour (C::orangeLo);
        g.drawText ("x", removeBox(), juce::Justification::centred, false);
    }
    else
    {
        g.drawFittedText ("DROP A SAMPLE\nto layer it on the kick", r.toNearestInt(), juce::Justification::centred, 2);
    }
}

} // namespace tw
