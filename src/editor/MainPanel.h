#pragma once

#include "editor/DragTile.h"
#include "editor/HitDisplay.h"
#include "editor/KeyboardFocus.h"
#include "editor/PanelPaint.h"
#include "editor/SampleZone.h"
#include "editor/ScopeDisplay.h"
#include "editor/StepPad.h"
#include "render/ExportFiles.h"
#include "shared/ui/MarlHistoryBar.h"
#include "shared/ui/OrangeChromeLook.h"
#include "sound-design/SoundDesign.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tw
{
class ThudwellProcessor;

// The main panel, always laid out at its design size of 1240 x 916; the editor scales it. It
// holds every control of the instrument and keeps them in step with the processor from a 33 ms
// timer. Sound changes only through the parameter tree: attachments and applyChanges.
//
// Its controls are public so that tests and tools can reach them the way a pointer would; its
// bookkeeping (the status line's timing, the kick display's fingerprint) is private.
class ThudwellContent : public juce::Component, public juce::Timer
{
public:
    explicit ThudwellContent (ThudwellProcessor& processor);
    ~ThudwellContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;

    //==============================================================================================
    // The status line's message, held for 40 ticks against hover help.
    void showStatus (const juce::String& message);

    // The fingerprint of the sound the kick display shows.
    std::uint64_t settingsHash() const;

    void showPresetMenu();
    void stepPreset (int delta);
    void applyWords();
    void surpriseMe();
    void togglePlay();
    void showPatternMenu();

    //==============================================================================================
    // What the panel asks of the desktop. The defaults show real menus, dialogs and file browsers;
    // tests replace them to see what was asked and to answer in their own time.
    using MenuResult = std::function<void (int result)>;
    std::function<void (const juce::PopupMenu& menu, juce::Component& target, MenuResult)> showMenu;

    // Asks for a preset name, starting from the current one; answers (1, name) to save, 0 to cancel.
    using NameResult = std::function<void (int result, const juce::String& name)>;
    std::function<void (const juce::String& currentName, NameResult)> askForPresetName;

    std::function<void (const juce::File&)> reveal;

    // The component the hover help is taken from.
    std::function<juce::Component*()> componentUnderMouse;

    //==============================================================================================
    struct Section
    {
        juce::String title;
        juce::Rectangle<int> bounds;
        juce::String lockKey;
    };

    // The titled groups of controls, in the order they are laid out.
    const std::vector<Section>& getSections() const noexcept { return sections; }
    // How many parameter controls the panel made (each is in controlById).
    std::size_t numParameterControls() const noexcept { return controls.size(); }

    ThudwellProcessor& processor;

private:
    SoundDesign design;
    mw::ui::OrangeChromeLook look;   // before every control that draws with it, so it outlives them

public:
    juce::TextButton presetButton;
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton surpriseButton { "SURPRISE ME" };
    juce::TextButton hitButton { "HIT" };
    juce::TextEditor wordsBox;
    juce::TextButton makeButton { "MAKE IT" };
    mw::MarlHistoryBar historyBar;
    juce::Label linkLabel;
    HitDisplay hitDisplay;
    ScopeDisplay scope;

private:
    std::vector<std::unique_ptr<juce::Component>> controls;   // owned here, found through controlById

public:
    std::map<juce::String, juce::Component*> controlById;
    std::map<juce::String, std::unique_ptr<juce::TextButton>> lockPads;
    SampleZone sampleZone;
    std::vector<std::unique_ptr<StepPad>> stepPads;
    juce::TextButton playButton { "PLAY" };
    juce::TextButton patternButton { "PATTERN" };
    std::vector<std::unique_ptr<DragTile>> tiles;
    juce::Label statusLabel;
    KeyboardFocus keyboardFocus;

private:
    std::vector<Section> sections;
    juce::String statusText;
    int statusTicks = 0;
    int linkTicks = 0;
    std::uint64_t lastSettingsHash = 0;
    int hashSettleTicks = 0;
    juce::Random random;

    // Construction, in order.
    void wireTopBar();
    void add (const juce::String& id);
    void addParameterControls();
    void addSectionsAndLocks();
    void addSampleZone();
    void addStepPads();
    void addTransport();
    void addDragTile (const render::ExportTile& tile);
    void setUpStatusLine();

    // The timer's steps, in order.
    void refreshKickDisplay();
    void fadeFlash();
    void updateMeters();
    void updateStepPads();
    void updatePlayButton();
    void updatePresetButton();
    void updateLinkLabel();
    void reportLeftOutSample();
    void updateStatusLine();

    void placeSectionRows();
    void takeKeysBack();   // the keyboard back from the words box, for the history's keys
    void presetMenuChosen (const PresetMenu& menu, int result);
    void presetNameAnswered (int result, const juce::String& name);
    void showMenuOnDesktop (const juce::PopupMenu& menu, juce::Component& target, MenuResult done);
    void showSaveDialog (const juce::String& currentName, NameResult done);

    panelpaint::StaticBackground background;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    bool menuShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThudwellContent)
};

} // namespace tw
