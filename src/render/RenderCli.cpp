#include "render/RenderCli.h"

#include "plugin/Pattern.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateSanitiser.h"
#include "shared/MusicalKeys.h"
#include "sound-design/FactoryPresets.h"
#include "sound-design/SoundDesign.h"

#include <algorithm>
#include <memory>

namespace tw::render
{
namespace
{

constexpr const char* toolName = "kickrender";
constexpr double minBpm = 20.0;
constexpr double maxBpm = 300.0;
constexpr double defaultBpm = 128.0;
constexpr juce::int64 maxInputBytes = 128 * 1024 * 1024;   // a state with a 40 MB sample fits easily
constexpr const char* patternChars = ".xXgrt";

struct WhatName
{
    const char* word;
    Export what;
};

constexpr WhatName whatNames[] = {
    { "hit", Export::Hit }, { "loop", Export::Loop }, { "kick-loop", Export::KickLoop },
    { "rumble", Export::Rumble }, { "midi", Export::Midi },
};

const char* wordFor (Export what)
{
    for (const auto& w : whatNames)
        if (w.what == what)
            return w.word;
    return "";
}

std::optional<int> parseKey (juce::String text)
{
    // The plug-in names keys with sharps; the command line takes flats too.
    static const char* const flats[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    text = text.trim();
    for (size_t i = 0; i < 12; ++i)
        if (text.equalsIgnoreCase (mw::keys::noteNames[i]) || text.equalsIgnoreCase (flats[i]))
            return (int) i;
    return std::nullopt;
}

// A plain decimal number ("128", "126.5"); JUCE's own conversion accepts trailing rubbish.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
        || t == ".")
        return std::nullopt;
    return t.getDoubleValue();
}

// A pattern preset's name, or 1 to 16 characters of step notation.
std::optional<juce::String> parsePattern (const juce::String& text)
{
    for (const auto& p : patternPresets())
        if (text.trim().equalsIgnoreCase (p.name))
            return p.text;
    if (text.isEmpty() || text.length() > 16 || ! text.containsOnly (patternChars))
        return std::nullopt;
    return text;
}

int editDistance (const juce::String& a, const juce::String& b)
{
    const int n = a.length(), m = b.length();
    std::vector<int> row ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        row[(size_t) j] = j;
    for (int i = 1; i <= n; ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int above = row[(size_t) j];
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[(size_t) m];
}

int factoryIndex (const juce::String& name)
{
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name.trim()))
            return (int) i;
    return -1;
}

juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

juce::String quoted (const juce::File& f)
{
    return quoted (f.getFullPathName());
}

juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void say (juce::OutputStream& stream, const juce::String& line)
{
    stream << line << "\n";
    stream.flush();
}

int fail (juce::OutputStream& err, const juce::String& message, int code)
{
    say (err, juce::String (toolName) + ": " + message);
    return code;
}

// Reads an input file whole, with a message fit for the user when it cannot be.
std::optional<juce::MemoryBlock> readInput (const juce::File& file, const char* kind, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read " + juce::String (kind) + " " + quoted (file)
                + (file.isDirectory() ? ": it is a folder" : ": no such file");
        return std::nullopt;
    }
    if (file.getSize() > maxInputBytes)
    {
        error = "cannot read " + juce::String (kind) + " " + quoted (file) + ": larger than 128 MB";
        return std::nullopt;
    }
    juce::MemoryBlock data;
    juce::FileInputStream in (file);
    if (! in.openedOk() || in.readIntoMemoryBlock (data) != (size_t) file.getSize())
    {
        error = "cannot read " + juce::String (kind) + " " + quoted (file) + ": permission denied or read error";
        return std::nullopt;
    }
    return data;
}

//==================================================================================================
// One option and its value, given as "--name value" or "--name=value".
class ArgReader
{
public:
    explicit ArgReader (const juce::StringArray& a) : args (a) {}

    bool done() const { return index >= args.size(); }
    juce::String next() { return args[index++]; }

    bool value (const juce::String& option, const juce::String& inlineValue, bool hasInline, juce::String& v,
                juce::String& error)
    {
        if (hasInline)
        {
            v = inlineValue;
            return true;
        }
        if (done())
        {
            error = option + " needs a value (see " + toolName + " --help)";
            return false;
        }
        v = next();
        return true;
    }

private:
    const juce::StringArray& args;
    int index = 0;
};

//==================================================================================================
// Reading the command line, one argument at a time, into a request.

// A request being read, with what the checks at the end need to know.
struct Parse
{
    KickRenderRequest request;
    int sources = 0;        // --preset, --preset-file, --state, --all-factory seen
    bool output = false;    // -o seen
    bool outDir = false;    // --out-dir seen
};

void addWhat (KickRenderRequest& r, Export what)
{
    if (std::find (r.what.begin(), r.what.end(), what) == r.what.end())
        r.what.push_back (what);
}

// A word that is no option: what to render.
bool readWhat (const juce::String& word, KickRenderRequest& r, juce::String& error)
{
    if (word == "all")
    {
        for (const auto& w : whatNames)
            addWhat (r, w.what);
        return true;
    }

    const auto* w = std::find_if (std::begin (whatNames), std::end (whatNames),
                                  [&] (const WhatName& n) { return word == n.word; });
    if (w == std::end (whatNames))
    {
        error = "unknown render " + quoted (word) + ": use hit, loop, kick-loop, rumble, midi or all";
        return false;
    }
    addWhat (r, w->what);
    return true;
}

bool needsNonEmpty (const juce::String& value, const juce::String& message, juce::String& error)
{
    if (value.isEmpty())
        error = message;
    return value.isNotEmpty();
}

// What one option does with its value (empty for options without one); false with error set.
using OptionAction = bool (*) (Parse&, const juce::String& option, const juce::String& value, juce::String& error);

struct OptionRule
{
    const char* names[2];   // the second may be null
    bool takesValue;
    OptionAction apply;
};

const OptionRule optionRules[] = {
    { { "-h", "--help" }, false, [] (Parse& p, const juce::String&, const juce::String&, juce::String&)
      { p.request.help = true; return true; } },

    { { "--list-presets" }, false, [] (Parse& p, const juce::String&, const juce::String&, juce::String&)
      { p.request.listPresets = true; return true; } },

    { { "--preset" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String&)
      {
          p.request.source = KickRenderRequest::Source::factoryPreset;
          p.request.presetName = v;
          ++p.sources;
          return true;
      } },

    { { "--preset-file", "--state" }, true, [] (Parse& p, const juce::String& option, const juce::String& v, juce::String& error)
      {
          if (! needsNonEmpty (v, option + " needs a file", error))
              return false;
          p.request.source = option == "--state" ? KickRenderRequest::Source::savedState
                                                 : KickRenderRequest::Source::presetFile;
          p.request.sourceFile = resolvePath (v);
          ++p.sources;
          return true;
      } },

    { { "--all-factory" }, false, [] (Parse& p, const juce::String&, const juce::String&, juce::String&)
      {
          p.request.source = KickRenderRequest::Source::allFactory;
          ++p.sources;
          return true;
      } },

    { { "--key" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          p.request.key = parseKey (v);
          if (! p.request.key)
              error = "bad key " + quoted (v) + ": use C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#, Ab, A, A#, Bb or B";
          return p.request.key.has_value();
      } },

    { { "--octave" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          const auto t = v.trim();
          if (t != "0" && t != "1" && t != "2")
          {
              error = "bad octave " + quoted (v) + ": use 0, 1 or 2";
              return false;
          }
          p.request.octave = t.getIntValue();
          return true;
      } },

    { { "--bpm", "--tempo" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          p.request.bpm = parseNumber (v);
          if (p.request.bpm && *p.request.bpm >= minBpm && *p.request.bpm <= maxBpm)
              return true;
          error = "tempo " + quoted (v) + " is out of range: use a number from 20 to 300";
          return false;
      } },

    { { "--pattern" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          p.request.pattern = parsePattern (v);
          if (! p.request.pattern)
              error = "bad pattern " + quoted (v)
                      + ": use 1 to 16 of x X g r t . (on, accent, ghost, roll x2, roll x3, off) or a pattern name";
          return p.request.pattern.has_value();
      } },

    { { "-o", "--output" }, true, [] (Parse& p, const juce::String& option, const juce::String& v, juce::String& error)
      {
          if (! needsNonEmpty (v, option + " needs a file", error))
              return false;
          p.request.output = resolvePath (v);
          p.output = true;
          return true;
      } },

    { { "--out-dir" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          if (! needsNonEmpty (v, "--out-dir needs a folder", error))
              return false;
          p.request.outDir = resolvePath (v);
          p.outDir = true;
          return true;
      } },
};

const OptionRule* findOption (const juce::String& option)
{
    for (const auto& rule : optionRules)
        for (const auto* name : rule.names)
            if (name != nullptr && option == name)
                return &rule;
    return nullptr;
}

// Reads the next argument, with the option's value when it takes one.
bool readArgument (ArgReader& reader, Parse& p, juce::String& error)
{
    const auto arg = reader.next();
    if (! arg.startsWith ("-"))
        return readWhat (arg, p.request, error);

    // "--name=value"; single-dash options take their value as the next argument only.
    const bool hasInline = arg.startsWith ("--") && arg.containsChar ('=');
    const auto option = hasInline ? arg.upToFirstOccurrenceOf ("=", false, false) : arg;
    const auto inlineValue = hasInline ? arg.fromFirstOccurrenceOf ("=", false, false) : juce::String();

    const auto* rule = findOption (option);
    if (rule == nullptr)
    {
        error = "unknown option " + quoted (arg) + " (see " + toolName + " --help)";
        return false;
    }

    juce::String value;
    if (rule->takesValue && ! reader.value (option, inlineValue, hasInline, value, error))
        return false;
    return rule->apply (p, option, value, error);
}

// What is wrong with the request as a whole, or nothing.
juce::String combinationProblem (const Parse& p)
{
    const auto& r = p.request;
    if (r.what.empty())
        return "say what to render: hit, loop, kick-loop, rumble, midi or all (see " + juce::String (toolName) + " --help)";
    if (p.sources > 1)
        return "choose one sound: --preset, --preset-file, --state or --all-factory";
    if (p.output && p.outDir)
        return "choose one destination: -o FILE or --out-dir DIR";
    if (p.output && (r.what.size() > 1 || r.source == KickRenderRequest::Source::allFactory))
        return "-o writes one file; use --out-dir for several";
    if (p.output && r.output.isDirectory())
        return "-o " + quoted (r.output) + " is a folder; use --out-dir for a folder";
    if (p.output && r.what.front() == Export::Midi && ! r.output.hasFileExtension ("mid;midi"))
        return "-o " + quoted (r.output) + ": a MIDI file must end in .mid";
    if (p.output && r.what.front() != Export::Midi && ! r.output.hasFileExtension ("wav"))
        return "-o " + quoted (r.output) + ": a WAV file must end in .wav";
    if (p.outDir && r.outDir.existsAsFile())
        return "--out-dir " + quoted (r.outDir) + " is a file, not a folder";
    return {};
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
                const int index = factoryIndex (request.presetName);
                if (index < 0)
                {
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
                if (! readInput (request.sourceFile, "preset file", error))
                    return false;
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
                const auto xml = state::readXml (data->getData(), (int) data->getSize());
                if (xml == nullptr || ! xml->hasTagName ("Thudwell"))
                {
                    error = "cannot read saved state " + quoted (request.sourceFile)
                            + ": not a saved Talven Kick Rumble state";
                    return false;
                }
                processor.setStateInformation (data->getData(), (int) data->getSize());
                return true;
            }

            case KickRenderRequest::Source::allFactory:
                break;
        }
        return true;
    }

    void loadFactory (int index) { processor.setCurrentProgram (index); }

    // The loaded sound with the key, octave, pattern and tempo asked for on the command line.
    Sound sound() const
    {
        auto s = snapshotOf (processor);
        if (request.key)
            s.settings.key = *request.key;
        if (request.octave)
            s.settings.octave = *request.octave;
        if (request.pattern)
            setSteps (s.pattern, *request.pattern);
        s.bpm = request.bpm.value_or (defaultBpm);
        return s;
    }

    // Writes one file; returns it, or an empty File with error set.
    juce::File write (const Sound& sound, Export what, juce::String& error) const
    {
        if (request.output != juce::File())
        {
            if (writeExportFile (sound, what, request.output))
                return request.output;
            error = "couldn't write " + quoted (request.output);
            return {};
        }

        const auto folder = request.outDir != juce::File() ? request.outDir : exportFolder();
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
        for (int i = 0; i < (int) pattern.steps.size(); ++i)
            pattern.steps[(size_t) i] = stepCodeForChar (i < text.length() ? text[i] : juce::juce_wchar ('.'));
        pattern.length = juce::jlimit (1, 16, text.length());
    }

    const KickRenderRequest& request;
    // Only loads sounds: it stays out of the key link, and nothing ever plays through it.
    ThudwellProcessor processor { mw::MarlLink::Presence::offline };
};

int listPresets (juce::OutputStream& out)
{
    say (out, "Factory presets (--preset NAME):");
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        say (out, "  " + juce::String ((int) i + 1).paddedLeft (' ', 2) + "  " + presets[i].name.paddedRight (' ', 24)
                      + presets[i].style);
    say (out, "Patterns (--pattern NAME):");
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

juce::StringArray closestPresetNames (const juce::String& typed, int count)
{
    const auto needle = typed.trim().toLowerCase();
    std::vector<std::pair<int, juce::String>> scored;
    for (const auto& p : factoryPresets())
    {
        const auto name = p.name.toLowerCase();
        // A name that contains what was typed (or the other way round) is as good as a near miss.
        const int score = needle.isNotEmpty() && (name.contains (needle) || needle.contains (name))
                              ? 0
                              : editDistance (needle, name);
        scored.emplace_back (score, p.name);
    }
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    juce::StringArray names;
    for (size_t i = 0; i < scored.size() && names.size() < count; ++i)
        names.add (quoted (scored[i].second));
    return names;
}

std::optional<KickRenderRequest> parseKickRenderArgs (const juce::StringArray& args, juce::String& error)
{
    Parse p;
    ArgReader reader (args);

    while (! reader.done())
        if (! readArgument (reader, p, error))
            return std::nullopt;

    if (p.request.help || p.request.listPresets)
        return p.request;

    error = combinationProblem (p);
    if (error.isNotEmpty())
        return std::nullopt;
    return p.request;
}

int runKickRender (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    juce::String error;
    const auto request = parseKickRenderArgs (args, error);
    if (! request)
        return fail (err, error, exitBadInput);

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
            say (out, "[" + juce::String (i + 1) + "/" + juce::String (sounds) + "] " + factoryPresets()[(size_t) i].name);
        }
        const auto sound = job.sound();

        for (auto what : request->what)
        {
            const auto file = job.write (sound, what, error);
            if (file == juce::File())
                return fail (err, error, exitFailed);
            say (out, "Wrote " + file.getFullPathName());
            ++written;
        }
    }

    if (batch)
        say (out, "Done: " + juce::String (written) + " files from " + juce::String (sounds) + " presets.");
    return exitOk;
}

} // namespace tw::render
