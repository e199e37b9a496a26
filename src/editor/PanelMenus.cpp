// The panel's menus and its save dialog: the preset menu built from the sound design's plain
// menu, the pattern menu, and the desktop side of both (real pop-up menus and the alert window),
// which tests replace through the panel's seams. Every answer may arrive after the panel is gone.

#include "editor/MainPanel.h"

#include "model/Pattern.h"
#include "plugin/PluginProcessor.h"

namespace tw
{
namespace
{

// Calls itself for nested menus, filling each submenu before it is added to its parent. Separators
// are tested first, so the other fields of a separator item are ignored.
void addItems (juce::PopupMenu& menu, const std::vector<PresetMenuItem>& items)
{
    for (const auto& item : items)
    {
        if (item.separator)
        {
            menu.addSeparator();
        }
        else if (item.isSubMenu())
        {
            juce::PopupMenu sub;
            addItems (sub, item.subMenu);
            menu.addSubMenu (item.text, sub, item.enabled);
        }
        else
        {
            menu.addItem (item.id, item.text, item.enabled, item.ticked);
        }
    }
}

juce::PopupMenu toPopupMenu (const PresetMenu& presetMenu)
{
    juce::PopupMenu menu;
    addItems (menu, presetMenu.items);
    return menu;
}

} // namespace

void ThudwellContent::showPresetMenu()
{
    // The callback keeps its own copy of the menu, so ids refer to the listing made now.
    auto menu = design.presetMenu();
    // Build the pop-up before the next statement moves the menu into the callback; after that the
    // local one can no longer be relied on.
    const auto popup = toPopupMenu (menu);
    showMenu (popup, presetButton, [safe = SafePointer<ThudwellContent> (this), menu = std::move (menu)] (int result)
    {
        if (auto* panel = safe.getComponent())
            panel->presetMenuChosen (menu, result);
    });
}

// Carries out what the sound design decides for the chosen id: show a message, ask for a name,
// reveal a folder or do nothing. Saving takes a second asynchronous step, which ends in
// presetNameAnswered.
void ThudwellContent::presetMenuChosen (const PresetMenu& menu, int result)
{
    using Action = SoundDesign::MenuOutcome::Action;
    const auto outcome = design.menuChosen (menu, result);

    switch (outcome.action)
    {
        case Action::showMessage:
            showStatus (outcome.message);
            break;
        case Action::openSaveDialog:
            askForPresetName (processor.getPresetName(), [safe = SafePointer<ThudwellContent> (this)] (int r, const juce::String& name)
            {
                if (auto* panel = safe.getComponent())
                    panel->presetNameAnswered (r, name);
            });
            break;
        case Action::revealFolder:
            reveal (outcome.folder);
            break;
        case Action::nothing:
            break;
    }
}

void ThudwellContent::presetNameAnswered (int result, const juce::String& name)
{
    // 1 is the id of the dialog's Save button and Cancel gives 0; any result but 1 saves nothing.
    // The text that savePreset returns goes to the status line.
    if (result == 1)
        showStatus (design.savePreset (name));
}

void ThudwellContent::showPatternMenu()
{
    juce::PopupMenu menu;
    const auto& presets = patternPresets();
    // Ids start at 1 because a pop-up menu reports 0 when it is dismissed; the callback subtracts
    // 1 again, so id 3 is list[2].
    for (int i = 0; i < (int) presets.size(); ++i)
        menu.addItem (i + 1, presets[(size_t) i].name);

    // The callback fetches the preset list again instead of capturing the local reference, and
    // checks the result against its size before indexing.
    showMenu (menu, patternButton, [safe = SafePointer<ThudwellContent> (this)] (int result)
    {
        auto* panel = safe.getComponent();
        const auto& list = patternPresets();
        if (panel == nullptr || result <= 0 || result > (int) list.size())
            return;

        const auto& chosen = list[(size_t) result - 1];
        panel->processor.applyChanges (changesForPatternText (chosen.text), false);
        panel->showStatus ("Pattern: " + chosen.name);
        for (auto& pad : panel->stepPads)
            pad->repaint();
    });
}

// Sets menuShowing for as long as the pop-up is open and clears it before passing on the result.
// The callback runs done even when the panel has gone, so done must check for itself that its
// panel still exists, as the callbacks of both menus here do.
void ThudwellContent::showMenuOnDesktop (const juce::PopupMenu& menu, juce::Component& target, MenuResult done)
{
    // The menu arrives const, so the look-and-feel is set on a copy.
    auto shown = menu;
    shown.setLookAndFeel (&look);
    menuShowing = true;
    shown.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                         [safe = SafePointer<ThudwellContent> (this), done = std::move (done)] (int result)
                         {
                             if (auto* panel = safe.getComponent())
                                 panel->menuShowing = false;
                             done (result);
                         });
}

// Opens the name dialog without blocking; the panel owns it through saveDialog, and done receives
// the button's id and the typed name, on Cancel too. Opening a second dialog replaces the first,
// whose late answer is then dropped.
void ThudwellContent::showSaveDialog (const juce::String& currentName, NameResult done)
{
    saveDialog = std::make_unique<juce::AlertWindow> (SoundDesign::saveDialogTitle, SoundDesign::saveDialogMessage,
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->setLookAndFeel (&look);
    saveDialog->addTextEditor (SoundDesign::saveDialogEditorName, currentName);
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback uses this raw pointer to recognise its own dialog. It compares it with
    // saveDialog before touching it, as the dialog may have been destroyed or replaced by then.
    auto* dialog = saveDialog.get();
    dialog->enterModalState (true, juce::ModalCallbackFunction::create (
                                       [safe = SafePointer<ThudwellContent> (this), dialog, done = std::move (done)] (int result)
                                       {
                                           auto* panel = safe.getComponent();
                                           if (panel == nullptr || panel->saveDialog.get() != dialog)
                                               return;
                                           // Read the name before the reset, which destroys the
                                           // dialog and its text field. Resetting before done
                                           // leaves saveDialog empty, so done could open another
                                           // dialog.
                                           const auto name = dialog->getTextEditorContents (SoundDesign::saveDialogEditorName);
                                           panel->saveDialog.reset();
                                           done (result, name);
                                       }),
                             false);

    // Ready for typing: the name is selected, so a new one replaces it.
    if (auto* editor = dialog->getTextEditor (SoundDesign::saveDialogEditorName))
        editor->grabKeyboardFocus();
}

} // namespace tw
