/*
 * Builds the panel's child components, places them from the layout tables and polls the processor
 * to keep them current. The constructor creates everything first and only then sets the size,
 * because resized and paint index into what was created. From then on control runs two ways: the
 * callbacks of buttons and pads hand work to design or set flags in the processor, and
 * timerCallback reads the processor back and refreshes the display. The hash and tick counters
 * carry state from one tick to the next.
 */
#include "editor/MainPanel.h"

#include "editor/PanelLayout.h"
#include "editor/PanelPaint.h"
#include "editor/ParameterControls.h"
#include "editor/SettingsHash.h"
#include "editor/StatusLine.h"
#include "plugin/PluginProcessor.h"
#include "shared/RevealInFileBrowser.h"
#include "shared/ui/Font.h"
#include "shared/ui/Palette.h"

namespace tw
{
namespace
{

constexpr int timerIntervalMs = 33;
constexpr int linkRefreshTicks = 15;   // about half a second
constexpr int settleTicks = 2;         // the kick display re-renders once the sound rests this long

void setHelp (juce::Component& c, const juce::String& help) { c.getProperties().set ("help", help); }

// Reads the layout table rather than the sections member, because keyboardFocus is built in the
// initialiser list, before sections exists. The order matters: KeyboardFocus numbers its groups by
// their index here, and Tab visits them in that order.
std::vector<juce::Rectangle<int>> sectionBounds()
{
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto& place : layout::sections)
        bounds.push_back (place.bounds.toRect());
    return bounds;
}

} // namespace

//==================================================================================================
ThudwellContent::ThudwellContent (ThudwellProcessor& p)
    : processor (p),
      design (p),
      historyBar (p.history),
      hitDisplay (p),
      scope (p),
      sampleZone (p),
      keyboardFocus (*this, sectionBounds())
{
    // These defaults are looked up when a menu, dialog or file browser is wanted, not when the
    // controls are wired, so replacing one after construction takes effect everywhere.
    showMenu = [this] (const juce::PopupMenu& menu, juce::Component& target, MenuResult done)
    { showMenuOnDesktop (menu, target, std::move (done)); };
    askForPresetName = [this] (const juce::String& name, NameResult done) { showSaveDialog (name, std::move (done)); };
    reveal = [] (const juce::File& f) { mw::revealInFileBrowser (f); };
    componentUnderMouse = [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(); };

    random.setSeedRandomly();

    setLookAndFeel (&look);
    // The panel itself must accept the focus, or takeKeysBack could not move the keyboard from the
    // words box to it.
    setWantsKeyboardFocus (true);

    wireTopBar();
    addParameterControls();
    addSectionsAndLocks();
    addSampleZone();
    addStepPads();
    addTransport();
    for (const auto& tile : render::exportTiles())
        addDragTile (tile);
    setUpStatusLine();
    // Added without being made visible: the ring stays hidden until the keyboard moves the focus.
    addChildComponent (keyboardFocus);

    // Changing the size from zero calls resized at once, and that looks up the controls, lock pads
    // and step pads made above. Moving this line up would make those lookups fail.
    setSize (layout::panelWidth, layout::panelHeight);
    hitDisplay.update (settingsFromState (processor.apvts));
    // The display was just rendered from these settings, so storing their hash keeps the first
    // tick from rendering them again.
    lastSettingsHash = settingsHash();
    hashSettleTicks = 0;
    linkTicks = 0;
    startTimer (timerIntervalMs);
}

ThudwellContent::~ThudwellContent()
{
    // The Timer base is destroyed after the members, so the ticking ends here, before anything
    // timerCallback touches is taken apart.
    stopTimer();
    // A menu or dialog still open would outlive the look it is drawn with.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
    saveDialog.reset();
    // The Component base also outlives the look member, so its pointer to the look has to be
    // cleared while the look still exists.
    setLookAndFeel (nullptr);
}

//==================================================================================================
// Construction

void ThudwellContent::wireTopBar()
{
    presetButton.onClick = [this] { showPresetMenu(); };
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };
    surpriseButton.onClick = [this] { surpriseMe(); };
    surpriseButton.getProperties().set ("accent", true);
    hitButton.onClick = [this] { processor.auditionRequested.store (true); };
    // Once the words are made (or given up on), the keys go back to the panel: the next Ctrl+Z
    // undoes the kick, not the typing.
    wordsBox.onReturnKey = [this] { applyWords(); takeKeysBack(); };
    wordsBox.onEscapeKey = [this] { takeKeysBack(); };
    makeButton.onClick = [this] { applyWords(); };

    setHelp (presetButton, "Presets: 40 kicks in 9 styles, plus your own. Click to choose, save or open your presets folder.");
    setHelp (prevButton, "Step back to the previous factory kick.");
    setHelp (nextButton, "Step on to the next factory kick.");
    setHelp (surpriseButton, "A new random kick that still sounds right. Lock a section (the LOCK pads) to keep it as it is.");
    setHelp (hitButton, "Play the kick once.");
    setHelp (wordsBox, "Type what you want, like \"berlin rumble, dark and long\" or \"short clicky 909\", then press Enter.");
    setHelp (makeButton, "Make a kick from the words you typed.");
    setHelp (linkLabel, mw::MarlLink::labelHelp);
    setHelp (hitDisplay, "The kick you are designing: its waveform (orange) and its pitch drop (grey). Click to hear it.");
    setHelp (scope, "The output as it plays: you can see the kicks and the rumble ducking between them. "
                    "OUT is the peak level, CLIP how hard the clipper works.");

    wordsBox.setTextToShowWhenEmpty ("Describe a kick: short punchy distorted...", mw::ui::C::textDim);
    wordsBox.setFont (mw::ui::font (13.0f, false));
    wordsBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    wordsBox.setColour (juce::TextEditor::textColourId, mw::ui::C::text);
    wordsBox.setColour (juce::TextEditor::outlineColourId, mw::ui::C::chrome);
    wordsBox.setColour (juce::TextEditor::focusedOutlineColourId, mw::ui::C::orange);

    linkLabel.setFont (mw::ui::font (10.0f, true));
    linkLabel.setColour (juce::Label::textColourId, mw::ui::C::orangeLo);
    linkLabel.setMinimumHorizontalScale (0.6f);

    for (auto* c : std::initializer_list<juce::Component*> { &presetButton, &prevButton, &nextButton, &surpriseButton,
                                                             &hitButton, &wordsBox, &makeButton, &historyBar,
                                                             &linkLabel, &hitDisplay, &scope })
        addAndMakeVisible (c);
}

// Makes the control for one parameter. The controls vector owns it and controlById keeps a plain
// pointer for lookups, so the pointer is stored before the move empties the unique_ptr. An id
// without a definition stops a debug build and is skipped in a release build.
void ThudwellContent::add (const juce::String& id)
{
    const auto* def = findParamDef (id);
    jassert (def != nullptr);
    if (def == nullptr)
        return;

    auto control = makeParameterControl (processor.apvts, *def, *this);
    addAndMakeVisible (*control);
    controlById[id] = control.get();
    controls.push_back (std::move (control));
}

void ThudwellContent::addParameterControls()
{
    // The sequencer's rate and switch come last, after every other control.
    for (const auto& def : paramDefs())
        if (def.group != "steps" && def.id != "seq_rate" && def.id != "seq_on")
            add (def.id);
    add ("seq_rate");
    add ("seq_on");
}

void ThudwellContent::addSectionsAndLocks()
{
    // The bounds stay empty until resized fills them in. Entries keep the order of
    // layout::sections, because resized pairs the two lists by index.
    for (const auto& place : layout::sections)
        sections.push_back ({ place.title, {}, place.lockKey });

    for (const auto& s : sections)
    {
        // A section without a lock key gets no pad, and resized then finds none to place for it.
        if (s.lockKey.isEmpty())
            continue;

        auto pad = std::make_unique<juce::TextButton> ("LOCK");
        // The toggle state is itself the record of the lock: surpriseMe reads it from the pad when
        // it runs.
        pad->setClickingTogglesState (true);
        setHelp (*pad, "Lock: SURPRISE ME leaves the " + s.title.toLowerCase() + " settings alone.");
        addAndMakeVisible (*pad);
        lockPads[s.lockKey] = std::move (pad);
    }
}

void ThudwellContent::addSampleZone()
{
    setHelp (sampleZone, "Drop a WAV, AIFF, FLAC or MP3 here (or click) to layer it on top: a real kick's top end, a clap, "
                         "a noise hit... Click the x to remove it.");
    addAndMakeVisible (sampleZone);
    sampleZone.onStatus = [this] (const juce::String& message)
    {
        showStatus (message);
        lastSettingsHash = 0;   // the layer changed: re-render the kick display two ticks from now
    };
}

void ThudwellContent::addStepPads()
{
    for (int i = 0; i < 16; ++i)
    {
        // The plain pointer captured below stays valid after the pad goes into stepPads, because
        // moving a unique_ptr does not move the object it owns.
        auto pad = std::make_unique<StepPad> (processor, i);
        setHelp (*pad, "Step " + juce::String (i + 1)
                           + ": click to switch on or off. Right-click for accent, ghost note or a roll. Shift-click for accent.");
        // The code menu goes through the panel like its own menus: drawn in the panel's look and
        // put away when the panel closes.
        pad->showMenu = [this, target = pad.get()] (const juce::PopupMenu& menu, MenuResult done)
        { showMenu (menu, *target, std::move (done)); };
        addAndMakeVisible (*pad);
        stepPads.push_back (std::move (pad));
    }
}

void ThudwellContent::addTransport()
{
    playButton.onClick = [this] { togglePlay(); };
    setHelp (playButton, "Plays the pattern without starting your DAW. When the DAW plays, the pattern follows it instead.");
    patternButton.onClick = [this] { showPatternMenu(); };
    setHelp (patternButton, "Ready-made kick patterns: four to the floor, rolls, gallops, broken beats...");
    addAndMakeVisible (playButton);
    addAndMakeVisible (patternButton);
}

void ThudwellContent::addDragTile (const render::ExportTile& t)
{
    auto tile = makeDragTile (t.label, t.sublabel, exportProducer (processor, t.what));
    tile->onStatus = [this] (const juce::String& message) { showStatus (message); };
    addAndMakeVisible (*tile);
    tiles.push_back (std::move (tile));
}

void ThudwellContent::setUpStatusLine()
{
    statusLabel.setFont (mw::ui::font (12.0f, false));
    statusLabel.setColour (juce::Label::textColourId, mw::ui::C::textDim);
    addAndMakeVisible (statusLabel);
    showStatus (status::welcome);
}

//==================================================================================================
// Layout and drawing

void ThudwellContent::resized()
{
    prevButton.setBounds (layout::prevButton.toRect());
    presetButton.setBounds (layout::presetButton.toRect());
    nextButton.setBounds (layout::nextButton.toRect());
    surpriseButton.setBounds (layout::surpriseButton.toRect());
    hitButton.setBounds (layout::hitButton.toRect());
    wordsBox.setBounds (layout::wordsBox.toRect());
    makeButton.setBounds (layout::makeButton.toRect());
    historyBar.setBounds (layout::historyBar.toRect());
    linkLabel.setBounds (layout::linkLabel.toRect());
    hitDisplay.setBounds (layout::hitDisplay.toRect());
    scope.setBounds (layout::scope.toRect());

    // The section bounds have to be set before placeSectionRows runs, since each row is placed
    // inside its section's rectangle.
    for (size_t i = 0; i < sections.size(); ++i)
    {
        sections[i].bounds = layout::sections[i].bounds.toRect();
        if (auto it = lockPads.find (sections[i].lockKey); it != lockPads.end())
            it->second->setBounds (layout::lockPadBounds (sections[i].bounds));
    }

    placeSectionRows();
    background = {};   // drawn again from the new places

    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds (layout::tileBounds ((int) i, (int) tiles.size()));

    statusLabel.setBounds (layout::statusLabel.toRect());
}

// Walks the layout rows and gives each item's rectangle to the component its slot names. It relies
// on places having an entry for every item of the row, in the same order.
void ThudwellContent::placeSectionRows()
{
    // Counts on across all rows, so the pads take the step slots in the order the layout lists
    // them, and the layout may name no more step slots than there are pads.
    size_t nextPad = 0;

    for (const auto& row : layout::rows())
    {
        const auto places = layout::placeRow (row, sections[(size_t) row.section].bounds);

        for (size_t i = 0; i < row.items.size(); ++i)
        {
            const auto& item = row.items[i];
            const auto r = places[i];
            // Worked out for every item, but used only by the two transport buttons.
            const auto lowered = layout::transportButtonBounds (r);

            switch (item.slot)
            {
                case layout::Slot::control:
                    // The lookup throws if a row names a parameter for which add made no control,
                    // so the layout and the parameter definitions must agree.
                    controlById.at (juce::String (item.id.data(), item.id.size()))->setBounds (r);
                    break;
                case layout::Slot::sampleZone:    sampleZone.setBounds (r); break;
                case layout::Slot::stepPad:       stepPads[nextPad++]->setBounds (r); break;
                case layout::Slot::playButton:    playButton.setBounds (lowered); break;
                case layout::Slot::patternButton: patternButton.setBounds (lowered); break;
                case layout::Slot::free:          break;
            }
        }
    }
}

void ThudwellContent::paint (juce::Graphics& g)
{
    // Holds only what stays put between layouts. Anything that moves or changes is a child
    // component with its own painting, and resized resets the background when places change.
    background.draw (g, getWidth(), getHeight(), [this] (juce::Graphics& bg)
    {
        panelpaint::paintBody (bg, getWidth(), getHeight());

        for (const auto& s : sections)
            panelpaint::paintSection (bg, s.title, s.bounds);

        // Each beat covers four steps, and its legend is placed by the beat's first pad: beats 1
        // to 4 use pads 0, 4, 8 and 12.
        for (int beat = 1; beat <= 4; ++beat)
            panelpaint::paintBeatLegend (bg, beat, stepPads[(size_t) (4 * (beat - 1))]->getBounds());

        panelpaint::paintStatusStrip (bg, getWidth());
    });
}

bool ThudwellContent::keyPressed (const juce::KeyPress& key)
{
    // Tab goes to the focus ring first, and only a key it refuses reaches the history bar.
    // Answering false from both leaves the key to whatever lies above the panel.
    return keyboardFocus.handleKey (key) || historyBar.handleKey (key);
}

//==================================================================================================
// The timer

void ThudwellContent::timerCallback()
{
    refreshKickDisplay();
    fadeFlash();
    updateMeters();
    updateStepPads();
    updatePlayButton();
    updatePresetButton();
    updateLinkLabel();
    // Comes before updateStatusLine, so that step already works with a message set on this tick.
    reportLeftOutSample();
    updateStatusLine();
}

void ThudwellContent::reportLeftOutSample()
{
    if (const auto leftOut = processor.takeLeftOutSample())
        showStatus (status::leftOutSampleMessage (leftOut->name));
}

std::uint64_t ThudwellContent::settingsHash() const
{
    // The sample layer is hashed beside the parameters, so a different layer can mark the kick
    // display as out of date too. The tw:: below is needed because the member function of the same
    // name hides the free one.
    const auto layer = processor.engine.getSample();
    return tw::settingsHash (processor.apvts, layer.get());
}

// Waits for the settings to rest before rendering, so turning a knob does not render on every
// tick. A changed hash sets the count to 2; the next unchanged tick takes it to 1, and the one
// after takes it to 0 and renders. Any change in between starts the count again.
void ThudwellContent::refreshKickDisplay()
{
    const auto h = settingsHash();
    if (h != lastSettingsHash)
    {
        lastSettingsHash = h;
        hashSettleTicks = settleTicks;
    }
    else if (hashSettleTicks > 0)
    {
        if (hashSettleTicks-- == 1)
            hitDisplay.update (settingsFromState (processor.apvts));
    }
}

void ThudwellContent::fadeFlash()
{
    hitDisplay.fadeFlash();
}

void ThudwellContent::updateMeters()
{
    const std::array<float, 3> meters { processor.engine.outputPeak.load(), processor.engine.clipReduction.load(),
                                        processor.engine.rumblePeak.load() };
    scope.holdMeters (meters);
}

void ThudwellContent::updateStepPads()
{
    const int playingStep = processor.currentStep.load();
    // The parameter's raw value is a float, hence the rounding. With a length of 12, pads 0 to 11
    // are flagged as inside the pattern and pads 12 to 15 as outside it.
    const int length = juce::roundToInt (processor.apvts.getRawParameterValue ("seq_len")->load());

    for (int i = 0; i < (int) stepPads.size(); ++i)
        stepPads[(size_t) i]->setFlags (playingStep == i, i < length);
}

void ThudwellContent::updatePlayButton()
{
    // The button follows the processor's flag rather than its own clicks, so it is right whoever
    // changed the flag. Setting the state without notification keeps this refresh from being
    // reported as a click.
    const bool on = processor.previewOn.load();
    const juce::String text (on ? "STOP" : "PLAY");
    if (playButton.getButtonText() != text)
        playButton.setButtonText (text);
    playButton.setToggleState (on, juce::dontSendNotification);
}

void ThudwellContent::updatePresetButton()
{
    const auto name = processor.presetDisplayName();
    if (presetButton.getButtonText() != name)
        presetButton.setButtonText (name);
}

void ThudwellContent::updateLinkLabel()
{
    // Counting from 0, the test passes on the fifteenth call, when linkTicks is 14; at 33 ms a
    // tick that is every 495 ms.
    if (linkTicks++ != linkRefreshTicks - 1)
        return;

    linkTicks = 0;
    linkLabel.setText (processor.link.labelText(), juce::dontSendNotification);

    // Steps changed elsewhere (automation, undo) show up here even when no flag changed.
    for (auto& pad : stepPads)
        pad->repaint();
}

void ThudwellContent::updateStatusLine()
{
    const auto help = status::hoverHelp (componentUnderMouse(), *this);
    // The count drops before the text is chosen, so a message set with 40 ticks reaches 0 on the
    // fortieth tick after it. The help text is fetched on every tick, and shownText decides
    // between the two.
    if (statusTicks > 0)
        --statusTicks;
    statusLabel.setText (status::shownText (statusTicks, statusText, help), juce::dontSendNotification);
}

//==================================================================================================
// Actions

void ThudwellContent::showStatus (const juce::String& message)
{
    // A new message replaces the old one and restarts its hold, 40 ticks or about 1.3 seconds. The
    // label is set here as well, so the message does not wait for the next tick.
    statusText = message;
    statusTicks = status::holdTicks;
    statusLabel.setText (message, juce::dontSendNotification);
}

void ThudwellContent::surpriseMe()
{
    // Collects the keys of the pads that are switched on; with none on, the list is empty. The
    // generator is a member seeded once, so each press continues its sequence instead of starting
    // it over.
    juce::StringArray locked;
    for (const auto& [key, pad] : lockPads)
        if (pad->getToggleState())
            locked.add (key);

    showStatus (design.surprise (random, locked));
}

void ThudwellContent::togglePlay()
{
    // Only the processor's flag changes here; the button's text and state catch up at the next
    // tick through updatePlayButton.
    const bool nowOn = ! processor.previewOn.load();
    processor.previewOn.store (nowOn);
    showStatus (nowOn ? status::playingMessage (processor.hostBpm.load()) : juce::String (status::stoppedMessage));
}

void ThudwellContent::applyWords() { showStatus (design.applyWords (wordsBox.getText())); }

void ThudwellContent::takeKeysBack()
{
    // JUCE expects a component to be on the screen when it takes the keyboard focus, so without a
    // showing window this does nothing.
    if (isShowing())
        grabKeyboardFocus();
}

// SoundDesign does the step and answers with the message to show; the preset button picks up its
// text from the processor at the next tick.
void ThudwellContent::stepPreset (int delta) { showStatus (design.stepPreset (delta)); }

} // namespace tw
