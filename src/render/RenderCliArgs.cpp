// Reading kickrender's command line into a request: one table of options, a reader per
// argument, and the checks of the request as a whole.

#include "render/RenderCli.h"

#include "render/RenderCliWords.h"
#include "shared/MusicalKeys.h"

#include <algorithm>

namespace tw::render
{
namespace
{

using namespace cli;

// Both ends of the range are allowed. The error message for --bpm and the help repeat the numbers
// as text.
constexpr double minBpm = 20.0;
constexpr double maxBpm = 300.0;
// Case counts here: x is a plain step and X an accented one, so the text must not be folded to
// lower case on its way to Job::setSteps.
constexpr const char* patternChars = ".xXgrt";

std::optional<int> parseKey (juce::String text)
{
    // The plug-in names keys with sharps; the command line takes flats too.
    static const char* const flats[]  = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    text = text.trim();
    // The position in either table is the key number, so "C#" and "Db" both give 1 and "B" gives
    // 11. Case is ignored, which makes "b" the note B and "bb" B flat. Spellings in neither table,
    // such as "Cb", give nothing.
    for (size_t i = 0; i < 12; ++i)
        if (text.equalsIgnoreCase (mw::keys::noteNames[i]) || text.equalsIgnoreCase (flats[i]))
            return (int) i;
    return std::nullopt;
}

// A plain decimal number ("128", "126.5"); JUCE's own conversion accepts trailing rubbish.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto t = text.trim();
    // Signs and exponents are no allowed characters, so "-5" and "1e3" are refused. "1.2.3" fails
    // because its first and last points differ, while ".5" and "5." pass.
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
        || t == ".")
        return std::nullopt;
    return t.getDoubleValue();
}

// A pattern preset's name, or 1 to 16 characters of step notation.
std::optional<juce::String> parsePattern (const juce::String& text)
{
    // Names come first, so a ready-made pattern wins over reading the same text as steps. White
    // space is trimmed for this comparison only; in step notation a space is an error.
    for (const auto& p : patternPresets())
        if (text.trim().equalsIgnoreCase (p.name))
            return p.text;
    if (text.isEmpty() || text.length() > 16 || ! text.containsOnly (patternChars))
        return std::nullopt;
    return text;
}

// getChildFile returns an absolute path as it is, so both kinds can be passed. The options refuse
// an empty value first, since that would resolve to the working directory itself.
juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

//==================================================================================================
// One option and its value, given as "--name value" or "--name=value".
class ArgReader
{
public:
    explicit ArgReader (const juce::StringArray& a) : args (a) {}

    bool done() const { return index >= args.size(); }
    // Call only while done() is false: past the end, the StringArray returns an empty string that
    // would look like a real argument.
    juce::String next() { return args[index++]; }

    bool value (const juce::String& option, const juce::String& inlineValue, bool hasInline, juce::String& v,
                juce::String& error)
    {
        // An inline value is used even when empty, as in "--preset=", and no further argument is
        // consumed.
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
        // Taken as it stands, even with a leading dash, so "-o -a.wav" names the file "-a.wav".
        v = next();
        return true;
    }

private:
    // Refers to the caller's array, which must stay alive and unchanged while it is being read.
    const juce::StringArray& args;
    int index = 0;
};

//==================================================================================================
// Reading the command line, one argument at a time, into a request.

// A request being read, with what the checks at the end need to know.
struct Parse
{
    KickRenderRequest request;
    // A count and not a flag, so giving the same sound option twice is refused as well.
    int sources = 0;        // --preset, --preset-file, --state, --all-factory seen
    bool output = false;    // -o seen
    bool outDir = false;    // --out-dir seen
};

// A repeated render keeps its first place: "loop all" gives loop, hit, kick-loop, rumble, midi.
// Without the check the same file would be rendered twice.
void addWhat (KickRenderRequest& r, Export what)
{
    if (std::find (r.what.begin(), r.what.end(), what) == r.what.end())
        r.what.push_back (what);
}

// A word that is no option: what to render.
bool readWhat (const juce::String& word, KickRenderRequest& r, juce::String& error)
{
    // Handled apart from whatNames, because it stands for the whole table and not for one Export.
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

// Returns whether the value is usable and touches error only when it is not, so an option can test
// and report in one step.
bool needsNonEmpty (const juce::String& value, const juce::String& message, juce::String& error)
{
    if (value.isEmpty())
        error = message;
    return value.isNotEmpty();
}

// What one option does with its value (empty for options without one); false with error set.
using OptionAction = bool (*) (Parse&, const juce::String& option, const juce::String& value, juce::String& error);

// Names in one rule share an action. The action is told which name was typed, so it can tell them
// apart or repeat it in a message.
struct OptionRule
{
    const char* names[2];   // the second may be null
    bool takesValue;
    OptionAction apply;
};

// A new option needs only a new row here, as findOption and readArgument work from the table. The
// lambdas capture nothing, which is what lets them convert to the plain function pointer in
// OptionAction. A rule with one name leaves the second pointer null.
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
          // The two options differ only in how Job::loadSource will read the file. Whether it
          // exists is not checked until then.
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
          // parseKey's empty result doubles as the failure sign. As with the other plain settings,
          // a later --key replaces an earlier one.
          p.request.key = parseKey (v);
          if (! p.request.key)
              error = "bad key " + quoted (v) + ": use C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#, Ab, A, A#, Bb or B";
          return p.request.key.has_value();
      } },

    { { "--octave" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          const auto t = v.trim();
          // Compared as text because getIntValue turns anything that is not a number into 0, which
          // is a valid octave.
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
          // The optional is tested before it is read. Text that is no number and a number outside
          // the range end in the same message.
          if (p.request.bpm && *p.request.bpm >= minBpm && *p.request.bpm <= maxBpm)
              return true;
          error = "tempo " + quoted (v) + " is out of range: use a number from 20 to 300";
          return false;
      } },

    { { "--pattern" }, true, [] (Parse& p, const juce::String&, const juce::String& v, juce::String& error)
      {
          // Holds step notation from here on: a pattern name has already been replaced by its
          // steps.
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

// The match is exact, with no abbreviations and no folding of case. The pointer leads into the
// static table, so it stays valid.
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
    // Anything without a leading dash is a render name, including an empty argument, which then
    // fails as unknown.
    if (! arg.startsWith ("-"))
        return readWhat (arg, p.request, error);

    // "--name=value"; single-dash options take their value as the next argument only.
    const bool hasInline = arg.startsWith ("--") && arg.containsChar ('=');
    // Split at the first equals sign only, so "--out-dir=a=b" gives the option "--out-dir" and the
    // folder "a=b".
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
    // This check has to stay ahead of the ones that call r.what.front(), which needs at least one
    // element.
    if (r.what.empty())
        return "say what to render: hit, loop, kick-loop, rumble, midi or all (see " + juce::String (toolName) + " --help)";
    if (p.sources > 1)
        return "choose one sound: --preset, --preset-file, --state or --all-factory";
    if (p.output && p.outDir)
        return "choose one destination: -o FILE or --out-dir DIR";
    // Past this point -o goes with exactly one render, so the extension checks need to look at the
    // first entry only.
    if (p.output && (r.what.size() > 1 || r.source == KickRenderRequest::Source::allFactory))
        return "-o writes one file; use --out-dir for several";
    if (p.output && r.output.isDirectory())
        return "-o " + quoted (r.output) + " is a folder; use --out-dir for a folder";
    // hasFileExtension ignores case and takes a list separated by semicolons, so ".MID" and
    // ".midi" pass too.
    if (p.output && r.what.front() == Export::Midi && ! r.output.hasFileExtension ("mid;midi"))
        return "-o " + quoted (r.output) + ": a MIDI file must end in .mid";
    if (p.output && r.what.front() != Export::Midi && ! r.output.hasFileExtension ("wav"))
        return "-o " + quoted (r.output) + ": a WAV file must end in .wav";
    // Only an existing file is refused; a folder that does not exist yet is accepted.
    if (p.outDir && r.outDir.existsAsFile())
        return "--out-dir " + quoted (r.outDir) + " is a file, not a folder";
    return {};
}

} // namespace

std::optional<KickRenderRequest> parseKickRenderArgs (const juce::StringArray& args, juce::String& error)
{
    Parse p;
    ArgReader reader (args);

    // Stops at the first bad argument, so error describes that one and the rest are not looked at.
    while (! reader.done())
        if (! readArgument (reader, p, error))
            return std::nullopt;

    // Returned before the combination checks, so "--help" works without saying what to render. The
    // loop has read every argument by then, so a bad one is still reported.
    if (p.request.help || p.request.listPresets)
        return p.request;

    // An empty string means no problem, so a successful parse also clears whatever error held
    // before.
    error = combinationProblem (p);
    if (error.isNotEmpty())
        return std::nullopt;
    return p.request;
}

} // namespace tw::render
