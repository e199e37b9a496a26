// The window's structure: where every part of the panel sits, what its hover help says, how the
// editor scales, and a few pixels of the panel's own drawing.

#include "editor/ParameterControls.h"
#include "editor/StatusLine.h"
#include "plugin/ParamCatalogue.h"
#include "shared/ui/Palette.h"
#include "support/PanelFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using tw::test::PanelFixture;
using EditorStructure = PanelFixture;

// Holds the built panel to a table of design coordinates and to fixed texts, sizes and colours.
// Rows of this type feed two tests: placeOf turns a row's name into the live bounds for the
// position check, and the same names tell the catalogue check which controls have a place. A new
// parameter control outside the step group therefore needs both a catalogue entry and a row. The
// later tests resize the editor, but the panel's own bounds stay 1240 x 916 and the scale lives
// only in its transform, so the table holds at any window size.
struct Placed
{
    const char* name;   // a parameter id, or a part of the panel as named below
    // Compared with getBounds(), which is relative to the parent and leaves out the component's
    // transform.
    int x, y, w, h;
};

// Design coordinates of the 1240 x 916 panel.
const Placed expectedPlaces[] {
    // top bar and displays
    { "prevButton", 200, 16, 30, 32 }, { "presetButton", 232, 16, 232, 32 }, { "nextButton", 466, 16, 30, 32 },
    { "surpriseButton", 504, 16, 118, 32 }, { "hitButton", 628, 16, 58, 32 }, { "wordsBox", 696, 16, 250, 32 },
    { "makeButton", 950, 16, 76, 32 }, { "historyBar", 1034, 10, 190, 26 }, { "linkLabel", 1034, 38, 190, 18 },
    { "hitDisplay", 16, 74, 804, 170 }, { "scope", 828, 74, 396, 170 }, { "statusLabel", 20, 892, 1200, 20 },
    // sections
    { "section:Body", 16, 254, 544, 174 }, { "section:Sub", 568, 254, 180, 174 }, { "section:Click", 756, 254, 220, 174 },
    { "section:Sample layer", 984, 254, 240, 174 }, { "section:Drive", 16, 436, 320, 174 },
    { "section:Shape & EQ", 344, 436, 280, 174 }, { "section:Rumble", 632, 436, 592, 174 },
    { "section:Sequencer", 16, 618, 804, 204 }, { "section:Tune & Output", 828, 618, 396, 204 },
    // LOCK pads
    { "lock:body", 506, 261, 44, 18 }, { "lock:sub", 694, 261, 44, 18 }, { "lock:click", 922, 261, 44, 18 },
    { "lock:drive", 282, 443, 44, 18 }, { "lock:shape", 570, 443, 44, 18 }, { "lock:rumble", 1170, 443, 44, 18 },
    // Body
    { "body_wave", 26, 288, 116, 62 }, { "body_level", 148, 288, 96, 62 }, { "pitch_amt", 250, 288, 96, 62 },
    { "pitch_time", 352, 288, 96, 62 }, { "pitch_bend", 454, 288, 96, 62 },
    { "attack", 26, 356, 100, 62 }, { "hold", 132, 356, 100, 62 }, { "decay", 238, 356, 100, 62 },
    { "decay_curve", 344, 356, 100, 62 }, { "phase", 450, 356, 100, 62 },
    // Sub, Click
    { "sub_level", 578, 288, 77, 62 }, { "sub_decay", 661, 288, 77, 62 }, { "sub_fade", 578, 356, 77, 62 },
    { "click_type", 766, 288, 100, 62 }, { "click_level", 872, 288, 94, 62 },
    { "click_tone", 766, 356, 97, 62 }, { "click_decay", 869, 356, 97, 62 },
    // Sample layer
    { "sampleZone", 994, 290, 220, 58 },
    { "smp_level", 994, 356, 53, 62 }, { "smp_pitch", 1049, 356, 53, 62 }, { "smp_start", 1104, 356, 53, 62 },
    { "smp_decay", 1159, 356, 53, 62 },
    // Drive, Shape & EQ
    { "drive_type", 26, 470, 110, 62 }, { "drive_amt", 142, 470, 89, 62 }, { "drive_tone", 237, 470, 89, 62 },
    { "drive_mix", 26, 538, 89, 62 }, { "drive_sub", 121, 538, 110, 62 },
    { "punch", 354, 470, 82, 62 }, { "low_cut", 442, 470, 82, 62 }, { "eq_low", 530, 470, 82, 62 },
    { "eq_mid_freq", 354, 538, 82, 62 }, { "eq_mid", 442, 538, 82, 62 }, { "eq_high", 530, 538, 82, 62 },
    // Rumble
    { "rmb_on", 642, 470, 86, 62 }, { "rmb_delay", 734, 470, 90, 62 }, { "rmb_tune", 830, 470, 80, 62 },
    { "rmb_output", 916, 470, 100, 62 }, { "rmb_level", 1022, 470, 93, 62 }, { "rmb_decay", 1121, 470, 93, 62 },
    { "rmb_feedback", 642, 538, 109, 62 }, { "rmb_drive", 757, 538, 109, 62 }, { "rmb_lp", 872, 538, 109, 62 },
    { "rmb_duck", 987, 538, 109, 62 }, { "rmb_release", 1102, 538, 109, 62 },
    // Sequencer
    { "pad1", 26, 652, 45, 62 }, { "pad2", 75, 652, 45, 62 }, { "pad3", 124, 652, 45, 62 }, { "pad4", 173, 652, 45, 62 },
    { "pad5", 222, 652, 45, 62 }, { "pad6", 271, 652, 45, 62 }, { "pad7", 320, 652, 45, 62 }, { "pad8", 369, 652, 45, 62 },
    { "pad9", 418, 652, 45, 62 }, { "pad10", 467, 652, 45, 62 }, { "pad11", 516, 652, 45, 62 }, { "pad12", 565, 652, 45, 62 },
    { "pad13", 614, 652, 45, 62 }, { "pad14", 663, 652, 45, 62 }, { "pad15", 712, 652, 45, 62 }, { "pad16", 761, 652, 45, 62 },
    { "seq_on", 26, 728, 70, 84 }, { "playButton", 102, 749, 70, 28 }, { "patternButton", 178, 749, 96, 28 },
    { "seq_rate", 280, 728, 84, 84 }, { "seq_len", 546, 728, 84, 84 }, { "seq_swing", 636, 728, 84, 84 },
    { "seq_human", 726, 728, 84, 84 },
    // Tune & Output
    { "key", 838, 652, 64, 77 }, { "octave", 907, 652, 58, 77 }, { "scale", 970, 652, 104, 77 },
    { "link", 1079, 652, 65, 77 }, { "track", 1149, 652, 65, 77 },
    { "fine", 838, 735, 61, 77 }, { "glide", 902, 735, 61, 77 }, { "vel_sens", 966, 735, 61, 77 },
    { "clip", 1030, 735, 56, 77 }, { "ceiling", 1089, 735, 61, 77 }, { "out_gain", 1153, 735, 61, 77 },
    // drag tiles
    { "tile1", 16, 830, 235, 58 }, { "tile2", 259, 830, 235, 58 }, { "tile3", 502, 830, 235, 58 },
    { "tile4", 745, 830, 235, 58 }, { "tile5", 988, 830, 235, 58 },
};

// Looks a name up in a fixed order: named parts, then the prefixed families, then parameter ids. A
// parameter id that began with "pad" or "tile" would be taken for a step pad or a tile and never
// reach controlById. The lookups through at() throw on an unknown key or index, which ends the
// calling test, while other unknown names end in the failure at the bottom.
juce::Rectangle<int> placeOf (tw::ThudwellContent& p, const juce::String& name)
{
    // Members that are neither parameter controls nor part of a numbered or keyed family. A new
    // one needs an entry here before the table can name it.
    const std::pair<const char*, juce::Component*> parts[] {
        { "prevButton", &p.prevButton }, { "presetButton", &p.presetButton }, { "nextButton", &p.nextButton },
        { "surpriseButton", &p.surpriseButton }, { "hitButton", &p.hitButton }, { "wordsBox", &p.wordsBox },
        { "makeButton", &p.makeButton }, { "historyBar", &p.historyBar }, { "linkLabel", &p.linkLabel },
        { "hitDisplay", &p.hitDisplay }, { "scope", &p.scope }, { "statusLabel", &p.statusLabel },
        { "sampleZone", &p.sampleZone }, { "playButton", &p.playButton }, { "patternButton", &p.patternButton },
    };
    for (auto& [n, c] : parts)
        if (name == n)
            return c->getBounds();

    // The title must match exactly, including case and spaces, as in "section:Shape & EQ". A title
    // that is not found falls through the checks below and is reported as an unknown name.
    if (name.startsWith ("section:"))
        for (auto& s : p.getSections())
            if (s.title == name.fromFirstOccurrenceOf (":", false, false))
                return s.bounds;
    // What follows the colon is the section's lock key, not its title: "lock:shape" belongs to the
    // section titled "Shape & EQ".
    if (name.startsWith ("lock:"))
        return p.lockPads.at (name.fromFirstOccurrenceOf (":", false, false))->getBounds();
    // Names count from 1 and the container from 0, so "pad16" gives 16 and reads index 15. A name
    // without a number gives 0, which wraps round to a huge index, and at() throws.
    if (name.startsWith ("pad"))
        return p.stepPads.at ((size_t) name.substring (3).getIntValue() - 1)->getBounds();
    // Counted the same way: "tile3" reads index 2.
    if (name.startsWith ("tile"))
        return p.tiles.at ((size_t) name.substring (4).getIntValue() - 1)->getBounds();
    if (auto it = p.controlById.find (name); it != p.controlById.end())
        return it->second->getBounds();

    // ADD_FAILURE does not stop the test. The empty rectangle returned next fails the caller's
    // comparison as well, and the rows after it are still checked.
    ADD_FAILURE() << "nothing on the panel is called " << name;
    return {};
}

TEST_F (EditorStructure, EveryPartSitsWhereTheLayoutPutsIt)
{
    // EXPECT rather than ASSERT, so one run lists all the misplaced parts after a layout change
    // instead of only the first.
    for (const auto& e : expectedPlaces)
        EXPECT_EQ (placeOf (panel(), e.name), juce::Rectangle<int> (e.x, e.y, e.w, e.h)) << e.name;
}

TEST_F (EditorStructure, EveryParameterButTheStepsHasOnePlacedControl)
{
    // Holds the names of buttons, sections and pads too. That does no harm, because it is only
    // asked whether a control's id is in it.
    std::set<juce::String> placed;
    for (const auto& e : expectedPlaces)
        placed.insert (e.name);

    // The catalogue decides which controls must exist. Parameters in the "steps" group are left
    // out, as they have no entry in controlById; the step pads are counted separately below.
    std::set<juce::String> expectedIds;
    for (const auto& def : tw::paramDefs())
        if (def.group != "steps")
            expectedIds.insert (def.id);

    std::set<juce::String> controlIds;
    for (const auto& [id, control] : panel().controlById)
    {
        controlIds.insert (id);
        EXPECT_TRUE (placed.count (id) == 1) << id << " has a control but no place";
        // Being a direct child of the panel is what makes a control's getBounds() a panel
        // coordinate, which the position table and the legend test both rely on.
        EXPECT_TRUE (control->isVisible() && control->getParentComponent() == &panel()) << id;
    }
    // Comparing whole sets catches both directions: a parameter that got no control, and a control
    // whose id the catalogue does not list among the non-step parameters.
    EXPECT_EQ (controlIds, expectedIds);
    EXPECT_EQ (panel().numParameterControls(), expectedIds.size());
    EXPECT_EQ (panel().stepPads.size(), 16u);
    EXPECT_EQ (panel().tiles.size(), 5u);
}

TEST_F (EditorStructure, SectionsAndLockPadsInPanelOrder)
{
    // Filled in step, one entry per section, so a lock key's position in its list tells which
    // section it belongs to.
    juce::StringArray titles, locks;
    for (const auto& s : panel().getSections())
    {
        titles.add (s.title);
        locks.add (s.lockKey);
    }
    EXPECT_EQ (titles.joinIntoString ("|"), "Body|Sub|Click|Sample layer|Drive|Shape & EQ|Rumble|Sequencer|Tune & Output");
    // An empty key marks a section without a lock and shows up as a missing word between
    // separators. The double bar after "click" is Sample layer, and the two at the end are
    // Sequencer and Tune & Output.
    EXPECT_EQ (locks.joinIntoString ("|"), "body|sub|click||drive|shape|rumble||");

    for (const auto& [key, pad] : panel().lockPads)
    {
        EXPECT_EQ (pad->getButtonText(), "LOCK");
        EXPECT_TRUE (pad->getClickingTogglesState()) << key;
    }
}

// Knobs and choices keep a 14-pixel legend under their widget; switches sit centred.
TEST_F (EditorStructure, ControlWrappersLayOutTheirWidget)
{
    // The widget rectangle is relative to the control, not to the panel.
    struct Case { const char* id; juce::Rectangle<int> widget; };
    // The numbers follow from taking 14 pixels off the height first. A knob fills the rest: 62 -
    // 14 = 48. A choice box is centred in it: (62 - 14 - 26) / 2 = 11, and for "key" (77 - 14 -
    // 26) / 2 = 18.5, cut to 18. Switches are centred in that same reduced height although no
    // legend is checked for them: (62 - 14 - 28) / 2 = 10, not the 17 that the full height would
    // give.
    const Case cases[] {
        { "decay", { 0, 0, 100, 48 } },        // knob, 100 x 62
        { "seq_len", { 0, 0, 84, 70 } },       // knob, 84 x 84
        { "body_wave", { 0, 11, 116, 26 } },   // choice, 116 x 62: box 26 high, centred above the legend
        { "key", { 0, 18, 64, 26 } },          // choice, 64 x 77
        { "rmb_on", { 0, 10, 86, 28 } },       // switch, 86 x 62
        { "seq_on", { 0, 21, 70, 28 } },       // switch, 70 x 84
        { "link", { 0, 17, 65, 28 } },         // switch, 65 x 77
    };

    for (const auto& c : cases)
    {
        auto* control = panel().controlById.at (c.id);
        // Stops the test before child 0 is dereferenced, since getChildComponent returns null for
        // an index that does not exist.
        ASSERT_GE (control->getNumChildComponents(), 1) << c.id;
        // The widget has to be the first child of its control. Adding the legend, or anything
        // else, ahead of it would make this test and the help test look at the wrong component.
        EXPECT_EQ (control->getChildComponent (0)->getBounds(), c.widget) << c.id;

        // Stays null for switches, which are neither of the two types tried here, so the legend
        // check is skipped for them.
        juce::Label* legend = nullptr;
        if (auto* k = dynamic_cast<tw::KnobCtl*> (control)) legend = &k->legend;
        if (auto* b = dynamic_cast<tw::ChoiceCtl*> (control)) legend = &b->legend;
        if (legend != nullptr)
        {
            // For "decay", 100 x 62, this is a strip at y 48, directly below the 48-pixel knob and
            // as wide as the control.
            EXPECT_EQ (legend->getBounds(), juce::Rectangle<int> (0, control->getHeight() - 14, control->getWidth(), 14)) << c.id;
        }
    }
}

TEST_F (EditorStructure, ControlsCarryTheirParameterHelp)
{
    for (const auto& [id, control] : panel().controlById)
    {
        const auto* def = tw::findParamDef (id);
        // Fatal, because def is dereferenced on the next line.
        ASSERT_NE (def, nullptr);
        // Only continuous parameters get the reset hint, joined on with two spaces.
        const auto expected = def->kind == tw::ParamDef::continuous ? tw::helpFor (id) + "  (Double-click to reset.)"
                                                                     : tw::helpFor (id);
        EXPECT_EQ (control->getProperties()["help"].toString(), expected) << id;
        // The widget covers most of its control, so it must carry the same text as the control
        // around it.
        EXPECT_EQ (control->getChildComponent (0)->getProperties()["help"].toString(), expected) << id;
    }

    // The loop takes its expected text from helpFor and would accept any wording. This literal
    // pins one complete text, suffix included.
    EXPECT_EQ (panel().controlById.at ("decay")->getProperties()["help"].toString(),
               "Decay: How long the body rings. Short for minimal, long for boomy kicks.  (Double-click to reset.)");
}

TEST_F (EditorStructure, HelpOfTheOtherParts)
{
    // A property that was never set reads as an empty string, so missing help appears as a plain
    // text mismatch.
    auto help = [] (juce::Component& c) { return c.getProperties()["help"].toString(); };
    auto& p = panel();

    // The wording uses the section's title in lower case, "shape & eq", and not the lock key
    // "shape".
    EXPECT_EQ (help (*p.lockPads.at ("shape")), "Lock: SURPRISE ME leaves the shape & eq settings alone.");
    EXPECT_EQ (help (*p.lockPads.at ("body")), "Lock: SURPRISE ME leaves the body settings alone.");
    EXPECT_EQ (help (*p.stepPads[0]),
               "Step 1: click to switch on or off. Right-click for accent, ghost note or a roll. Shift-click for accent.");
    EXPECT_TRUE (help (*p.stepPads[15]).startsWith ("Step 16: "));
    EXPECT_TRUE (help (*p.tiles[2]).startsWith ("Drag the kick loop straight onto a track in your DAW."));
    EXPECT_EQ (help (p.linkLabel), "Talven Link: the Talven plugins open in this project, and the key they share.");
    EXPECT_EQ (help (p.hitButton), "Play the kick once.");
    EXPECT_TRUE (help (p.sampleZone).startsWith ("Drop a WAV, AIFF, FLAC or MP3 here (or click)"));
    EXPECT_TRUE (help (p.patternButton).startsWith ("Ready-made kick patterns"));
    EXPECT_EQ (help (p.prevButton), "Step back to the previous factory kick.");
    EXPECT_EQ (help (p.nextButton), "Step on to the next factory kick.");
    // The accent is a property on the button; if it were missing it would convert to false and
    // fail here.
    EXPECT_TRUE ((bool) p.surpriseButton.getProperties()["accent"]);
}

// The pointer over a legend reaches the control under it, and so its help.
TEST_F (EditorStructure, LegendsPassThePointerToTheirControl)
{
    for (const char* id : { "decay", "body_wave", "seq_len" })
    {
        auto* control = panel().controlById.at (id);
        // Half of the 14-pixel legend strip up from the bottom edge. For "decay" at 238, 356 with
        // size 100 x 62 the point is 288, 411.
        const auto legendCentre = juce::Point<int> (control->getX() + control->getWidth() / 2, control->getBottom() - 7);
        // getComponentAt returns the deepest component that accepts the point. Getting the control
        // itself back proves that the legend label lets the pointer through; a label that took
        // mouse clicks would be returned instead.
        auto* hit = panel().getComponentAt (legendCentre);
        EXPECT_EQ (hit, control) << id;
        EXPECT_EQ (tw::status::hoverHelp (hit, panel()), control->getProperties()["help"].toString()) << id;
    }
}

TEST_F (EditorStructure, KnobsAreBipolarExactlyWhenTheirRangeCrossesZero)
{
    for (const auto& [id, control] : panel().controlById)
    {
        // Choices and switches fail the cast and are passed over.
        if (auto* knob = dynamic_cast<tw::KnobCtl*> (control))
        {
            const auto* def = tw::findParamDef (id);
            // Both comparisons are strict, so a range that starts or ends at zero is not bipolar.
            // The test asks whether the property exists, not what it holds: a knob with "bipolar"
            // set to false would still count as bipolar here.
            EXPECT_EQ (knob->slider.getProperties().contains ("bipolar"), def->minValue < 0.0f && def->maxValue > 0.0f) << id;
            EXPECT_EQ (knob->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
            EXPECT_EQ (knob->slider.getTextBoxPosition(), juce::Slider::NoTextBox) << id;
        }
    }
}

// The words box draws its hint on one line between its left indent and its border, and cuts it
// with an ellipsis where it does not fit.
TEST_F (EditorStructure, TheWordsBoxShowsItsWholeHint)
{
    auto& box = panel().wordsBox;
    const auto hint = box.getTextToShowWhenEmpty();
    // Fatal, because an empty hint would fit any width and make the measurement below pass for
    // nothing.
    ASSERT_TRUE (hint.startsWith ("Describe a kick: ")) << hint;
    // The border is taken off on both sides but the indent only on the left, matching the space
    // the hint is drawn in.
    const int room = box.getWidth() - box.getBorder().getLeftAndRight() - box.getLeftIndent();
    EXPECT_LE (box.getFont().getStringWidthFloat (hint), (float) room) << hint;
}

//==================================================================================================
TEST_F (EditorStructure, OpensAt85PercentOfTheDesignSizeWithinItsLimits)
{
    // 1240 x 0.85 is exactly 1054, while 916 x 0.85 is 778.6 and is cut to 778.
    EXPECT_EQ (editor->getWidth(), 1054);
    EXPECT_EQ (editor->getHeight(), 778);
    EXPECT_TRUE (editor->isResizable());

    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1240.0 / 916.0);
    // The smallest size is 0.6 of the design, with 549.6 cut to 549; the largest is exactly twice
    // the design.
    EXPECT_EQ (c->getMinimumWidth(), 744);
    EXPECT_EQ (c->getMinimumHeight(), 549);
    EXPECT_EQ (c->getMaximumWidth(), 2480);
    EXPECT_EQ (c->getMaximumHeight(), 1832);

    // The panel never changes its own size: the editor scales it by its width.
    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1240, 916));
}

TEST_F (EditorStructure, ScalesThePanelByTheWindowWidth)
{
    struct Case { int width, height; float scale; };
    // The last two heights were cut to whole pixels, so height / 916 gives 0.5993 and 0.8493 where
    // the width gives 0.6 and 0.85. With a tolerance of 1e-6, simply taking the smaller of the two
    // ratios would fail here: at these sizes the width has to decide.
    const Case cases[] { { 1240, 916, 1.0f }, { 2480, 1832, 2.0f }, { 744, 549, 0.6f }, { 1054, 778, 0.85f } };

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        const auto t = panel().getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1e-6) << c.width;
        EXPECT_NEAR (t.mat11, c.scale, 1e-6) << c.width;
        EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 1240, 916)) << c.width;
    }

    editor->setSize (1240, 916);
    // An exact test at design size. It also rules out a leftover offset, which the loop above does
    // not look at.
    EXPECT_TRUE (panel().getTransform().isIdentity());
}

TEST_F (EditorStructure, ResizingKeepsTheAspectRatioAndTheLimits)
{
    auto* c = editor->getConstrainer();
    // In turn: far too wide, below the minimum, square, and already the right shape.
    for (auto asked : { juce::Rectangle<int> (0, 0, 3000, 400), juce::Rectangle<int> (0, 0, 300, 300),
                        juce::Rectangle<int> (0, 0, 1500, 1500), juce::Rectangle<int> (0, 0, 1240, 916) })
    {
        auto r = asked;
        // The four flags stand for the top, left, bottom and right edges, so this acts like
        // dragging the bottom right corner. checkBounds changes r in place, which is why the
        // requested size is kept apart for the message.
        c->checkBounds (r, editor->getBounds(), {}, false, false, true, true);
        EXPECT_GE (r.getWidth(), 744);
        EXPECT_LE (r.getWidth(), 2480);
        EXPECT_GE (r.getHeight(), 549);
        EXPECT_LE (r.getHeight(), 1832);
        // The tolerance leaves room for whole pixels: 744 / 549 is 1.3552 against the ideal
        // 1.3537.
        EXPECT_NEAR ((double) r.getWidth() / r.getHeight(), 1240.0 / 916.0, 0.005) << asked.toString();
    }
}

// A host may give its window any shape and hand that size to the editor through the editor's
// constrainer, as the LV2 wrapper does: the editor takes the whole window, and the panel shows
// whole inside it at the largest scale that fits, centred, on the panel's own colour.
TEST_F (EditorStructure, AHostWindowOfAnyShapeShowsTheWholePanel)
{
    struct Case { int width, height; };
    // The sizes cover bars at the sides (1300 x 779, scaled by height), bars above and below (1054
    // x 900, scaled by width), a window under the editor's minimum (600 x 400), one over its
    // maximum width (2600 x 1000) and an exact fit.
    const Case cases[] { { 1300, 779 }, { 1054, 900 }, { 1500, 800 }, { 600, 400 }, { 2600, 1000 }, { 1240, 916 } };

    for (const auto& c : cases)
    {
        juce::Component hostWindow;
        hostWindow.setSize (c.width, c.height);
        // Added by reference, so the host window does not own the editor; each round lends the
        // same editor to a new parent.
        hostWindow.addAndMakeVisible (*editor);
        editor->setBoundsConstrained (hostWindow.getLocalBounds());
        // Holds for 600 x 400 and 2600 x 1000 too, so the minimum, maximum and aspect ratio must
        // not be applied to a size that arrives this way.
        EXPECT_EQ (editor->getBounds(), hostWindow.getLocalBounds()) << c.width << "x" << c.height;

        // Maps the panel through its transform into editor coordinates. Floats keep the fractions:
        // at 1300 x 779 the panel is about 1054.5 wide and starts near x 122.7.
        const auto shown = editor->getLocalArea (&panel(), panel().getLocalBounds().toFloat());
        const float scale = std::min (c.width / 1240.0f, c.height / 916.0f);
        EXPECT_NEAR (shown.getWidth(), 1240.0f * scale, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR (shown.getHeight(), 916.0f * scale, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR (shown.getCentreX(), c.width / 2.0f, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR (shown.getCentreY(), c.height / 2.0f, 0.01f) << c.width << "x" << c.height;

        // Beside the panel (or under it), the panel's colour.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        // Picks a point one pixel in from the window's edge, at the sides if there is a bar at
        // least 2 pixels wide, otherwise at the top. The point -1, -1 means no bar, as at 1240 x
        // 916, and skips the colour check.
        const auto band = shown.getX() >= 2.0f ? juce::Point<int> (1, c.height / 2)
                        : shown.getY() >= 2.0f ? juce::Point<int> (c.width / 2, 1)
                                               : juce::Point<int> (-1, -1);
        if (band.x >= 0)
        {
            const auto px = image.getPixelAt (band.x, band.y);
            const auto want = mw::hw::col::body;
            EXPECT_NEAR (px.getRed(), want.getRed(), 8) << c.width << "x" << c.height;
            EXPECT_NEAR (px.getGreen(), want.getGreen(), 8) << c.width << "x" << c.height;
            EXPECT_NEAR (px.getBlue(), want.getBlue(), 8) << c.width << "x" << c.height;
        }
        // Detaches the editor before this round's host window is destroyed, leaving it without a
        // parent for the next one.
        hostWindow.removeChildComponent (editor.get());
    }
}

//==================================================================================================
// A few pixels of the panel's own drawing, where nothing is drawn over it, at both scales.
TEST_F (EditorStructure, PanelDrawsHeaderLineStatusStripAndTitlePills)
{
    // Points are in design coordinates and are multiplied by the scale when the image is read.
    struct Probe { const char* what; int x, y; juce::uint32 argb; };
    const Probe probes[] {
        { "orange header line", 600, 62, 0xffff6a13 },
        { "orange header line", 1100, 63, 0xffff6a13 },
        { "status strip", 1230, 900, 0xffd2d5d9 },
        { "status strip", 5, 912, 0xffd2d5d9 },
        { "Body title pill", 28, 265, 0xff141518 },
        { "Rumble title pill", 644, 447, 0xff141518 },
    };

    for (float scale : { 1.0f, 2.0f })
    {
        // The snapshot is taken from the panel itself with its own scale factor, so the size the
        // editor opened at plays no part.
        const auto image = panel().createComponentSnapshot (panel().getLocalBounds(), true, scale);
        // Fatal, since the probe positions only mean something in an image of the expected size.
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1240 * scale));

        for (const auto& p : probes)
        {
            // At scale 2 the first probe, 600, 62, reads pixel 1200, 124.
            const auto px = image.getPixelAt (juce::roundToInt ((float) p.x * scale), juce::roundToInt ((float) p.y * scale));
            const juce::Colour want (p.argb);
            EXPECT_NEAR (px.getRed(), want.getRed(), 2) << p.what << " at scale " << scale;
            EXPECT_NEAR (px.getGreen(), want.getGreen(), 2) << p.what << " at scale " << scale;
            EXPECT_NEAR (px.getBlue(), want.getBlue(), 2) << p.what << " at scale " << scale;
        }
    }
}

} // namespace
