/*
 * Asks the user for one file without blocking and hands the answer to a callback. open() first
 * closes a browser dialog still showing, then launches the platform's dialog where JUCE finds one,
 * or builds a browser dialog and runs it modally. The chooser owns whichever dialog it opens, so
 * it has to stay alive while the user picks. The browser's answer arrives later, so its callback
 * checks a shared flag and the current dialog before it uses the object.
 */
#include "editor/SampleChooser.h"

#include "shared/ui/OrangeChromeLook.h"
#include "shared/ui/Palette.h"

namespace tw
{

// The panel's look with the colours JUCE's file browser reads: dark text on white lists and
// boxes, orange selection, white text on the dark path box's key cap.
struct SampleChooser::Look : public mw::ui::OrangeChromeLook
{
    Look()
    {
        namespace C = mw::ui::C;
        using Browser = juce::FileBrowserComponent;
        using List = juce::DirectoryContentsDisplayComponent;
        const std::pair<int, juce::Colour> table[] = {
            { juce::FileChooserDialogBox::titleTextColourId, C::text },
            { Browser::currentPathBoxBackgroundColourId,     C::dark },
            { Browser::currentPathBoxTextColourId,           juce::Colours::white },
            { Browser::currentPathBoxArrowColourId,          C::orange },
            { Browser::filenameBoxBackgroundColourId,        juce::Colours::white },
            { Browser::filenameBoxTextColourId,              C::text },
            { List::highlightColourId,                       C::orange },
            { List::textColourId,                            C::text },
            { List::highlightedTextColourId,                 juce::Colours::black },
            { juce::TextEditor::highlightColourId,           C::orange.withAlpha (0.35f) },
            { juce::TextEditor::focusedOutlineColourId,      C::orange },
            { juce::ListBox::outlineColourId,                C::chromeLo },
        };

        for (const auto& [id, colour] : table)
            setColour (id, colour);
    }
};

SampleChooser::SampleChooser() = default;

// The flag is cleared first: a modal callback still pending holds its own reference to it, so it
// can read false after this object is gone.
SampleChooser::~SampleChooser()
{
    *alive = false;
    // The dialog goes before the look it is drawn with.
    shown = {};
    desktopChooser.reset();
}

// Built on first use and kept, since the browser and the dialog are given its address and do not
// own it.
juce::LookAndFeel& SampleChooser::look()
{
    if (browserLook == nullptr)
        browserLook = std::make_unique<Look>();
    return *browserLook;
}

SampleChooser::BrowserDialog SampleChooser::makeBrowserDialog (const juce::File& startFolder, juce::Component* parent)
{
    // The browser keeps a pointer to the filter and the dialog a reference to the browser, so the
    // three are handed over together.
    BrowserDialog d;
    d.filter = std::make_unique<juce::WildcardFileFilter> (patterns, juce::String(), juce::String());
    d.browser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::openMode
                                                                  | juce::FileBrowserComponent::canSelectFiles,
                                                              startFolder, d.filter.get(), nullptr);
    d.browser->setLookAndFeel (&look());
    d.dialog = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), *d.browser, false,
                                                             mw::ui::C::panel, parent);
    d.dialog->setLookAndFeel (&look());
    return d;
}

void SampleChooser::open (const juce::File& startFolder, Chosen chosen)
{
    shown = {};

    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        // launchAsync returns at once, so a member has to keep the chooser alive until the answer.
        desktopChooser = std::make_unique<juce::FileChooser> (title, startFolder, patterns);
        // On cancel getResult() is an empty File, which goes to chosen as it is.
        desktopChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                     [chosen = std::move (chosen)] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
        return;
    }

    openBrowser (startFolder, std::move (chosen));
}

void SampleChooser::openBrowser (const juce::File& startFolder, Chosen chosen)
{
    shown = makeBrowserDialog (startFolder);
    auto* dialog = shown.dialog.get();
    auto* browser = shown.browser.get();
    dialog->centreWithDefaultSize (nullptr);

    // The answer comes from the modal loop; the dialog may have been replaced or closed with its
    // owner by then, and the chooser may be gone.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [this, alive = alive, dialog, browser, chosen = std::move (chosen)] (int result)
                                       {
                                           // The flag is tested first because shown belongs to
                                           // this object; dialog is compared, not dereferenced,
                                           // since it may be deleted.
                                           if (! *alive || shown.dialog.get() != dialog)
                                               return;
                                           const auto file = result != 0 && browser->getNumSelectedFiles() > 0
                                                               ? browser->getSelectedFile (0) : juce::File();
                                           // Emptying shown before the call lets chosen open
                                           // another chooser at once; the answered dialog lives on
                                           // in this local until chosen returns.
                                           const auto finished = std::move (shown);   // closed once answered
                                           chosen (file);
                                       }),
                             false);
}

} // namespace tw
