#pragma once

#include "sound-design/PresetMenu.h"

#include <juce_core/juce_core.h>

namespace tw
{

class ThudwellProcessor;

// What the main panel's preset button, previous/next buttons, words box and SURPRISE ME button
// do to the processor. Every action returns the status-line message it raises (empty: none), so
// the panel only wires its controls here and shows the text.
class SoundDesign
{
public:
    explicit SoundDesign (ThudwellProcessor& processor);

    //==============================================================================================
    // The preset menu, listing the user preset folder as it is now.
    PresetMenu presetMenu() const;

    // What the panel must do after the menu returned `result`.
    struct MenuOutcome
    {
        enum class Action
        {
            nothing,          // dismissed, or an id that means nothing
            showMessage,      // show `message`
            openSaveDialog,   // ask for a name, then call savePreset
            revealFolder      // show `folder` (already created) in the system file manager
        };

        Action action = Action::nothing;
        juce::String message;
        juce::File folder;
    };

    // Acts on a menu result; ids of user presets refer to the listing `menu` was built with.
    MenuOutcome menuChosen (const PresetMenu& menu, int result);

    //==============================================================================================
    // Selects factory program `index` as the host would: "Preset: <name>".
    juce::String chooseFactoryPreset (int index);

    // Steps through the factory presets (previous -1, next +1), wrapping at both ends. From a
    // sound that is not a factory preset it steps from "Init Kick".
    juce::String stepPreset (int delta);

    // Loads a user preset file over the defaults: "Loaded <name>". A file that is missing,
    // unreadable or not a preset changes nothing and says nothing.
    juce::String loadPresetFile (const juce::File& file);

    // Saves the current sound under the typed name (trimmed) in the user preset folder,
    // replacing a file of the same name.
    juce::String savePreset (const juce::String& typedName);

    // Makes a kick from the words box's text, over the defaults.
    juce::String applyWords (const juce::String& typedText);

    // A random kick over the current sound, leaving the locked sections ("body", "sub", "click",
    // "drive", "shape", "rumble") as they are.
    juce::String surprise (juce::Random& random, const juce::StringArray& lockKeys);

    //==============================================================================================
    // Texts of the save dialog, for the panel that shows it.
    static constexpr const char* saveDialogTitle = "Save preset";
    static constexpr const char* saveDialogMessage = "Name your kick:";
    static constexpr const char* saveDialogEditorName = "name";

private:
    ThudwellProcessor& processor;
};

} // namespace tw
