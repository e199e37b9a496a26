#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tw
{

// The preset button's menu as plain data; the editor only turns it into a juce::PopupMenu.
struct PresetMenuItem
{
    int id = 0;                // the result the menu returns; 0 for separators and sub-menus
    juce::String text;         // the item's text, or the sub-menu's title
    bool enabled = true;
    bool ticked = false;
    bool separator = false;
    std::vector<PresetMenuItem> subMenu;  // not empty: this entry is a sub-menu

    bool isSubMenu() const { return ! subMenu.empty(); }
};

struct PresetMenu
{
    // Result ids: 1..40 are the factory presets (index + 1), 1000 + i the i-th entry of
    // `userFiles`, the listing taken when the menu was built.
    static constexpr int noUserPresetsId = 999;
    static constexpr int firstUserPresetId = 1000;
    static constexpr int lastUserPresetId = 1999;
    static constexpr int saveId = 2000;
    static constexpr int openFolderId = 2001;

    std::vector<PresetMenuItem> items;
    juce::Array<juce::File> userFiles;
};

// The menu for a processor whose current preset is `presetName`, listing the preset files of
// `folder`: one sub-menu per factory style (the current preset ticked), a separator, "Your
// presets", then the save and open-folder items.
PresetMenu buildPresetMenu (const juce::String& presetName, const juce::File& folder);

} // namespace tw
