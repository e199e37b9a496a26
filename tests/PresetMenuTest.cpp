/*
 * Checks the menu built from the current preset name and a folder of preset files. Items 0 to 9
 * are the factory styles, 10 a separator, 11 the user's presets, 12 and 13 the actions, and the
 * tests rely on those positions. A helper flattens an item into one line of text, so order, ids,
 * ticks and disabled entries are compared together. The fixture supplies the folder.
 */
#include "model/FactoryPresets.h"
#include "sound-design/PresetMenu.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using tw::PresetMenu;
using tw::PresetMenuItem;

using PresetMenuTest = tw::test::TempFolder;

// Submenus are described recursively and return early, so a submenu's own id, tick or disabled
// state does not appear. The last "; " is cut before the bracket closes.
juce::String describe (const PresetMenuItem& i)
{
    if (i.separator)
        return "---";
    juce::String s;
    if (i.isSubMenu())
    {
        s << i.text << " [";
        for (auto& sub : i.subMenu)
            s << describe (sub) << "; ";
        return s.dropLastCharacters (2) + "]";
    }
    s << i.id << " " << i.text;
    if (! i.enabled) s << " (disabled)";
    if (i.ticked) s << " (ticked)";
    return s;
}

TEST_F (PresetMenuTest, StylesThenYourPresetsThenActions)
{
    // A folder that does not exist is no error: the submenu then holds a single disabled
    // placeholder.
    auto menu = tw::buildPresetMenu ("Tank Kick", dir.getChildFile ("missing"));
    ASSERT_EQ (menu.items.size(), 14u);

    juce::StringArray titles;
    for (size_t i = 0; i < 10; ++i)
        titles.add (menu.items[i].text);
    EXPECT_EQ (titles.joinIntoString (", "),
               "Basics, Berlin, Hard Techno, Hypnotic, Industrial, Minimal, Peak Time, Classic, Melodic, Experimental");

    EXPECT_EQ (describe (menu.items[0]), "Basics [1 Init Kick]");
    EXPECT_EQ (describe (menu.items[2]), "Hard Techno [7 Hard Techno Punch; 8 Schranz Hammer; 9 Distorted Gabber; "
                                         "10 Tank Kick (ticked); 11 Rave Pressure]");
    EXPECT_EQ (describe (menu.items[10]), "---");
    EXPECT_EQ (describe (menu.items[11]), "Your presets [999 (none yet: use Save preset...) (disabled)]");
    EXPECT_EQ (describe (menu.items[12]), "2000 Save preset...");
    EXPECT_EQ (describe (menu.items[13]), "2001 Open presets folder");

    // Each factory preset once, by program number + 1.
    std::vector<int> ids;
    for (size_t i = 0; i < 10; ++i)
        for (auto& item : menu.items[i].subMenu)
            ids.push_back (item.id);
    // The menu groups presets by style, so the ids are sorted before checking that they run from 1
    // without gaps or repeats.
    std::sort (ids.begin(), ids.end());
    ASSERT_EQ (ids.size(), tw::factoryPresets().size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], (int) i + 1);
}

TEST_F (PresetMenuTest, TicksOnlyAFactoryPresetOfTheCurrentName)
{
    for (auto* name : { "Surprise", "my own", "" })
    {
        auto menu = tw::buildPresetMenu (name, dir);
        for (auto& item : menu.items)
            for (auto& sub : item.subMenu)
                EXPECT_FALSE (sub.ticked) << name << " " << sub.text;
    }
}

TEST_F (PresetMenuTest, ListsThePresetFilesSortedWithTheirIds)
{
    for (auto* name : { "Zed.twpreset", "Berghain Rumble.twpreset", "alpha.twpreset", "notes.txt" })
        writeText (name, "<ThudwellPreset/>");

    auto menu = tw::buildPresetMenu ("Berghain Rumble", dir);
    // Capitals sort before small letters, so Zed precedes alpha. Ids start at 1000 and follow
    // userFiles: 1002 is userFiles[2]. The text file is left out.
    EXPECT_EQ (describe (menu.items[11]), "Your presets [1000 Berghain Rumble; 1001 Zed; 1002 alpha]");
    ASSERT_EQ (menu.userFiles.size(), 3);
    EXPECT_EQ (menu.userFiles[2], dir.getChildFile ("alpha.twpreset"));
    EXPECT_TRUE (menu.items[1].subMenu[0].ticked);  // the factory one of the same name
}

// Ids above 1999 belong to the save and folder items.
TEST_F (PresetMenuTest, AHugeFolderListsItsFirstThousand)
{
    // Padding to four digits makes name order numeric, so 0000 to 0999 are listed and 1000 is
    // dropped.
    for (int i = 0; i < 1001; ++i)
        ASSERT_TRUE (dir.getChildFile (juce::String (i).paddedLeft ('0', 4) + ".twpreset").create());

    auto menu = tw::buildPresetMenu ({}, dir);
    auto& yours = menu.items[11].subMenu;
    ASSERT_EQ (yours.size(), 1000u);
    EXPECT_EQ (yours.back().id, PresetMenu::lastUserPresetId);
    EXPECT_EQ (yours.back().text, "0999");
}

} // namespace
