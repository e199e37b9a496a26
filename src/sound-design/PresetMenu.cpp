/*
 * Builds the preset menu as a tree of plain items: factory presets by style, the user's files,
 * then two commands. SoundDesign::menuChosen turns the ids given here back into actions, so both
 * sides must change together. The file listing travels with the menu because user ids are
 * positions in it.
 */
#include "sound-design/PresetMenu.h"

#include "model/FactoryPresets.h"
#include "sound-design/UserPresetFile.h"

namespace tw
{
namespace
{

PresetMenuItem item (int id, const juce::String& text, bool enabled = true, bool ticked = false)
{
    PresetMenuItem i;
    i.id = id;
    i.text = text;
    i.enabled = enabled;
    i.ticked = ticked;
    return i;
}

PresetMenuItem subMenu (const juce::String& title, std::vector<PresetMenuItem> items)
{
    PresetMenuItem i;
    i.text = title;
    i.subMenu = std::move (items);
    return i;
}

} // namespace

PresetMenu buildPresetMenu (const juce::String& presetName, const juce::File& folder)
{
    PresetMenu menu;
    auto& presets = factoryPresets();

    // Sub-menus follow the order in which styles first appear in the preset list.
    juce::StringArray styles;
    for (auto& p : presets)
        styles.addIfNotAlreadyThere (p.style);

    for (auto& style : styles)
    {
        std::vector<PresetMenuItem> items;
        // The id comes from the position in the whole list, not within the style: the preset at
        // index 6 gets id 7 in whichever sub-menu it lands.
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].style == style)
                items.push_back (item ((int) i + 1, presets[i].name, true, presets[i].name == presetName));
        menu.items.push_back (subMenu (style, std::move (items)));
    }

    PresetMenuItem separator;
    separator.separator = true;
    menu.items.push_back (separator);

    menu.userFiles = presetfile::list (folder);
    std::vector<PresetMenuItem> yours;
    // Ids past the user range would collide with the save item: a huge folder lists its first 1000.
    const int listed = juce::jmin (menu.userFiles.size(), PresetMenu::lastUserPresetId - PresetMenu::firstUserPresetId + 1);
    for (int i = 0; i < listed; ++i)
        yours.push_back (item (PresetMenu::firstUserPresetId + i, menu.userFiles[i].getFileNameWithoutExtension()));
    // The disabled placeholder also keeps the list non-empty; without it, isSubMenu would be false
    // for this entry.
    if (yours.empty())
        yours.push_back (item (PresetMenu::noUserPresetsId, "(none yet: use Save preset...)", false));
    menu.items.push_back (subMenu ("Your presets", std::move (yours)));

    menu.items.push_back (item (PresetMenu::saveId, "Save preset..."));
    menu.items.push_back (item (PresetMenu::openFolderId, "Open presets folder"));
    return menu;
}

} // namespace tw
