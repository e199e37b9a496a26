#pragma once

// Where everything sits on the main panel, in design pixels of the 1240 x 916 panel. The tables
// are plain data; one helper turns a row of a section into rectangles.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace tw::layout
{

inline constexpr int panelWidth = 1240;
inline constexpr int panelHeight = 916;

struct Box
{
    int x, y, w, h;

    juce::Rectangle<int> toRect() const { return { x, y, w, h }; }
};

// The top bar and the two displays.
inline constexpr Box prevButton     { 200, 16, 30, 32 };
inline constexpr Box presetButton   { 232, 16, 232, 32 };
inline constexpr Box nextButton     { 466, 16, 30, 32 };
inline constexpr Box surpriseButton { 504, 16, 118, 32 };
inline constexpr Box hitButton      { 628, 16, 58, 32 };
inline constexpr Box wordsBox       { 696, 16, 250, 32 };
inline constexpr Box makeButton     { 950, 16, 76, 32 };
inline constexpr Box historyBar     { 1034, 10, 190, 26 };
inline constexpr Box linkLabel      { 1034, 38, 190, 18 };
inline constexpr Box hitDisplay     { 16, 74, 804, 170 };
inline constexpr Box scope          { 828, 74, 396, 170 };
inline constexpr Box statusLabel    { 20, 892, 1200, 20 };

//==================================================================================================
// The nine framed sections, in panel order. An empty lock key: the section has no LOCK pad.
struct SectionPlace
{
    const char* title;
    const char* lockKey;
    Box bounds;
};

inline constexpr std::array<SectionPlace, 9> sections { {
    { "Body",          "body",   { 16, 254, 544, 174 } },
    { "Sub",           "sub",    { 568, 254, 180, 174 } },
    { "Click",         "click",  { 756, 254, 220, 174 } },
    { "Sample layer",  "",       { 984, 254, 240, 174 } },
    { "Drive",         "drive",  { 16, 436, 320, 174 } },
    { "Shape & EQ",    "shape",  { 344, 436, 280, 174 } },
    { "Rumble",        "rumble", { 632, 436, 592, 174 } },
    { "Sequencer",     "",       { 16, 618, 804, 204 } },
    { "Tune & Output", "",       { 828, 618, 396, 204 } },
} };

namespace section
{
inline constexpr int body = 0, sub = 1, click = 2, sample = 3, drive = 4, shape = 5, rumble = 6,
                     sequencer = 7, tuneOutput = 8;
}

// The LOCK pad in the top-right corner of a section.
juce::Rectangle<int> lockPadBounds (juce::Rectangle<int> sectionBounds);

//==================================================================================================
// What occupies a place in a row.
enum class Slot
{
    control,        // the parameter control of `id`
    sampleZone,
    stepPad,        // the next step pad, in index order
    playButton,
    patternButton,
    free            // an empty place
};

struct RowItem
{
    Slot slot;
    std::string_view id;   // parameter id, for Slot::control
    int width;             // fixed width; 0 = share what the fixed items leave, equally
};

// One row of controls inside a section: its top relative to the section's top, its height, the
// gap between neighbours, and its items left to right across the section's inner width.
struct Row
{
    int section;
    int top;
    int height;
    int gap;
    std::span<const RowItem> items;
};

// Left-to-right rectangles of a row's items, inside `sectionBounds`.
std::vector<juce::Rectangle<int>> placeRow (const Row& row, juce::Rectangle<int> sectionBounds);

// Every row of the panel.
std::span<const Row> rows();

// The PLAY and PATTERN buttons are lower than their row's place: 28 high, level with the row's
// switches.
juce::Rectangle<int> transportButtonBounds (juce::Rectangle<int> place);

//==================================================================================================
// The drag tiles share one row at the bottom.
inline constexpr int tileRowY = 830, tileRowHeight = 58, tileRowX = 16, tileRowWidth = 1216, tileGap = 8;

juce::Rectangle<int> tileBounds (int index, int numTiles);

} // namespace tw::layout
