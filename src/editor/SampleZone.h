#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tw
{
class ThudwellProcessor;

// Where the user layers an audio file on the kick: drop a file, or click to choose one; the
// "x" removes the layer. Every outcome is one message to onStatus.
class SampleZone : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit SampleZone (ThudwellProcessor& processor);
    ~SampleZone() override;

    std::function<void (const juce::String&)> onStatus;

    // Reads, checks and layers one file.
    void load (const juce::File& file);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    ThudwellProcessor& processor;
    bool dragOver = false;
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace tw
