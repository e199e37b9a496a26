/*
 * Defines the plug-in's parameters in one table and derives everything else from it.
 * buildCatalogue fills the table through three small factory functions, and paramDefs builds it
 * once and hands out the same vector from then on. createLayout turns each entry into a JUCE
 * parameter, using rangeFor for the knob's travel and formatParamValue for the text shown, while
 * findParamDef and helpFor look entries up by id. The group string set while building is also what
 * belongsToTrack tests later, so group names are more than headings.
 */
#include "plugin/ParamCatalogue.h"

#include "shared/MusicalKeys.h"

namespace tw
{
namespace
{

// The four numbers are minimum, maximum, default and centre, in that order, and swapping two of
// them still compiles. A centre of 0 asks for an even scale; a positive one must lie strictly
// between minimum and maximum, because rangeFor derives a skew from it.
ParamDef floatParam (const char* id, const char* name, const char* label, const char* unit,
                     float lo, float hi, float def, float centre, const char* help)
{
    ParamDef d;
    d.id = id; d.name = name; d.label = label; d.unit = unit; d.help = help;
    d.kind = ParamDef::continuous;
    d.minValue = lo; d.maxValue = hi; d.defaultValue = def; d.centre = centre;
    return d;
}

// Takes the array size from its type, so a name added to a shared key list reaches the choices
// without a count to update here.
template <size_t n>
juce::StringArray namesOf (const std::array<const char*, n>& names)
{
    return juce::StringArray (names.data(), (int) n);
}

// The value of a choice is its index, so the range follows from the list: six entries give 0 to 5.
// Hosts store values scaled to 0 to 1, so index 2 of six is 2 / 5 = 0.4, and adding an entry
// shifts what saved automation points to.
ParamDef choiceParam (const char* id, const char* name, const char* label,
                      const juce::StringArray& choices, int def, const char* help)
{
    ParamDef d;
    d.id = id; d.name = name; d.label = label; d.help = help;
    d.kind = ParamDef::choice;
    d.choices = choices;
    d.minValue = 0.0f;
    d.maxValue = (float) (d.choices.size() - 1);
    d.defaultValue = (float) def;
    return d;
}

// A switch is kept as a float like the other kinds, 0 or 1, so one defaultValue field serves them
// all; createLayout turns it back into a bool by comparing with 0.5.
ParamDef onOffParam (const char* id, const char* name, const char* label, bool def, const char* help)
{
    ParamDef d;
    d.id = id; d.name = name; d.label = label; d.help = help;
    d.kind = ParamDef::onOff;
    d.minValue = 0.0f; d.maxValue = 1.0f; d.defaultValue = def ? 1.0f : 0.0f;
    return d;
}

// The order of the calls is the order of the catalogue and of the host's parameter list. Ids are
// the lasting names: Settings::visit, the pattern changes and saved states refer to parameters by
// them, so a name, label or help text can be reworded freely but an id cannot.
std::vector<ParamDef> buildCatalogue()
{
    std::vector<ParamDef> defs;
    std::string group;
    // Captures group by reference, so each entry gets the value group has at the moment of the
    // call. Assign the group before adding its entries, or they land in the previous one.
    auto add = [&] (ParamDef d) { d.group = group; defs.push_back (std::move (d)); };

    group = "tune";
    add (choiceParam ("key", "Key", "KEY", namesOf (mw::keys::noteNames), 5,
                      "The note the kick is tuned to. Set it to your track's key so the kick and bass don't fight."));
    add (choiceParam ("octave", "Octave", "OCTAVE", { "0", "1", "2" }, 1,
                      "Which octave the kick sits in. Octave 1 is the usual techno range (33-62 Hz)."));
    add (floatParam ("fine", "Fine Tune", "FINE", "ct", -100.0f, 100.0f, 0.0f, 0.0f, "Fine tuning in cents."));
    // scale and link have no field in Settings, so the engine does not see them; the other five
    // entries of this group do.
    add (choiceParam ("scale", "Scale", "SCALE", namesOf (mw::keys::scaleNames), 0,
                      "The track's scale. Shared with the other Talven plugins through Talven Link."));
    add (onOffParam ("link", "Talven Link", "LINK", false,
                     "Follow the key set in the other Talven plugins in this project (and share yours with them)."));
    add (onOffParam ("track", "Key Track", "TRACK", true,
                     "MIDI notes above or below C2 (MIDI 36) transpose the kick. Off: every note plays the tuned kick."));
    add (floatParam ("glide", "Glide", "GLIDE", "ms", 0.0f, 500.0f, 0.0f, 80.0f,
                     "When a new note arrives while the kick still rings, its pitch slides there (808-style)."));

    group = "body";
    add (choiceParam ("body_wave", "Body Wave", "WAVE", { "Sine", "Warm", "Triangle", "Round Square", "Analog" }, 0,
                      "The shape of the body oscillator. Sine is clean, Warm and Analog add harmonics, Round Square is fat and hard."));
    add (floatParam ("body_level", "Body Level", "LEVEL", "", 0.0f, 1.0f, 0.85f, 0.0f,
                     "How loud the body (the pitched punch of the kick) is."));
    add (floatParam ("pitch_amt", "Pitch Amount", "PITCH", "st", 0.0f, 60.0f, 30.0f, 0.0f,
                     "How far above the key the kick starts before it drops. More = more punch and click."));
    // With a centre of 60 the middle of the knob gives 60 ms, although the range runs from 5 to
    // 500; an even scale would put 252.5 ms there.
    add (floatParam ("pitch_time", "Pitch Time", "P.TIME", "ms", 5.0f, 500.0f, 60.0f, 60.0f,
                     "How long the pitch takes to fall to the key. Short = tight, long = zappy."));
    add (floatParam ("pitch_bend", "Pitch Bend", "BEND", "", 0.0f, 1.0f, 0.35f, 0.0f,
                     "The shape of the pitch drop: 0 falls fast then slow (punchy), 1 falls evenly (laser)."));
    add (floatParam ("attack", "Attack", "ATTACK", "ms", 0.0f, 20.0f, 0.0f, 4.0f,
                     "Fade-in at the start. Leave at 0 for maximum punch."));
    add (floatParam ("hold", "Hold", "HOLD", "ms", 0.0f, 300.0f, 20.0f, 60.0f,
                     "How long the body stays at full level before it decays."));
    add (floatParam ("decay", "Decay", "DECAY", "ms", 40.0f, 4000.0f, 450.0f, 500.0f,
                     "How long the body rings. Short for minimal, long for boomy kicks."));
    add (floatParam ("decay_curve", "Decay Curve", "CURVE", "", 0.0f, 1.0f, 0.5f, 0.0f,
                     "0 fades evenly, 1 drops quickly then hangs on."));
    add (floatParam ("phase", "Start Phase", "PHASE", "deg", 0.0f, 180.0f, 30.0f, 0.0f,
                     "Where the wave starts. Higher values give a sharper click at the very start."));

    group = "sub";
    add (floatParam ("sub_level", "Sub Level", "LEVEL", "", 0.0f, 1.0f, 0.5f, 0.0f,
                     "A clean sine on the key that is never distorted. It keeps the low end solid under a dirty kick."));
    add (floatParam ("sub_decay", "Sub Decay", "DECAY", "ms", 40.0f, 6000.0f, 700.0f, 700.0f,
                     "How long the sub tail rings."));
    add (floatParam ("sub_fade", "Sub Fade-In", "FADE", "ms", 0.0f, 100.0f, 15.0f, 20.0f,
                     "Lets the punch through first, then brings in the sub."));

    group = "click";
    // Labels such as LEVEL, TYPE and DECAY recur in several groups. Only the id has to be unique,
    // and the full name tells the parameters apart in the host.
    add (choiceParam ("click_type", "Click Type", "TYPE", { "Beater", "Tick", "Noise", "Wood", "Metal", "Snap" }, 0,
                      "The transient on top: a beater hitting the skin, a sharp tick, noise, wood, metal or a 909-style snap."));
    add (floatParam ("click_level", "Click Level", "LEVEL", "", 0.0f, 1.0f, 0.35f, 0.0f,
                     "How loud the click is. More click cuts through on small speakers."));
    add (floatParam ("click_tone", "Click Tone", "TONE", "Hz", 500.0f, 12000.0f, 3000.0f, 3000.0f,
                     "How bright the click is."));
    add (floatParam ("click_decay", "Click Decay", "DECAY", "ms", 1.0f, 200.0f, 12.0f, 20.0f,
                     "How long the click lasts."));

    group = "sample";
    add (floatParam ("smp_level", "Sample Level", "LEVEL", "", 0.0f, 1.0f, 0.7f, 0.0f,
                     "How loud the dropped-in sample is."));
    add (floatParam ("smp_pitch", "Sample Pitch", "PITCH", "st", -24.0f, 24.0f, 0.0f, 0.0f,
                     "Transposes the sample."));
    // The empty unit makes this show as a percentage, so the upper limit of 0.9 reads "90%".
    add (floatParam ("smp_start", "Sample Start", "START", "", 0.0f, 0.9f, 0.0f, 0.0f,
                     "Skips the start of the sample (use just its tail, or its middle)."));
    add (floatParam ("smp_decay", "Sample Decay", "DECAY", "ms", 10.0f, 4000.0f, 4000.0f, 400.0f,
                     "Fades the sample out early."));

    group = "drive";
    add (choiceParam ("drive_type", "Drive Type", "TYPE", { "Soft", "Tape", "Tube", "Hard Clip", "Fold", "Crush", "Rectify" }, 1,
                      "The distortion character. Soft and Tape are warm, Tube adds even harmonics, Hard Clip and Fold are aggressive, Crush is lo-fi."));
    add (floatParam ("drive_amt", "Drive", "DRIVE", "", 0.0f, 1.0f, 0.25f, 0.0f,
                     "How hard the kick is driven."));
    add (floatParam ("drive_tone", "Drive Tone", "TONE", "Hz", 500.0f, 18000.0f, 9000.0f, 4000.0f,
                     "Darkens the distortion."));
    add (floatParam ("drive_mix", "Drive Mix", "MIX", "", 0.0f, 1.0f, 1.0f, 0.0f,
                     "Blends the clean and the driven kick."));
    add (onOffParam ("drive_sub", "Drive the Sub", "DRIVE SUB", false,
                     "Also distort the sub layer. Off keeps the low end clean."));

    group = "shape";
    add (floatParam ("punch", "Punch", "PUNCH", "", -1.0f, 1.0f, 0.2f, 0.0f,
                     "Transient shaper: turn up for a harder attack, down for a softer, rounder kick."));
    add (floatParam ("low_cut", "Low Cut", "LOW CUT", "Hz", 10.0f, 80.0f, 25.0f, 30.0f,
                     "Removes rumble below this. 25-35 Hz keeps the kick tight on club systems."));
    add (floatParam ("eq_low", "Low", "LOW", "dB", -12.0f, 12.0f, 0.0f, 0.0f, "Low shelf at 90 Hz."));
    add (floatParam ("eq_mid_freq", "Mid Frequency", "MID FREQ", "Hz", 150.0f, 3000.0f, 400.0f, 500.0f,
                     "Where the mid band sits. 250-500 Hz is where kicks sound boxy."));
    // The range is lopsided and evenly scaled, so 0 dB sits at 18 / 27, two thirds of the knob's
    // travel, not in the middle.
    add (floatParam ("eq_mid", "Mid", "MID", "dB", -18.0f, 9.0f, -3.0f, 0.0f,
                     "Cut to remove boxiness, boost for a knockier kick."));
    add (floatParam ("eq_high", "High", "HIGH", "dB", -12.0f, 12.0f, 0.0f, 0.0f,
                     "High shelf at 5 kHz: more or less click and air."));

    group = "rumble";
    add (onOffParam ("rmb_on", "Rumble On", "RUMBLE", true,
                     "Turns on the rumble: the dark, ducked low-end tail of Berlin and hypnotic techno."));
    add (floatParam ("rmb_level", "Rumble Amount", "AMOUNT", "", 0.0f, 1.0f, 0.45f, 0.0f,
                     "How loud the rumble is."));
    add (floatParam ("rmb_decay", "Rumble Decay", "DECAY", "", 0.0f, 1.0f, 0.6f, 0.0f,
                     "The size of the space the rumble comes from: small = tight, large = long and washy."));
    // The default is an index: 2 selects "1/16". Inserting an entry before it would change both
    // the default here and the meaning of rmb_delay in Settings.
    add (choiceParam ("rmb_delay", "Rumble Delay", "DELAY", { "Off", "1/32", "1/16", "1/8", "3/16", "1/4" }, 2,
                      "Echoes in time with your track, so the rumble rolls between the kicks."));
    add (floatParam ("rmb_feedback", "Rumble Feedback", "FEEDBACK", "", 0.0f, 0.9f, 0.35f, 0.0f,
                     "How many echoes. More = a rolling, hypnotic rumble."));
    add (floatParam ("rmb_drive", "Rumble Drive", "DRIVE", "", 0.0f, 1.0f, 0.4f, 0.0f,
                     "Distorts the rumble so it growls."));
    add (floatParam ("rmb_lp", "Rumble Low-pass", "LOW-PASS", "Hz", 60.0f, 1000.0f, 220.0f, 200.0f,
                     "Keeps only the low end of the rumble. Lower = darker and deeper."));
    add (onOffParam ("rmb_tune", "Tune the Rumble", "TUNED", true,
                     "Makes the rumble ring on the kick's key, so it hums in tune with your track."));
    add (floatParam ("rmb_duck", "Rumble Duck", "DUCK", "", 0.0f, 1.0f, 0.85f, 0.0f,
                     "How much the rumble gets out of the way of each kick (sidechain)."));
    add (floatParam ("rmb_release", "Duck Release", "RELEASE", "ms", 20.0f, 1000.0f, 220.0f, 200.0f,
                     "How quickly the rumble swells back after each kick."));
    add (choiceParam ("rmb_output", "Rumble Output", "OUTPUT", { "Main", "Separate" }, 0,
                      "Main: rumble is mixed in. Separate: rumble goes to the plugin's second stereo output so you can mix it on its own track."));

    group = "out";
    add (floatParam ("vel_sens", "Velocity", "VELOCITY", "", 0.0f, 1.0f, 0.5f, 0.0f,
                     "How much softer notes play quieter."));
    add (onOffParam ("clip", "Clipper", "CLIP", true, "A soft clipper on the output: louder kicks without overs."));
    add (floatParam ("ceiling", "Ceiling", "CEILING", "dB", -12.0f, 0.0f, -0.8f, 0.0f, "The clipper's ceiling."));
    add (floatParam ("out_gain", "Output", "OUTPUT", "dB", -24.0f, 12.0f, 0.0f, 0.0f, "Output level."));

    group = "seq";
    // The sequencer parameters are not part of Settings. Rate, swing, length and humanize travel
    // in Pattern together with the steps, and this switch is read separately.
    add (onOffParam ("seq_on", "Sequencer On", "SEQ", true,
                     "Plays the step pattern in time with your DAW while it plays. Turn off to trigger with MIDI only."));
    add (choiceParam ("seq_rate", "Step Rate", "RATE", { "1/16", "1/8", "1/8T", "1/16T" }, 0, "How long each step is."));
    add (floatParam ("seq_swing", "Swing", "SWING", "", 0.0f, 0.6f, 0.0f, 0.0f,
                     "Pushes every second step later for a shuffled groove."));
    // A continuous parameter that takes whole numbers only: rangeFor and formatParamValue both
    // treat this id as a special case, so renaming it means changing them too.
    add (floatParam ("seq_len", "Pattern Length", "LENGTH", "", 1.0f, 16.0f, 16.0f, 0.0f,
                     "How many steps before the pattern repeats. Odd lengths make the kick drift against the bar."));
    add (floatParam ("seq_human", "Humanize", "HUMAN", "", 0.0f, 1.0f, 0.0f, 0.0f,
                     "Small random changes to timing and loudness, like a drummer."));

    group = "steps";
    // Counts from 1 because the ids run from step1 to step16, the same names changesForPatternText
    // writes.
    for (int n = 1; n <= 16; ++n)
    {
        // The order of the choices must match StepCode, as the index is the code. (n - 1) % 4 is 0
        // for steps 1, 5, 9 and 13, which start On, so a new instance plays the "Four to the
        // floor" pattern.
        auto d = choiceParam ("", "", "", { "Off", "On", "Accent", "Ghost", "Roll x2", "Roll x3" },
                              (n - 1) % 4 == 0 ? 1 : 0,
                              "Click to switch this step on or off. Right-click for accent, ghost and rolls.");
        // Id, name and label are set here because they are assembled from n; the empty strings
        // above only fill the arguments.
        d.id = "step" + juce::String (n);
        d.name = "Step " + juce::String (n);
        d.label = juce::String (n);
        add (std::move (d));
    }

    return defs;
}

} // namespace

// A function-local static is built on the first call, and C++ makes other threads wait until it is
// complete. Since the vector never changes afterwards, references and pointers to its entries stay
// valid until the program shuts down.
const std::vector<ParamDef>& paramDefs()
{
    static const std::vector<ParamDef> defs = buildCatalogue();
    return defs;
}

// A linear search, fine for a table of 75 entries but not meant for the audio thread's inner
// loops. An unknown id gives nullptr, so callers have to test the result.
const ParamDef* findParamDef (juce::StringRef id)
{
    for (auto& d : paramDefs())
        if (d.id == id)
            return &d;
    return nullptr;
}

// Chooses the text by unit, with values from 1000 upwards moving to the larger unit: 9000 Hz
// becomes "9.0 kHz", 450 ms stays "450 ms" and 4000 ms becomes "4.00 s".
juce::String formatParamValue (const juce::String& id, const juce::String& unit, float v)
{
    // Has to come before the unit tests: the pattern length has an empty unit, so 16 would
    // otherwise reach the last line and read "1600%". The cast loses nothing for the whole numbers
    // this range yields.
    if (id == "seq_len")
        return juce::String ((int) v) + " steps";

    if (unit == "Hz")
        return v >= 1000.0f ? juce::String (v / 1000.0f, 1) + " kHz"
                            : juce::String (juce::roundToInt (v)) + " Hz";

    if (unit == "ms")
    {
        if (v >= 1000.0f)
            return juce::String (v / 1000.0f, 2) + " s";
        // String (v, 0) would mean "default precision", so whole milliseconds are rounded.
        return (v < 10.0f ? juce::String (v, 1) : juce::String (juce::roundToInt (v))) + " ms";
    }

    if (unit == "dB")  return juce::String (v, 1) + " dB";
    if (unit == "st")  return juce::String (v, 1) + " st";
    if (unit == "ct")  return juce::String (juce::roundToInt (v)) + " ct";
    // The two bytes are the UTF-8 form of the degree sign. CharPointer_UTF8 is needed because a
    // juce::String built from a plain char pointer expects ASCII.
    if (unit == "deg") return juce::String (juce::roundToInt (v)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));

    // Everything without a unit is a fraction: 0.35 reads "35%", and punch, which runs from -1 to
    // 1, reads "-100%" to "100%".
    return juce::String (juce::roundToInt (v * 100.0f)) + "%";
}

// An unknown id gives an empty string, so a caller need not check the id first.
juce::String helpFor (const juce::String& id)
{
    if (auto* d = findParamDef (id))
        return d->name + ": " + d->help;
    return {};
}

juce::NormalisableRange<float> rangeFor (const ParamDef& def)
{
    // The third argument is the step size: 1 makes the pattern length snap to whole steps, 0
    // leaves the value continuous. The last one, a skew of 1, is an even scale until the next
    // statement replaces it.
    juce::NormalisableRange<float> range (def.minValue, def.maxValue, def.id == "seq_len" ? 1.0f : 0.0f, 1.0f);
    // Bends the scale so that centre lies at half the travel. For pitch_time, 60 is (60 - 5) /
    // (500 - 5) = 0.111 of the range, which gives a skew of about 0.32 and more room for the short
    // times. Zero is skipped because it marks an even scale.
    if (def.centre > 0.0f)
        range.setSkewForCentre (def.centre);
    return range;
}

// Tells the tuning and pattern parameters from those that shape the sound. The test compares group
// strings, so renaming one of these groups in buildCatalogue without changing it here would
// silently move its parameters to the other side.
bool belongsToTrack (const ParamDef& def)
{
    return def.group == "tune" || def.group == "seq" || def.group == "steps";
}

// Meant for the constructor of the processor's AudioProcessorValueTreeState, which takes over the
// parameters. The definitions stay in the catalogue, so display code can still look them up by id.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto& d : paramDefs())
    {
        // The 1 is JUCE's version hint, which Audio Unit hosts use to order parameters. A
        // parameter added in a later release should get a higher hint, while existing ones keep
        // theirs.
        const juce::ParameterID pid { d.id, 1 };

        switch (d.kind)
        {
            case ParamDef::continuous:
            {
                // The text function outlives this loop, so it captures its own copies of the two
                // strings instead of a reference to the loop variable.
                auto id = d.id;
                auto unit = d.unit;
                auto attributes = juce::AudioParameterFloatAttributes()
                                      .withLabel (d.unit)
                                      .withStringFromValueFunction ([id, unit] (float v, int) { return formatParamValue (id, unit, v); });
                // The default is passed in the parameter's own unit, such as 450 for decay; JUCE
                // applies the range to get the host's 0 to 1 value.
                layout.add (std::make_unique<juce::AudioParameterFloat> (pid, d.name, rangeFor (d), d.defaultValue, attributes));
                break;
            }
            case ParamDef::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, d.name, d.choices, (int) d.defaultValue));
                break;
            // Handles the on/off kind and would catch any kind added later as well, so a new kind
            // needs its own case above or it becomes a switch.
            default:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, d.name, d.defaultValue > 0.5f));
                break;
        }
    }

    return layout;
}

} // namespace tw
