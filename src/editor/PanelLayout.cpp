/*
 * Holds the rows of controls as constant tables and turns them into rectangles in design pixels.
 * Each row names its section by index, and the caller passes that section's bounds to placeRow,
 * which answers with one rectangle per item in the same order. Fixed widths are taken first and
 * the zero-width items divide the rest. The lock pads, transport buttons and drag tiles have small
 * formulas of their own.
 */
#include "editor/PanelLayout.h"

namespace tw::layout
{
namespace
{

// Inside a section the rows use its width less 10 pixels on either side.
constexpr int sectionMargin = 10;

// The control of one parameter; fixed width when given.
constexpr RowItem ctl (std::string_view id, int width = 0) { return { Slot::control, id, width }; }
constexpr RowItem pad { Slot::stepPad, {}, 0 };

// Body is 544 wide, so 524 inside: less 116 fixed and four gaps of 6, the four sharing knobs get
// 96 each.
constexpr RowItem body1[] { ctl ("body_wave", 116), ctl ("body_level"), ctl ("pitch_amt"), ctl ("pitch_time"), ctl ("pitch_bend") };
constexpr RowItem body2[] { ctl ("attack"), ctl ("hold"), ctl ("decay"), ctl ("decay_curve"), ctl ("phase") };
constexpr RowItem sub1[] { ctl ("sub_level"), ctl ("sub_decay") };
// 77 is the width each knob of the row above gets, (160 - 6) / 2, so this one lines up with the
// left column.
constexpr RowItem sub2[] { ctl ("sub_fade", 77) };
constexpr RowItem click1[] { ctl ("click_type", 100), ctl ("click_level") };
constexpr RowItem click2[] { ctl ("click_tone"), ctl ("click_decay") };
constexpr RowItem sample1[] { { Slot::sampleZone, {}, 0 } };
constexpr RowItem sample2[] { ctl ("smp_level"), ctl ("smp_pitch"), ctl ("smp_start"), ctl ("smp_decay") };
constexpr RowItem drive1[] { ctl ("drive_type", 110), ctl ("drive_amt"), ctl ("drive_tone") };
constexpr RowItem drive2[] { ctl ("drive_mix", 89), ctl ("drive_sub", 110) };
constexpr RowItem shape1[] { ctl ("punch"), ctl ("low_cut"), ctl ("eq_low") };
constexpr RowItem shape2[] { ctl ("eq_mid_freq"), ctl ("eq_mid"), ctl ("eq_high") };
constexpr RowItem rumble1[] { ctl ("rmb_on", 86), ctl ("rmb_delay", 90), ctl ("rmb_tune", 80), ctl ("rmb_output", 100),
                              ctl ("rmb_level"), ctl ("rmb_decay") };
constexpr RowItem rumble2[] { ctl ("rmb_feedback"), ctl ("rmb_drive"), ctl ("rmb_lp"), ctl ("rmb_duck"), ctl ("rmb_release") };
constexpr RowItem seq1[] { pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad, pad };
// All widths are fixed here and fill the inner width exactly: 742 of items and seven gaps of 6
// make 784. Widening an item means taking the same amount from another, such as the free place.
constexpr RowItem seq2[] { ctl ("seq_on", 70), { Slot::playButton, {}, 70 }, { Slot::patternButton, {}, 96 },
                           ctl ("seq_rate", 84), { Slot::free, {}, 170 }, ctl ("seq_len", 84),
                           ctl ("seq_swing", 84), ctl ("seq_human", 84) };
constexpr RowItem tune1[] { ctl ("key", 64), ctl ("octave", 58), ctl ("scale", 104), ctl ("link"), ctl ("track") };
constexpr RowItem tune2[] { ctl ("fine"), ctl ("glide"), ctl ("vel_sens"), ctl ("clip", 56), ctl ("ceiling"), ctl ("out_gain") };

// Sections 174 high hold two rows of 62 at +34 and +102; Tune & Output two of 77 at +34 and +117.
constexpr Row allRows[] {
    { section::body, 34, 62, 6, body1 },         { section::body, 102, 62, 6, body2 },
    { section::sub, 34, 62, 6, sub1 },           { section::sub, 102, 62, 6, sub2 },
    { section::click, 34, 62, 6, click1 },       { section::click, 102, 62, 6, click2 },
    { section::sample, 36, 58, 6, sample1 },     { section::sample, 102, 62, 2, sample2 },
    { section::drive, 34, 62, 6, drive1 },       { section::drive, 102, 62, 6, drive2 },
    { section::shape, 34, 62, 6, shape1 },       { section::shape, 102, 62, 6, shape2 },
    { section::rumble, 34, 62, 6, rumble1 },     { section::rumble, 102, 62, 6, rumble2 },
    { section::sequencer, 34, 62, 4, seq1 },     { section::sequencer, 110, 84, 6, seq2 },
    { section::tuneOutput, 34, 77, 5, tune1 },   { section::tuneOutput, 117, 77, 3, tune2 },
};

} // namespace

std::span<const Row> rows() { return allRows; }

juce::Rectangle<int> lockPadBounds (juce::Rectangle<int> s)
{
    return { s.getRight() - 54, s.getY() + 7, 44, 18 };
}

// The result has a rectangle for every item, empty places included, so its indices match
// row.items. The fixed widths and gaps must leave room for the sharing items, because the shared
// width has no lower limit.
std::vector<juce::Rectangle<int>> placeRow (const Row& row, juce::Rectangle<int> sectionBounds)
{
    const int inner = sectionBounds.getWidth() - 2 * sectionMargin;
    const int n = (int) row.items.size();

    int fixedWidth = 0, sharing = 0;
    for (const auto& item : row.items)
    {
        fixedWidth += item.width;
        sharing += item.width == 0 ? 1 : 0;
    }

    // A row with only fixed items would divide by zero without the test. The division rounds down,
    // so a few pixels may stay unused at the right: sixteen step pads share 724 and get 45 each,
    // leaving 4.
    const int shared = sharing > 0 ? (inner - fixedWidth - row.gap * (n - 1)) / sharing : 0;

    std::vector<juce::Rectangle<int>> placed;
    placed.reserve ((size_t) n);

    int x = sectionBounds.getX() + sectionMargin;
    for (const auto& item : row.items)
    {
        const int w = item.width > 0 ? item.width : shared;
        placed.emplace_back (x, sectionBounds.getY() + row.top, w, row.height);
        x += w + row.gap;
    }

    return placed;
}

juce::Rectangle<int> transportButtonBounds (juce::Rectangle<int> place)
{
    // A switch's button sits at max((h - 42) / 2, 0) in its place; see ToggleCtl.
    return place.withY (place.getY() + juce::jmax ((place.getHeight() - 42) / 2, 0)).withHeight (28);
}

// One gap is counted for each tile, the last included, and tileRowWidth has that extra gap built
// in. Four tiles are 296 wide and the last ends at 1224, which is 16 from the panel's right edge.
// numTiles must not be zero.
juce::Rectangle<int> tileBounds (int index, int numTiles)
{
    const int w = (tileRowWidth - tileGap * numTiles) / numTiles;
    return { tileRowX + index * (w + tileGap), tileRowY, w, tileRowHeight };
}

} // namespace tw::layout
