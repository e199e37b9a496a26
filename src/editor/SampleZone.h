#pragma once

#include "editor/SampleChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tw
{
class ThudwellProcessor;

//==================================================================================================
// What the zone accepts, decided before anything is decoded.

// The largest file the zone layers: 40 MB.
inline constexpr juce::int64 maxSampleFileBytes = 41'943'040;

// True for the extensions the zone offers: wav, aif, aiff, flac, mp3, ogg, in any letter case.
bool isSampleFile (const juce::File& file);

// The first file of a drag that the zone can layer, or an empty File when none can be.
juce::File firstSampleFile (const juce::StringArray& paths);

// The message refusing a file of this many bytes, or an empty string when the size is fine.
juce::String sizeRefusal (juce::int64 sizeInBytes);

// A file's bytes for layering, or the message saying why they cannot be had.
struct SampleFileBytes
{
    juce::MemoryBlock bytes;
    juce::String error;   // empty on success
};

// Reads at most maxSampleFileBytes + 1 bytes through a stream, whatever size the file system
// claims, so a file that grows after its size was asked for, or a device that never ends, is
// refused as too big instead of being read without bound.
SampleFileBytes readSampleFile (const juce::File& file);

//==================================================================================================
// Where the user layers an audio file on the kick: drop a file, or click to choose one; the
// "x" removes the layer. Every outcome is one message to onStatus.
class SampleZone : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit SampleZone (ThudwellProcessor& processor);
    ~SampleZone() override;

    std::function<void (const juce::String&)> onStatus;

    // Asks the user for a file, starting in `startFolder`, and later hands the answer to `chosen`
    // (an empty File when the user cancels). The default opens the sample chooser asynchronously;
    // tests answer for the user. `chosen` may be called after the zone is gone: it then does nothing.
    using ChosenCallback = std::function<void (const juce::File&)>;
    std::function<void (const juce::File& startFolder, ChosenCallback chosen)> chooseFile;

    // Where the chooser opens: the folder of the sample chosen last (kept with the project), or
    // the user's music folder, or the home folder; never the working directory.
    juce::File chooserFolder() const;

    // Reads, checks and layers one file.
    void load (const juce::File& file);

    bool isDragOver() const noexcept { return dragOver; }

    // The top-right box that removes the layer, in local coordinates.
    juce::Rectangle<int> removeBox() const;

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void report (const juce::String& message);
    void removeLayer();

    juce::String layerName() const;

    ThudwellProcessor& processor;
    bool dragOver = false;
    std::unique_ptr<SampleChooser> chooser;
};

} // namespace tw
