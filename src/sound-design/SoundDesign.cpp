/*
 * Carries out the panel's preset and sound actions on the processor and returns the text to show.
 * Loading, words and surprise each apply a list of changes first and then set the preset name.
 * That name is more than a label: stepPreset looks it up to find its place, and presetMenu uses it
 * to tick an entry.
 */
#include "sound-design/SoundDesign.h"

#include "model/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "sound-design/RandomKick.h"
#include "sound-design/UserPresetFile.h"
#include "sound-design/Words.h"

namespace tw
{

// Only a reference is kept, so the processor must outlive this object.
SoundDesign::SoundDesign (ThudwellProcessor& p) : processor (p) {}

PresetMenu SoundDesign::presetMenu() const
{
    return buildPresetMenu (processor.getPresetName(), ThudwellProcessor::userPresetFolder());
}

SoundDesign::MenuOutcome SoundDesign::menuChosen (const PresetMenu& menu, int result)
{
    using Action = MenuOutcome::Action;
    MenuOutcome outcome;
    const int numFactory = (int) factoryPresets().size();

    // Factory ids are index + 1, because JUCE menus return 0 when dismissed. A result of 0 matches
    // no branch and leaves the action at nothing.
    if (result >= 1 && result <= numFactory)
    {
        outcome.action = Action::showMessage;
        outcome.message = chooseFactoryPreset (result - 1);
    }
    else if (result == PresetMenu::saveId)
    {
        outcome.action = Action::openSaveDialog;
    }
    else if (result == PresetMenu::openFolderId)
    {
        outcome.folder = ThudwellProcessor::userPresetFolder();
        outcome.folder.createDirectory();
        outcome.action = Action::revealFolder;
    }
    else if (result >= PresetMenu::firstUserPresetId && result <= PresetMenu::lastUserPresetId)
    {
        const int index = result - PresetMenu::firstUserPresetId;
        // The id range is wider than most listings, so the index is checked against the listing
        // stored in the menu.
        if (index < menu.userFiles.size())
        {
            outcome.message = loadPresetFile (menu.userFiles[index]);
            if (outcome.message.isNotEmpty())
                outcome.action = Action::showMessage;
        }
    }

    return outcome;
}

juce::String SoundDesign::chooseFactoryPreset (int index)
{
    processor.setCurrentProgram (index);
    return "Preset: " + processor.getPresetName();
}

juce::String SoundDesign::stepPreset (int delta)
{
    auto& presets = factoryPresets();
    const int n = (int) presets.size();

    const auto current = processor.getPresetName();
    // If the current name matches no factory preset, stepping counts from index 0.
    int base = 0;
    for (int i = 0; i < n; ++i)
    {
        if (presets[(size_t) i].name == current)
        {
            base = i;
            break;
        }
    }

    // C++ keeps the sign of a negative remainder, hence the second step. With 40 presets, going
    // back from 0 gives -1, then 39; going on from 39 gives 0. The preset list must not be empty.
    return chooseFactoryPreset (((base + delta) % n + n) % n);
}

juce::String SoundDesign::loadPresetFile (const juce::File& file)
{
    auto contents = presetfile::read (file);
    if (! contents)
        return {};

    // The true flag starts from the defaults, so values the file leaves out do not linger from the
    // previous sound.
    processor.applyChanges (contents->changes, true);
    const auto name = contents->name ? *contents->name : file.getFileNameWithoutExtension();
    processor.setPresetName (name);
    return "Loaded " + name;
}

juce::String SoundDesign::savePreset (const juce::String& typedName)
{
    const juce::String couldNotSave ("Couldn't save that preset.");
    const auto name = typedName.trim();
    const auto folder = ThudwellProcessor::userPresetFolder();
    const auto file = presetfile::fileFor (folder, name);

    // An empty File means no usable file for this name; testing it first avoids creating the
    // folder for nothing. A folder that already exists counts as success.
    if (file == juce::File() || ! folder.createDirectory())
        return couldNotSave;

    if (! presetfile::write (file, name, presetfile::storedValues (processor.apvts)))
        return couldNotSave;

    // Renamed only once the file is written, so a failed save leaves the current name alone.
    processor.setPresetName (name);
    return "Saved \"" + typedName + "\" to your presets.";
}

juce::String SoundDesign::applyWords (const juce::String& typedText)
{
    const auto text = typedText.trim();
    if (text.isEmpty())
        return "Type a few words first, like \"dark rolling rumble\" or \"short punchy 909\".";

    const auto result = interpretWords (text);
    // Returning here leaves both the sound and its name untouched.
    if (result.understood.isEmpty())
        return "I didn't recognise those words. Try: punchy, short, long, deep, distorted, dark, bright, rumble, rolling, berlin, 909...";

    processor.applyChanges (result.changes, true);
    // The typed text becomes the preset name, cut to 32 characters.
    processor.setPresetName (text.substring (0, 32));
    return "Made a kick from: " + result.understood.joinIntoString (", ") + ".";
}

juce::String SoundDesign::surprise (juce::Random& random, const juce::StringArray& lockKeys)
{
    // Sorting a copy gives the message a steady order, whatever order the locks were set in;
    // randomKick only tests for membership.
    auto locked = lockKeys;
    locked.sort (false);

    // The false flag keeps the current sound underneath. Locked sections are missing from the
    // change list, so starting from the defaults would reset them.
    processor.applyChanges (randomKick (random, locked), false);
    processor.setPresetName ("Surprise");

    if (locked.isEmpty())
        return "A brand-new kick. Not quite? Press again, or UNDO.";
    return "A new kick (kept locked: " + locked.joinIntoString (", ") + ").";
}

} // namespace tw
