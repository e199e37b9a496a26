#pragma once

#include "render/ExportFiles.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace tw::render
{

// The command-line renderer ("kickrender"): the same renders and files as the editor's drag
// tiles, for many kicks at once and without a DAW. The executable is a thin shell around
// runKickRender, so everything it does can be called, and tested, in-process.

struct KickRenderRequest
{
    enum class Source { factoryPreset, presetFile, savedState, allFactory };

    std::vector<Export> what;                 // in the order asked, without repeats
    Source source = Source::factoryPreset;
    juce::String presetName { "Init Kick" };  // Source::factoryPreset
    juce::File sourceFile;                    // Source::presetFile, Source::savedState

    std::optional<int> key;                   // 0 = C ... 11 = B
    std::optional<int> octave;                // 0 ... 2
    std::optional<double> bpm;                // 20 ... 300
    std::optional<juce::String> pattern;      // step notation, 1 to 16 characters

    juce::File output;                        // -o: the one file to write
    juce::File outDir;                        // --out-dir; neither: the export folder

    bool help = false;
    bool listPresets = false;
};

// Exit codes.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;      // a render or a file write failed
inline constexpr int exitBadInput = 2;    // bad arguments, unknown preset, unreadable input

// Reads the arguments (without the program name). Relative paths resolve against the current
// working directory. On failure returns nothing and sets error to a one-line message.
std::optional<KickRenderRequest> parseKickRenderArgs (const juce::StringArray& args, juce::String& error);

juce::String kickRenderUsage();   // the one-line synopsis
juce::String kickRenderHelp();    // everything --help prints

// Factory preset names closest to a mistyped one, best first (at most `count`).
juce::StringArray closestPresetNames (const juce::String& typed, int count = 3);

// A typed name as closestPresetNames compares it: lower case, without surrounding white space,
// and cut to maxComparedCodePoints code points (every preset name is far shorter), so the work
// of a comparison is bounded whatever was typed.
inline constexpr int maxComparedCodePoints = 64;
std::u32string presetNameKey (const juce::String& typed);

// Runs the tool: writes what it did to out, a one-line message per problem to err, and returns
// an exit code. Needs JUCE's message manager (the shell creates one).
int runKickRender (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err);

} // namespace tw::render
