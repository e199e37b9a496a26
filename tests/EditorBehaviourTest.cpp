// The panel driven as a user drives it: buttons, keys, menus, the save dialog and the timer,
// checked through the processor, the preset files and the status line.

#include "editor/PanelLayout.h"
#include "editor/ParameterControls.h"
#include "editor/StatusLine.h"
#include "model/FactoryPresets.h"
#include "model/Pattern.h"
#include "support/PanelFixture.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tw::test::plain;
using tw::test::setPlain;

namespace
{

using tw::test::PanelFixture;
using EditorBehaviour = PanelFixture;

// The plain values of the parameters placed in some sections, by id.
std::map<juce::String, float> sectionValues (tw::ThudwellContent& p, juce::AudioProcessorValueTreeState& tree,
                                             std::initializer_list<int> sectionIndices)
{
    // Membership goes by layout: a control counts when its bounds lie wholly inside the section's.
    // A control moved out of its section on the panel drops out of the result, without any list of
    // ids to update.
    std::map<juce::String, float> values;
    for (const auto& [id, control] : p.controlById)
        for (int s : sectionIndices)
            if (p.getSections()[(size_t) s].bounds.contains (control->getBounds()))
                values[id] = tree.getRawParameterValue (id)->load();
    return values;
}

// Turns a menu into one line that tests can compare, such as "1 Off; 2 On (ticked)". Sub-menus
// appear as their title with their own items in square brackets.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    // The iterator stays on one level by default; nested items are reached by the recursive call
    // below, which keeps them grouped under their title.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String s;
        if (item.isSeparator)
            s = "---";
        else if (item.subMenu != nullptr)
            s << item.text << " [" << describe (*item.subMenu) << "]";
        else
            s << item.itemID << " " << item.text << (item.isEnabled ? "" : " (disabled)") << (item.isTicked ? " (ticked)" : "");
        parts.add (s);
    }
    return parts.joinIntoString ("; ");
}

//==================================================================================================
// The status line

TEST_F (EditorBehaviour, AMessageHoldsTheLineForFortyTicksThenHoverHelpShows)
{
    auto& decay = *panel().controlById.at ("decay");
    // The pointer is over the slider inside the knob, while the expected help is read from the
    // enclosing control.
    underMouse = &dynamic_cast<tw::KnobCtl&> (decay).slider;

    // One tick short of the hold, so the welcome message must still win over the help under the
    // pointer.
    tick (39);
    EXPECT_EQ (statusLine(), tw::status::welcome);
    tick();
    EXPECT_EQ (statusLine(), decay.getProperties()["help"].toString());

    // Pointing at nothing with help brings the last message back.
    underMouse = &panel();
    tick();
    EXPECT_EQ (statusLine(), tw::status::welcome);

    // Help of a component in another window, another instance's panel for one, is not ours to show.
    juce::Label elsewhere;
    // This label has help but no parent, so it isn't part of the panel and the line must fall back
    // to the last message.
    elsewhere.getProperties().set ("help", "Help of another window.");
    underMouse = &elsewhere;
    tick();
    EXPECT_EQ (statusLine(), tw::status::welcome);

    // Every new message starts a new hold.
    underMouse = &panel().hitButton;
    panel().showStatus ("Something happened.");
    EXPECT_EQ (statusLine(), "Something happened.");
    // The count restarts with the message: 39 ticks still show it and the 40th lets the button's
    // help through, although the first hold ended long before.
    tick (39);
    EXPECT_EQ (statusLine(), "Something happened.");
    tick();
    EXPECT_EQ (statusLine(), "Play the kick once.");
}

// Every button of the top bar, the history bar's among them, explains itself in the status line.
TEST_F (EditorBehaviour, TopBarButtonsShowTheirHelpInTheStatusLine)
{
    auto& bar = panel().historyBar;
    juce::Button* buttons[] { &panel().prevButton, &panel().nextButton, &bar.undoButton, &bar.redoButton,
                              &bar.slotButtons[0], &bar.slotButtons[1], &bar.copyButton };
    tick (tw::status::holdTicks);   // the welcome message has had its time

    // A button without help would leave the last message standing, here the welcome text, so the
    // first check names the button that lacks it.
    for (auto* b : buttons)
    {
        underMouse = b;
        tick();
        EXPECT_NE (statusLine(), tw::status::welcome) << b->getButtonText() << ": no help";
        EXPECT_EQ (statusLine(), b->getProperties()["help"].toString()) << b->getButtonText();
    }
}

TEST (StatusLineText, TempoAsAPersonReadsIt)
{
    // At most three decimals, with trailing zeros dropped: 133.333333 becomes 133.333, and
    // 127.9999999 rounds to 128.
    struct Case { double bpm; const char* text; };
    const Case cases[] { { 128.0, "128" }, { 126.5, "126.5" }, { 133.333333, "133.333" }, { 127.9999999, "128" },
                         { 90.25, "90.25" }, { 200.0, "200" } };
    for (const auto& c : cases)
        EXPECT_EQ (tw::status::tempoText (c.bpm), c.text) << c.bpm;
}

//==================================================================================================
// Top bar

TEST_F (EditorBehaviour, SurpriseMeLeavesLockedSectionsAlone)
{
    struct Case
    {
        std::initializer_list<const char*> locks;
        std::initializer_list<int> lockedSections;
        const char* message;
    };
    namespace section = tw::layout::section;
    // The messages name the locks alphabetically, whatever order they were clicked in: sub then
    // body reads "body, sub".
    const Case cases[] {
        { {}, {}, "A brand-new kick. Not quite? Press again, or UNDO." },
        { { "sub", "body" }, { section::body, section::sub }, "A new kick (kept locked: body, sub)." },
        { { "shape", "rumble", "click" }, { section::shape, section::rumble, section::click },
          "A new kick (kept locked: click, rumble, shape)." },
    };

    for (const auto& c : cases)
    {
        // Earlier cases leave pads locked. They are released silently here, and the locks of this
        // case are then set by clicks, as a user would set them.
        for (auto& [key, pad] : panel().lockPads)
            pad->setToggleState (false, juce::dontSendNotification);
        for (auto* key : c.locks)
            click (*panel().lockPads.at (key));

        // Taken after locking and before the button, so the comparison covers just what the button
        // changed. The whole snapshot beside it proves that something did change, as a button
        // doing nothing would also keep locked sections intact.
        const auto lockedBefore = sectionValues (panel(), processor.apvts, c.lockedSections);
        const auto allBefore = snapshot();

        click (panel().surpriseButton);

        EXPECT_EQ (statusLine(), c.message);
        EXPECT_EQ (processor.getPresetName(), "Surprise");
        EXPECT_EQ (sectionValues (panel(), processor.apvts, c.lockedSections), lockedBefore);
        EXPECT_NE (snapshot(), allBefore) << "the unlocked sections get new values";
    }
}

TEST_F (EditorBehaviour, PlayAndStopShowWithinOneTick)
{
    processor.hostBpm.store (128.0);
    // The processor flag and the status line change with the click itself; the button's text and
    // toggle state are checked after the next tick.
    click (panel().playButton);
    EXPECT_TRUE (processor.previewOn.load());
    EXPECT_EQ (statusLine(), "Playing the pattern at 128 BPM. Press STOP to stop.");
    tick();
    EXPECT_EQ (panel().playButton.getButtonText(), "STOP");
    EXPECT_TRUE (panel().playButton.getToggleState());

    click (panel().playButton);
    EXPECT_FALSE (processor.previewOn.load());
    EXPECT_EQ (statusLine(), "Stopped.");
    tick();
    EXPECT_EQ (panel().playButton.getButtonText(), "PLAY");

    // A fractional tempo keeps its fraction; the processor stopping the preview turns the button back.
    processor.hostBpm.store (126.5);
    click (panel().playButton);
    EXPECT_EQ (statusLine(), "Playing the pattern at 126.5 BPM. Press STOP to stop.");
    tick();
    // Stops the preview behind the panel's back. The button has to follow the processor's flag
    // rather than count its own clicks.
    processor.previewOn.store (false);
    tick();
    EXPECT_EQ (panel().playButton.getButtonText(), "PLAY");
    EXPECT_FALSE (panel().playButton.getToggleState());
}

TEST_F (EditorBehaviour, HitAsksTheProcessorForOneKick)
{
    // Cleared first so that a request already pending can't make the test pass.
    processor.auditionRequested.store (false);
    click (panel().hitButton);
    EXPECT_TRUE (processor.auditionRequested.load());
}

TEST_F (EditorBehaviour, PreviousAndNextStepThroughTheFactoryPresets)
{
    // From program 0, next leads to 1. Two steps back then pass through 0 and wrap round to 39.
    click (panel().nextButton);
    EXPECT_EQ (statusLine(), "Preset: Berghain Rumble");
    tick();
    EXPECT_EQ (panel().presetButton.getButtonText(), "Berghain Rumble");

    click (panel().prevButton);
    click (panel().prevButton);
    EXPECT_EQ (statusLine(), "Preset: Underwater");
    EXPECT_EQ (processor.getCurrentProgram(), 39);
}

TEST_F (EditorBehaviour, WordsFromReturnAndMakeIt)
{
    struct Case { const char* text; bool useReturn; const char* message; const char* presetName; };
    // Recognised words are listed in an order of their own, so "short punchy 909" reports 909
    // first, while the preset takes the trimmed text as typed. A null presetName means that the
    // name must stay as it was.
    const Case cases[] {
        { "berlin dark", true, "Made a kick from: Berlin, dark.", "berlin dark" },
        { "  short punchy 909 ", false, "Made a kick from: 909, short, punchy.", "short punchy 909" },
        { "   ", false, "Type a few words first, like \"dark rolling rumble\" or \"short punchy 909\".", nullptr },
        { "sunday", true, "I didn't recognise those words. Try: punchy, short, long, deep, distorted, dark, bright, "
                          "rumble, rolling, berlin, 909...", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto nameBefore = processor.getPresetName();
        panel().wordsBox.setText (c.text, false);
        if (c.useReturn)
        {
            // The text box posts its Return notification as a message instead of calling back at
            // once, so the queue has to run before the result can be read.
            panel().wordsBox.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            pump();
        }
        else
        {
            click (panel().makeButton);
        }
        EXPECT_EQ (statusLine(), c.message) << c.text;
        EXPECT_EQ (processor.getPresetName(), c.presetName != nullptr ? juce::String (c.presetName) : nameBefore) << c.text;
    }
}

TEST_F (EditorBehaviour, TheTimerShowsThePresetNameAndTheLinkLabel)
{
    // Set on the processor, not through the panel, so only the timer can bring the new name to the
    // button.
    processor.setPresetName ("Somebody's kick");
    tick (14);
    EXPECT_EQ (panel().presetButton.getButtonText(), "Somebody's kick");
    EXPECT_TRUE (panel().linkLabel.getText().isEmpty()) << "the link label refreshes every 15th tick";
    tick();
    EXPECT_EQ (panel().linkLabel.getText(), "TALVEN LINK  -  no other Talven plugins in this session");
}

TEST_F (EditorBehaviour, StepPadsFollowThePlayingStepAndThePatternLength)
{
    // Shortens the pattern to 12 steps and moves the play position to index 3, the fourth pad,
    // since steps count from 0 here.
    setPlain (processor, "seq_len", 12.0f);
    processor.currentStep.store (3);
    tick();

    // Asking a pad for the flags it already has changes nothing.
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE (panel().stepPads[(size_t) i]->setFlags (i == 3, i < 12)) << "pad " << i + 1;
}

TEST_F (EditorBehaviour, TheKickDisplayReRendersOnlyOnceTheSoundRests)
{
    // Rendering the hit again on every tick of a knob move is what the panel avoids, so the shown
    // decay serves as a marker of the last render.
    const float shownAtOpen = panel().hitDisplay.shownSettings().decay;

    // A knob moving on every tick.
    for (float decay : { 300.0f, 350.0f, 400.0f, 450.0f })
    {
        // The value differs on each tick, so the sound doesn't count as at rest during these four.
        setPlain (processor, "decay", decay);
        tick();
        EXPECT_EQ (panel().hitDisplay.shownSettings().decay, shownAtOpen);
    }

    // The first tick without a change still waits; the second renders, and shows the last value,
    // 450, having skipped the ones between.
    tick();
    EXPECT_EQ (panel().hitDisplay.shownSettings().decay, shownAtOpen) << "one quiet tick is not enough";
    tick();
    EXPECT_NEAR (panel().hitDisplay.shownSettings().decay, 450.0f, 0.5f);
}

//==================================================================================================
// Keys, the history bar and the knobs

TEST_F (EditorBehaviour, UndoAndRedoKeysActOnlyWithTheirExactModifiers)
{
    // JUCE maps this to Cmd on macOS and Ctrl elsewhere, so the table holds for all platforms.
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Case { int modifiers; int key; bool used; const char* what; };
    // What counts here is whether the editor takes the key, since an unused one is passed on. An
    // extra Alt or a missing command key must leave it unused. The effect on the sound is left to
    // UndoKeyTakesBackAKnobMove.
    const Case cases[] {
        { cmd, 'Z', true, "undo" },         { cmd, 'z', true, "undo, lower case" },
        { cmd | shift, 'Z', true, "redo" }, { cmd, 'Y', true, "redo" },
        { cmd | alt, 'Z', false, "" },      { shift, 'Z', false, "" },
        { 0, 'Z', false, "" },              { cmd, 'X', false, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor->keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0)), c.used)
            << c.what << " key " << (char) c.key << " modifiers " << c.modifiers;
}

TEST_F (EditorBehaviour, UndoKeyTakesBackAKnobMove)
{
    const float before = plain (processor, "decay");
    auto& slider = dynamic_cast<tw::KnobCtl&> (*panel().controlById.at ("decay")).slider;
    // Start and stop frame the change as a single knob move, the unit one undo is expected to take
    // back. The synchronous notification makes the parameter follow before the next line reads it.
    slider.startedDragging();
    slider.setValue (1500.0, juce::sendNotificationSync);
    slider.stoppedDragging();
    EXPECT_NEAR (plain (processor, "decay"), 1500.0f, 0.5f);

    const auto cmd = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('Z', cmd, 0)));
    EXPECT_NEAR (plain (processor, "decay"), before, 0.5f);
    // Redo is the same key with Shift added, and must bring back the moved value rather than the
    // one just restored.
    ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('Z', cmd.withFlags (juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_NEAR (plain (processor, "decay"), 1500.0f, 0.5f);
}

TEST_F (EditorBehaviour, ComparisonSlotsThroughTheHistoryBar)
{
    // Looks the button up afresh at each use, because the copy button's text depends on the active
    // slot: B>A while B is active, A>B while A is.
    auto button = [this] (const juce::String& text) -> juce::TextButton& { return historyButton (text); };

    click (button ("B"));
    EXPECT_EQ (processor.history.activeSlot(), 1);
    EXPECT_TRUE (button ("B").getToggleState());
    EXPECT_EQ (button ("B>A").getButtonText(), "B>A");

    click (button ("A"));
    EXPECT_EQ (processor.history.activeSlot(), 0);
    EXPECT_EQ (button ("A>B").getButtonText(), "A>B");
}

TEST_F (EditorBehaviour, DoubleClickingAKnobResetsItToTheCatalogueDefault)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    int knobs = 0;

    for (const auto& [id, control] : panel().controlById)
    {
        // The map also holds controls of other kinds, which have no slider to double-click.
        auto* knob = dynamic_cast<tw::KnobCtl*> (control);
        if (knob == nullptr)
            continue;
        ++knobs;
        const auto* def = tw::findParamDef (id);
        // Starts from the maximum so that the reset has a distance to cover.
        setPlain (processor, id, def->maxValue);

        const auto centre = knob->slider.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The click count of 2 marks it as a double click. It is handed straight to the slider, so
        // no real pointer or timing is involved.
        const juce::MouseEvent e (mouse, centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob->slider, &knob->slider, now,
                                  centre, now, 2, false);
        knob->slider.mouseDoubleClick (e);

        // A ten-thousandth of the range allows for the rounding between slider and parameter: 0.01
        // for a range of 100.
        const float tolerance = 1e-4f * (def->maxValue - def->minValue);
        EXPECT_NEAR (plain (processor, id), def->defaultValue, tolerance) << id;
    }
    // Keeps the test from passing on an empty loop, should the map or the cast stop yielding
    // knobs.
    EXPECT_GT (knobs, 40);
}

//==================================================================================================
// Preset menu and the save dialog

TEST_F (EditorBehaviour, PresetMenuMirrorsTheSoundDesignMenu)
{
    // The files have to exist before the click, as the menu is filled from the folder when it
    // opens.
    presetFolder().createDirectory();
    presetFolder().getChildFile ("Alpha.twpreset").replaceWithText ("<ThudwellPreset name=\"Alpha\"/>");
    presetFolder().getChildFile ("Beta.twpreset").replaceWithText ("<ThudwellPreset name=\"Beta\"/>");

    click (panel().presetButton);
    ASSERT_TRUE (menuResult != nullptr);
    EXPECT_EQ (menuTarget, &panel().presetButton);

    const auto text = describe (shownMenu);
    // Item ids carry the choice: factory presets count from 1, user presets from 1000, and saving
    // and opening the folder are 2000 and 2001.
    EXPECT_TRUE (text.startsWith ("Basics [1 Init Kick (ticked)]; Berlin [2 Berghain Rumble; ")) << text;
    EXPECT_TRUE (text.endsWith ("---; Your presets [1000 Alpha; 1001 Beta]; 2000 Save preset...; 2001 Open presets folder")) << text;
    EXPECT_EQ (text.indexOf ("(ticked)"), text.lastIndexOf ("(ticked)")) << "only the current preset is ticked";
}

TEST_F (EditorBehaviour, PresetMenuWithoutUserPresetsOffersTheDisabledHint)
{
    click (panel().presetButton);
    EXPECT_TRUE (describe (shownMenu).contains ("Your presets [999 (none yet: use Save preset...) (disabled)]"));
}

TEST_F (EditorBehaviour, PresetMenuResultsAct)
{
    presetFolder().createDirectory();
    // File name and stored name differ on purpose: the message after loading shows that the name
    // inside the file is the one used.
    presetFolder().getChildFile ("Mine.twpreset").replaceWithText ("<ThudwellPreset name=\"My Own\"><P id=\"decay\" v=\"777\"/></ThudwellPreset>");

    click (panel().presetButton);
    // Factory ids are one above the index, so 3 picks entry 2.
    menuResult (3);
    EXPECT_EQ (statusLine(), "Preset: " + tw::factoryPresets()[2].name);

    click (panel().presetButton);
    menuResult (1000);
    EXPECT_EQ (statusLine(), "Loaded My Own");
    EXPECT_NEAR (plain (processor, "decay"), 777.0f, 0.5f);

    click (panel().presetButton);
    menuResult (2001);
    EXPECT_EQ (revealed, presetFolder());

    // Dismissing and unknown ids do nothing.
    const auto before = snapshot();
    // 0 is what a dismissed menu returns, -1 is below every id and 999 is the disabled hint. 1500
    // lies beyond the single user preset there is, and 3000 beyond the last command.
    for (int r : { 0, -1, 999, 1500, 3000 })
    {
        click (panel().presetButton);
        menuResult (r);
    }
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (statusLine(), "Loaded My Own");
}

TEST_F (EditorBehaviour, SavingThroughTheDialogWritesTheFileAndSelectsTheName)
{
    click (panel().presetButton);
    // Choosing "Save preset..." doesn't save yet; it asks for a name, with the current preset's
    // name as the suggestion. The fixture keeps the answer callback for the test to call.
    menuResult (2000);
    ASSERT_TRUE (nameResult != nullptr);
    EXPECT_EQ (askedName, "Init Kick");

    // The first argument is the dialog's result, 1 for save and 0 for cancel. Surrounding spaces
    // are dropped from the file and preset names, though the status line quotes the text as typed.
    nameResult (1, "  Night Drive ");
    EXPECT_TRUE (presetFolder().getChildFile ("Night Drive.twpreset").existsAsFile());
    EXPECT_EQ (processor.getPresetName(), "Night Drive");
    EXPECT_EQ (statusLine(), "Saved \"  Night Drive \" to your presets.");
    tick();
    EXPECT_EQ (panel().presetButton.getButtonText(), "Night Drive");

    // The saved preset is in the next menu.
    click (panel().presetButton);
    EXPECT_TRUE (describe (shownMenu).contains ("Your presets [1000 Night Drive]"));
}

TEST_F (EditorBehaviour, CancelledNamelessOrFailedSavesWriteNothing)
{
    struct Case { int result; const char* name; const char* message; bool folderIsAFile; };
    // A null message means the line must stay as it was. Blanks and characters a file name can't
    // hold leave no name to save under. The blocked case comes last because the file it puts in
    // the folder's place stays there.
    const Case cases[] { { 0, "Kept", nullptr, false },
                         { 1, "   ", "Couldn't save that preset.", false },
                         { 1, "?*/", "Couldn't save that preset.", false },
                         { 1, "Blocked", "Couldn't save that preset.", true } };

    for (const auto& c : cases)
    {
        if (c.folderIsAFile)
            writeText ("Talven Techno/Talven Kick Rumble/Presets", "not a folder");
        // A known text in the line shows that cancelling says nothing at all, and that a failure
        // message belongs to this case and not to the one before.
        panel().showStatus ("before");
        click (panel().presetButton);
        menuResult (2000);
        nameResult (c.result, c.name);
        EXPECT_EQ (statusLine(), c.message != nullptr ? c.message : "before");
        EXPECT_EQ (processor.getPresetName(), "Init Kick");
        EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFiles, false, "*.twpreset").isEmpty()) << c.name;
    }
}

//==================================================================================================
// Pattern menu

TEST_F (EditorBehaviour, PatternMenuAppliesTheChosenPattern)
{
    click (panel().patternButton);
    ASSERT_TRUE (menuResult != nullptr);
    EXPECT_EQ (menuTarget, &panel().patternButton);

    const auto& presets = tw::patternPresets();
    int chosen = -1;
    // The ids are one above the index in patternPresets(). The wanted entry is found by its text,
    // so reordering the patterns doesn't break the test.
    for (juce::PopupMenu::MenuItemIterator it (shownMenu); it.next();)
    {
        const auto& item = it.getItem();
        ASSERT_TRUE (juce::isPositiveAndNotGreaterThan (item.itemID, (int) presets.size()));
        EXPECT_EQ (item.text, presets[(size_t) item.itemID - 1].name);
        if (item.text == "Hard techno roll")
            chosen = item.itemID;
    }
    ASSERT_GT (chosen, 0);

    // Two marks set beforehand: the length of 7 must be replaced by the pattern's 16, while the
    // decay of 444 must survive because a pattern isn't part of the sound.
    setPlain (processor, "seq_len", 7.0f);
    setPlain (processor, "decay", 444.0f);
    menuResult (chosen);

    // Step values are one below the ids in a pad's menu: 0 off, 1 on, 2 accent, 4 and 5 the double
    // and triple rolls. This pattern ends on both rolls.
    const int expected[] { 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 5 };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (juce::roundToInt (plain (processor, "step" + juce::String (i + 1))), expected[i]) << "step " << i + 1;
    EXPECT_EQ (plain (processor, "seq_len"), 16.0f);
    EXPECT_NEAR (plain (processor, "decay"), 444.0f, 0.5f) << "the sound stays";
    EXPECT_EQ (statusLine(), "Pattern: Hard techno roll");
}

TEST_F (EditorBehaviour, AStepPadsCodeMenuShowsThroughThePanel)
{
    auto& pad = *panel().stepPads[2];
    // On is value 1, so the menu must tick id 2; picking id 6 below stores 5.
    setPlain (processor, "step3", 1.0f);
    tw::test::pressOn (pad, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));

    ASSERT_TRUE (menuResult != nullptr);
    EXPECT_EQ (menuTarget, &pad);
    EXPECT_EQ (describe (shownMenu), "1 Off; 2 On (ticked); 3 Accent; 4 Ghost; 5 Roll x2; 6 Roll x3");

    menuResult (6);
    EXPECT_EQ (plain (processor, "step3"), 5.0f);
}

//==================================================================================================
// Lifecycle

TEST_F (EditorBehaviour, AnswersArrivingAfterTheWindowClosedDoNothing)
{
    click (panel().presetButton);
    // The fixture holds one menu callback at a time, so each is moved out before the next click
    // replaces it.
    auto presetAnswer = std::move (menuResult);
    click (panel().patternButton);
    auto patternAnswer = std::move (menuResult);
    click (panel().presetButton);
    menuResult (2000);
    auto nameAnswer = std::move (nameResult);
    tw::test::pressOn (*panel().stepPads[0], juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    auto padAnswer = std::move (menuResult);

    // The panel is gone from here on but the callbacks remain, as when a host closes the window
    // under an open menu. They must notice this and touch neither the panel nor the processor.
    editor.reset();
    const auto before = snapshot();

    // With the window open, these ids would load a preset, apply a pattern, save a file and set a
    // roll, so each callback has something to get wrong.
    presetAnswer (2);
    patternAnswer (1);
    nameAnswer (1, "Too late");
    padAnswer (6);

    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (processor.getPresetName(), "Init Kick");
    EXPECT_FALSE (presetFolder().getChildFile ("Too late.twpreset").exists());
}

} // namespace

// Hosts open and close the window while audio plays.
TEST (EditorThreads, OpenAndCloseWhileAudioRenders)
{
    tw::ThudwellProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    // Plays the host's audio thread: it renders without pause and shares the processor with the
    // loop below. Nothing is asserted; the test passes by getting through without a crash or a
    // hang.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (running.load())
            processor.processBlock (buffer, midi);
    });

    for (int i = 0; i < 20; ++i)
    {
        // Alternates the preview, so windows open and close both with the pattern playing and
        // without.
        processor.previewOn.store (i % 2 == 0);
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        auto& content = dynamic_cast<tw::ThudwellEditor&> (*editor).content;
        // Timer ticks are called by hand, so five happen per window however fast the loop runs.
        // The short dispatch afterwards lets queued messages arrive while the editor still exists.
        for (int t = 0; t < 5; ++t)
            content.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    // The thread uses the processor and the flag by reference, so it has to finish before
    // resources are released and both go out of scope.
    running.store (false);
    audio.join();
    processor.releaseResources();
}
