#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tw
{

// The sample zone's file chooser. Where the desktop has a chooser of its own (zenity or
// kdialog), that one; otherwise JUCE's file browser, which on its own draws in JUCE's dark
// default look beside the light panel, drawn in the panel's look.
class SampleChooser
{
public:
    static constexpr const char* title = "Choose a sample to layer on the kick";
    static constexpr const char* patterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg";

    SampleChooser();
    ~SampleChooser();

    // Opens at `startFolder`, replacing a chooser still open; `chosen` later gets the file, or an
    // empty File when the user cancels. Nothing is called once this object is gone.
    using Chosen = std::function<void (const juce::File&)>;
    void open (const juce::File& startFolder, Chosen chosen);

    // JUCE's browser in a dialog, drawn in the panel's look: a window of its own, or inside
    // `parent` when one is given (as tests draw it).
    struct BrowserDialog
    {
        std::unique_ptr<juce::WildcardFileFilter> filter;
        std::unique_ptr<juce::FileBrowserComponent> browser;
        std::unique_ptr<juce::FileChooserDialogBox> dialog;
    };
    BrowserDialog makeBrowserDialog (const juce::File& startFolder, juce::Component* parent = nullptr);

    juce::LookAndFeel& look();

private:
    void openBrowser (const juce::File& startFolder, Chosen chosen);

    struct Look;
    std::unique_ptr<Look> browserLook;
    std::unique_ptr<juce::FileChooser> desktopChooser;
    BrowserDialog shown;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace tw
