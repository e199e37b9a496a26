// The command-line renderer itself: the sound each job loads, the files it writes, the help and
// the listings. Reading the arguments lives in RenderCliArgs.cpp.

#include "render/RenderCli.h"

#include "model/FactoryPresets.h"
#include "model/Pattern.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateSanitiser.h"
#include "render/RenderCliWords.h"
#include "shared/UntrustedFile.h"
#include "sound-design/SoundDesign.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace tw::render
{
namespace
{

using namespace cli;

// Job::sound uses this tempo whenever --bpm is absent, whatever the source. The help quotes the
// number as text.
constexpr double defaultBpm = 128.0;
// The product, 134217728, fits an int, which the (int) casts of the data size in Job::loadSource
// rely on. The tooLarge message in readInput spells the limit out as text, so the two change
// together.
constexpr juce::int64 maxInputBytes = 128 * 1024 * 1024;   // a state with a 40 MB sample fits easily

// Levenshtein distance over code points. juce::String indexes UTF-8 by walking from its start,
// which made the old loop over a long typed name take minutes.
int editDistance (std::u32string_view a, std::u32string_view b)
{
    const auto n = a.size(), m = b.size();
    // One row of the distance table is enough. After round i, row[j] is the distance between the
    // first i code points of a and the first j of b, so memory grows with b alone.
    std::vector<int> row (m + 1);
    // Row zero: reaching the first j code points of b from an empty text takes j insertions. If a
    // is empty the main loop never runs and the result is m.
    for (size_t j = 0; j <= m; ++j)
        row[j] = (int) j;
    for (size_t i = 1; i <= n; ++i)
    {
        // Holds the previous round's value at j - 1, which the write to row[j - 1] has already
        // replaced by the time it is needed.
        int diagonal = row[0];
        row[0] = (int) i;
        for (size_t j = 1; j <= m; ++j)
        {
            const int above = row[j];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of dropping a[i - 1], inserting b[j - 1], or stepping on from the
            // diagonal, which is free when both code points match. For "kik" against "kick" the
            // last row comes out as 3 2 1 1 1, so the distance is 1.
            row[j] = std::min ({ above + 1, row[j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[m];
}

// Finds a preset by name, ignoring case and any white space around the typed name. The result
// counts from 0 and is passed to setCurrentProgram as it is; -1 means no preset has that name.
int factoryIndex (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name.trim()))
            return (int) i;
    return -1;
}

void say (juce::OutputStream& stream, const juce::String& line)
{
    // Flushing after each line makes the progress of a long batch visible while it runs, even when
    // the stream is buffered.
    stream << line << "\n";
    stream.flush();
}

// Hands back the code it was given, so a caller can report a problem and leave in a single return
// statement.
int fail (juce::OutputStream& err, const juce::String& message, int code)
{
    say (err, juce::String (toolName) + ": " + message);
    return code;
}

// Reads an input file whole (a regular file of at most maxInputBytes), with a message fit for
// the user when it cannot be.
std::optional<juce::MemoryBlock> readInput (const juce::File& file, const char* kind, juce::String& error)
{
    auto contents = mw::files::readRegularFile (file, maxInputBytes);
    // Built before the switch because each failing outcome starts its message with it; a
    // successful read leaves error untouched.
    const auto cannotRead = "cannot read " + juce::String (kind) + " " + quoted (file) + ": ";

    switch (contents.outcome)
    {
        // Moves the bytes into the result instead of copying what may be many megabytes.
        case mw::files::ReadOutcome::read:      return std::move (contents.bytes);
        case mw::files::ReadOutcome::missing:   error = cannotRead + "no such file"; break;
        case mw::files::ReadOutcome::notAFile:  error = cannotRead + (file.isDirectory() ? "it is a folder" : "not a regular file"); break;
        case mw::files::ReadOutcome::tooLarge:  error = cannotRead + "larger than 128 MB"; break;
        case mw::files::ReadOutcome::failed:    error = cannotRead + "permission denied or read error"; break;
    }
    // Reached by the failing outcomes only, with error already set.
    return std::nullopt;
}

//==================================================================================================
// The sound one render job starts from, loaded by a private processor.
class Job
{
public:
    explicit Job (const KickRenderRequest& r) : request (r) {}

    // Loads the requested source (not for Source::allFactory); error set on failure.
    bool loadSource (juce::String& error)
    {
        switch (request.source)
        {
            case KickRenderRequest::Source::factoryPreset:
            {
                // The name is first looked up here, so a mistyped or empty one gets through the
                // argument reader and fails at this point.
                const int index = factoryIndex (request.presetName);
                if (index < 0)
                {
                    // closestPresetNames returns its names already in quotes, so they are only
                    // joined here.
                    error = "unknown preset " + quoted (request.presetName) + "; closest: "
                            + closestPresetNames (request.presetName).joinIntoString (", ")
                            + " (see " + toolName + " --list-presets)";
                    return false;
                }
                processor.setCurrentProgram (index);
                return true;
            }

            case KickRenderRequest::Source::presetFile:
            {
                // Only the check and its specific message are wanted: the bytes are dropped, and
                // loadPresetFile is given the path instead.
                if (! readInput (request.sourceFile, "preset file", error))
                    return false;
                // An empty result is the sign that the file held no usable preset.
                if (SoundDesign (processor).loadPresetFile (request.sourceFile).isEmpty())
                {
                    error = "cannot read preset file " + quoted (request.sourceFile) + ": not a Talven Kick Rumble preset";
                    return false;
                }
                return true;
            }

            case KickRenderRequest::Source::savedState:
            {
                const auto data = readInput (request.sourceFile, "saved state", error);
                if (! data)
                    return false;
                // setStateInformation returns nothing, so data that is not a state has to be
                // caught before it is called. Without this check a wrong file would go on to be
                // rendered as whatever sound the processor then held.
                const auto xml = state::readXml (data->getData(), (int) data->getSize());
                if (xml == nullptr || ! xml->hasTagName ("Thudwell"))
                {
                    error = "cannot read saved state " + quoted (request.sourceFile)
                            + ": not a saved Talven Kick Rumble state";
                    return false;
                }
                processor.setStateInformation (data->getData(), (int) data->getSize());
                // A render without the sample the state holds is not the sound that was saved.
                if (const auto leftOut = processor.takeLeftOutSample())
                {
                    error = "cannot use the sample layer " + quoted (leftOut->name) + " of saved state "
                            + quoted (request.sourceFile) + ": " + leftOut->reason;
                    return false;
                }
                return true;
            }

            // Nothing to load yet: runKickRender calls loadFactory before it takes each sound.
            case KickRenderRequest::Source::allFactory:
                break;
        }
        return true;
    }

    // Puts the next preset of a batch into the same processor, replacing the one before. The index
    // counts from 0, and the call has to come before sound().
    void loadFactory (int index) { processor.setCurrentProgram (index); }

    // The loaded sound with the key, octave, pattern and tempo asked for on the command line.
    Sound sound() const
    {
        // The changes below go into this snapshot and not into the processor, so each preset of a
        // batch starts from its own key, octave and pattern. An option that was not given leaves
        // the loaded value alone.
        auto s = snapshotOf (processor);
        if (request.key)
            s.settings.key = *request.key;
        if (request.octave)
            s.settings.octave = *request.octave;
        if (request.pattern)
            setSteps (s.pattern, *request.pattern);
        // Set in every case, because the tempo in the snapshot is one reported by a host, and
        // there is no host here.
        s.bpm = request.bpm.value_or (defaultBpm);
        return s;
    }

    // Writes one file; returns it, or an empty File with error set.
    juce::File write (const Sound& sound, Export what, juce::String& error) const
    {
        // An explicit path is used exactly as given, so a second write would replace the first.
        // combinationProblem prevents that by refusing -o with several renders or with
        // --all-factory.
        if (request.output != juce::File())
        {
            if (writeExportFile (sound, what, request.output))
                return request.output;
            error = "couldn't write " + quoted (request.output);
            return {};
        }

        const auto folder = request.outDir != juce::File() ? request.outDir : exportFolder();
        // The file name is chosen by exportFileIn from the sound and the kind of render; an empty
        // File coming back means the write failed.
        auto file = exportFileIn (folder, sound, what);
        if (file == juce::File())
            error = "couldn't write the " + juce::String (wordFor (what)) + " of " + quoted (sound.presetName)
                    + " into " + quoted (folder);
        return file;
    }

private:
    // Step notation over the pattern; a text shorter than 16 steps sets the pattern's length.
    static void setSteps (Pattern& pattern, const juce::String& text)
    {
        // Runs over the whole array and not just the text, so no step of the loaded pattern
        // survives behind a short one. "x..x" sets the first four steps, turns the rest off and
        // gives a length of 4.
        for (int i = 0; i < (int) pattern.steps.size(); ++i)
            pattern.steps[(size_t) i] = stepCodeForChar (i < text.length() ? text[i] : juce::juce_wchar ('.'));
        // parsePattern checks the length of typed steps but passes the text of a ready-made
        // pattern through unchecked; the limit covers both.
        pattern.length = juce::jlimit (1, 16, text.length());
    }

    // A reference and not a copy, so the request has to outlive the job. In runKickRender it is
    // declared first and therefore destroyed last.
    const KickRenderRequest& request;
    // Only loads sounds: it stays out of the key link, and nothing ever plays through it.
    ThudwellProcessor processor { mw::MarlLink::Presence::offline };
};

int listPresets (juce::OutputStream& out)
{
    say (out, "Factory presets (--preset NAME):");
    const auto& presets = factoryPresets();
    // Numbers start at 1 and are padded to two places, names to 24, so the styles line up in a
    // column. The numbers are for reading only: --preset looks up names.
    for (size_t i = 0; i < presets.size(); ++i)
        say (out, "  " + juce::String ((int) i + 1).paddedLeft (' ', 2) + "  " + presets[i].name.paddedRight (' ', 24)
                      + presets[i].style);
    say (out, "Patterns (--pattern NAME):");
    // Either column works as the value of --pattern, since parsePattern takes names and step
    // notation.
    for (const auto& p : patternPresets())
        say (out, "  " + p.text + "  " + p.name);
    return exitOk;
}

} // namespace

//==================================================================================================
juce::String kickRenderUsage()
{
    return "Usage: kickrender WHAT... [--preset NAME | --preset-file FILE | --state FILE | --all-factory] "
           "[--key NOTE] [--octave N] [--bpm BPM] [--pattern STEPS] [-o FILE | --out-dir DIR]";
}

juce::String kickRenderHelp()
{
    // The figures in this text, such as the 40 presets, the tempo range and its default, are typed
    // in and not taken from the constants, so they have to be changed along with the code.
    return kickRenderUsage() + "\n"
           "\n"
           "Renders Talven Kick Rumble kicks and loops to files, the same ones the plug-in's drag tiles make,\n"
           "without a DAW. Audio is 24-bit stereo WAV at 48 kHz; MIDI is a four-bar Standard MIDI File.\n"
           "Loops carry their tempo and key (an ACID chunk), hits their note (a sampler chunk), and the\n"
           "MIDI file its tempo, so DAWs and samplers place and tune them without guessing.\n"
           "\n"
           "WHAT (one or more):\n"
           "  hit          one kick (rumble off), ending 20 ms after it fades below -66 dB\n"
           "  loop         four bars of the pattern, kick and rumble\n"
           "  kick-loop    four bars of the pattern, kick only\n"
           "  rumble       four bars of the pattern, rumble only\n"
           "  midi         the pattern as MIDI: note 36 (C2) on channel 1, 960 ticks per quarter note,\n"
           "               laid out at 120 BPM\n"
           "  all          all five\n"
           "\n"
           "The sound (one of these; default: the factory preset \"Init Kick\"):\n"
           "  --preset NAME        a factory preset by name, any case (list them with --list-presets)\n"
           "  --preset-file FILE   a user preset file (.twpreset); it holds no key or pattern\n"
           "  --state FILE         a saved plug-in state, as a host stores it (sample layer included)\n"
           "  --all-factory        every factory preset in turn (40 of them), with a progress line each\n"
           "\n"
           "Changes on top of the sound:\n"
           "  --key NOTE           the kick's key: C, C#, Db, D, ... B\n"
           "  --octave N           0, 1 or 2\n"
           "  --bpm BPM            tempo of the loops, 20 to 300 (default 128); loop names carry it\n"
           "  --pattern STEPS      1 to 16 steps, one character each: x on, X accent, g ghost, r roll x2,\n"
           "                       t roll x3, . off (e.g. \"X...x...x...x.rt\"); fewer than 16 set the\n"
           "                       pattern length; or the name of a ready-made pattern (\"Gallop\")\n"
           "\n"
           "Where the files go (default: Documents/Talven Techno/Talven Kick Rumble/Exports):\n"
           "  -o, --output FILE    exactly this file, replaced if it exists (one file only; .wav or .mid)\n"
           "  --out-dir DIR        this folder, created if missing\n"
           "Files in a folder are named like the plug-in names them, e.g. Talven-Kick-Init-Kick-Hit-F1.wav\n"
           "or Talven-Kick-Init-Kick-Loop-F1-128bpm.wav, and are never overwritten: a taken name gets a\n"
           "number. A file only appears once it is complete.\n"
           "\n"
           "Other:\n"
           "  --list-presets       the factory presets and the ready-made patterns\n"
           "  -h, --help           this text\n"
           "\n"
           "Examples:\n"
           "  kickrender hit loop --preset \"Init Kick\" --key A --bpm 132 --out-dir renders\n"
           "  kickrender hit --all-factory --out-dir pack\n"
           "  kickrender midi --pattern \"x..gx...x..gx...\" -o gallop.mid\n"
           "\n"
           "Exit status: 0 when every file was written, 1 when a render or a write failed, 2 for bad\n"
           "arguments or input (nothing is written then).\n";
}

// The order of the steps matters. Leading white space goes before the cut, so it uses up none of
// the 64 code points; trailing white space goes after it, because the cut itself can fall just
// behind a space.
std::u32string presetNameKey (const juce::String& typed)
{
    std::u32string key;
    const auto text = typed.trimStart();
    // Moving a pointer along visits each code point once, where indexing the string would start
    // over from its beginning each time.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && key.size() < (size_t) maxComparedCodePoints;)
        key += (char32_t) juce::CharacterFunctions::toLowerCase (p.getAndAdvance());
    while (! key.empty() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) key.back()))
        key.pop_back();
    return key;
}

juce::StringArray closestPresetNames (const juce::String& typed, int count)
{
    // An empty needle would be found in every name, so the containment test below leaves it out.
    // It is then scored by edit distance, which is simply the length of each name.
    const auto needle = presetNameKey (typed);
    std::vector<std::pair<int, juce::String>> scored;
    for (const auto& p : factoryPresets())
    {
        const auto name = presetNameKey (p.name);
        // A name that contains what was typed (or the other way round) is as good as a near miss.
        const int score = ! needle.empty() && (name.find (needle) != name.npos || needle.find (name) != needle.npos)
                              ? 0
                              : editDistance (needle, name);
        // "init" scores 0 against "Init Kick" because the name contains it, and "Int Kick" scores
        // 1 for its missing letter. The name is kept as the preset spells it, not as the
        // lower-case key.
        scored.emplace_back (score, p.name);
    }
    // Stable, so presets with equal scores stay in factory order and the same typing gives the
    // same suggestions.
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::StringArray names;
    // Both limits are needed: there may be fewer presets than count, and a count of zero or less
    // gives an empty list.
    for (size_t i = 0; i < scored.size() && names.size() < count; ++i)
        names.add (quoted (scored[i].second));
    return names;
}

// No file is written before the arguments are read and the source is loaded, which is what lets
// exitBadInput promise that nothing was written. From the first write on, a failure returns
// exitFailed instead.
int runKickRender (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    juce::String error;
    const auto request = parseKickRenderArgs (args, error);
    if (! request)
        return fail (err, error, exitBadInput);

    // Help and listings are answered before a Job exists, so neither builds a processor. Help wins
    // when both were asked for.
    if (request->help)
    {
        out << kickRenderHelp();
        out.flush();
        return exitOk;
    }
    if (request->listPresets)
        return listPresets (out);

    Job job (*request);
    if (! job.loadSource (error))
        return fail (err, error, exitBadInput);

    const bool batch = request->source == KickRenderRequest::Source::allFactory;
    const int sounds = batch ? (int) factoryPresets().size() : 1;
    int written = 0;

    for (int i = 0; i < sounds; ++i)
    {
        if (batch)
        {
            job.loadFactory (i);
            // Printed before the renders of this preset, so the line names the one being worked
            // on.
            say (out, "[" + juce::String (i + 1) + "/" + juce::String (sounds) + "] " + factoryPresets()[(size_t) i].name);
        }
        // Taken once per preset, after loadFactory, and used for each of its files, so they all
        // agree on settings and name.
        const auto sound = job.sound();

        for (auto what : request->what)
        {
            const auto file = job.write (sound, what, error);
            // The first failed write ends the whole run. Files already written stay where they
            // are, and the remaining ones are not tried.
            if (file == juce::File())
                return fail (err, error, exitFailed);
            say (out, "Wrote " + file.getFullPathName());
            ++written;
        }
    }

    // Two kinds of render over 40 presets are reported as 80 files. A single sound gets no
    // summary, as its "Wrote" lines already say it all.
    if (batch)
        say (out, "Done: " + juce::String (written) + " files from " + juce::String (sounds) + " presets.");
    return exitOk;
}

} // namespace tw::render
