/*
 * Holds the built-in kick sounds as one constant list, each a name, a group and the few parameters
 * that differ from the defaults. buildFactoryPresets spells the list out, and factoryPresets
 * builds it on first use, keeps it for the rest of the program and hands out a reference. Nothing
 * here applies a preset or checks it: ids are strings and values plain floats, so a misspelled id
 * or an unsuitable value still compiles. Presets of one group stand next to each other, and the
 * list keeps the order written here.
 */
#include "model/FactoryPresets.h"

namespace tw
{
namespace
{

// Because a preset lists only its differences, changing a catalogue default alters each preset
// that does not name that parameter. "Spiral Rumble" names six, so its pitch_amt is whatever the
// catalogue says, and "Init Kick", with an empty list, is the defaults themselves. Presets that
// set rmb_level do not set rmb_on and so rely on its default; those that set rmb_on to 0.0f name
// no other rmb_ parameter. Choices are written as floats too: body_wave 4.0f in "Tresor Concrete"
// stands for the wave that renderVoiceTable handles as case 4.
std::vector<FactoryPreset> buildFactoryPresets()
{
    // Every parameter a preset does not name keeps its catalogue default: presets are applied
    // with the other sound parameters reset.
    return {
        { "Init Kick", "Basics", {} },
        { "Berghain Rumble", "Berlin", {
            { "pitch_amt", 28.0f }, { "pitch_time", 55.0f }, { "decay", 380.0f }, { "sub_level", 0.55f },
            { "sub_decay", 600.0f }, { "click_type", 0.0f }, { "click_level", 0.3f }, { "click_tone", 2500.0f },
            { "drive_type", 1.0f }, { "drive_amt", 0.35f }, { "drive_tone", 6000.0f }, { "eq_mid", -5.0f },
            { "eq_mid_freq", 350.0f }, { "rmb_level", 0.6f }, { "rmb_decay", 0.7f }, { "rmb_delay", 2.0f },
            { "rmb_feedback", 0.4f }, { "rmb_drive", 0.5f }, { "rmb_lp", 180.0f }, { "rmb_duck", 0.9f },
            { "rmb_release", 240.0f }
        } },
        { "Warehouse Thump", "Berlin", {
            { "decay", 300.0f }, { "pitch_amt", 32.0f }, { "pitch_time", 45.0f }, { "click_type", 1.0f },
            { "click_level", 0.4f }, { "click_tone", 4000.0f }, { "drive_type", 2.0f }, { "drive_amt", 0.3f },
            { "rmb_level", 0.4f }, { "rmb_decay", 0.5f }, { "rmb_delay", 0.0f }, { "rmb_lp", 250.0f }
        } },
        { "Tresor Concrete", "Berlin", {
            { "body_wave", 4.0f }, { "drive_type", 3.0f }, { "drive_amt", 0.45f }, { "drive_tone", 5000.0f },
            { "eq_mid", -7.0f }, { "eq_mid_freq", 300.0f }, { "click_type", 3.0f }, { "click_level", 0.35f },
            { "click_tone", 1800.0f }, { "rmb_level", 0.5f }, { "rmb_delay", 3.0f }, { "rmb_feedback", 0.3f },
            { "rmb_drive", 0.6f }, { "rmb_lp", 160.0f }
        } },
        { "Dark Room", "Berlin", {
            { "pitch_amt", 22.0f }, { "pitch_time", 70.0f }, { "decay", 500.0f }, { "click_type", 2.0f },
            { "click_level", 0.15f }, { "click_tone", 1500.0f }, { "drive_type", 0.0f }, { "drive_amt", 0.2f },
            { "drive_tone", 3000.0f }, { "rmb_level", 0.7f }, { "rmb_decay", 0.85f }, { "rmb_delay", 4.0f },
            { "rmb_feedback", 0.45f }, { "rmb_lp", 140.0f }
        } },
        { "Ostgut Sub", "Berlin", {
            { "decay", 600.0f }, { "sub_level", 0.7f }, { "sub_decay", 1200.0f }, { "click_level", 0.2f },
            { "drive_amt", 0.15f }, { "rmb_level", 0.55f }, { "rmb_decay", 0.75f }, { "rmb_delay", 2.0f },
            { "rmb_feedback", 0.55f }, { "rmb_lp", 200.0f }
        } },
        { "Hard Techno Punch", "Hard Techno", {
            { "pitch_amt", 40.0f }, { "pitch_time", 40.0f }, { "pitch_bend", 0.2f }, { "decay", 350.0f },
            { "click_type", 0.0f }, { "click_level", 0.5f }, { "click_tone", 4000.0f }, { "drive_type", 3.0f },
            { "drive_amt", 0.7f }, { "drive_tone", 8000.0f }, { "punch", 0.6f }, { "eq_mid", -8.0f },
            { "eq_mid_freq", 400.0f }, { "eq_high", 3.0f }, { "rmb_level", 0.35f }, { "rmb_decay", 0.4f },
            { "rmb_delay", 2.0f }, { "rmb_feedback", 0.25f }, { "rmb_lp", 300.0f }, { "rmb_duck", 0.95f }
        } },
        { "Schranz Hammer", "Hard Techno", {
            { "body_wave", 3.0f }, { "pitch_amt", 36.0f }, { "pitch_time", 35.0f }, { "decay", 260.0f },
            { "drive_type", 3.0f }, { "drive_amt", 0.85f }, { "drive_tone", 7000.0f }, { "click_type", 4.0f },
            { "click_level", 0.3f }, { "click_tone", 5000.0f }, { "click_decay", 8.0f }, { "eq_mid", -10.0f },
            { "eq_mid_freq", 500.0f }, { "rmb_level", 0.3f }, { "rmb_delay", 1.0f }, { "rmb_feedback", 0.5f },
            { "rmb_lp", 350.0f }, { "rmb_drive", 0.7f }
        } },
        { "Distorted Gabber", "Hard Techno", {
            { "pitch_amt", 48.0f }, { "pitch_time", 80.0f }, { "pitch_bend", 0.5f }, { "decay", 700.0f },
            { "decay_curve", 0.3f }, { "drive_type", 6.0f }, { "drive_amt", 0.9f }, { "drive_tone", 9000.0f },
            { "click_type", 5.0f }, { "click_level", 0.4f }, { "click_tone", 6000.0f }, { "eq_mid", -4.0f },
            { "eq_mid_freq", 800.0f }, { "eq_high", 2.0f }, { "punch", 0.4f }, { "rmb_on", 0.0f }
        } },
        { "Tank Kick", "Hard Techno", {
            { "pitch_amt", 34.0f }, { "pitch_time", 50.0f }, { "decay", 420.0f }, { "drive_type", 4.0f },
            { "drive_amt", 0.55f }, { "drive_tone", 5500.0f }, { "click_type", 0.0f }, { "click_level", 0.4f },
            { "click_tone", 3500.0f }, { "rmb_level", 0.5f }, { "rmb_delay", 3.0f }, { "rmb_feedback", 0.35f },
            { "rmb_drive", 0.7f }, { "rmb_lp", 240.0f }
        } },
        { "Rave Pressure", "Hard Techno", {
            { "pitch_amt", 44.0f }, { "pitch_time", 60.0f }, { "pitch_bend", 0.45f }, { "decay", 480.0f },
            { "drive_type", 2.0f }, { "drive_amt", 0.65f }, { "drive_tone", 10000.0f }, { "punch", 0.5f },
            { "eq_low", 3.0f }, { "rmb_level", 0.45f }, { "rmb_delay", 2.0f }, { "rmb_feedback", 0.45f },
            { "rmb_lp", 260.0f }
        } },
        { "Hypnotic Roll", "Hypnotic", {
            { "decay", 320.0f }, { "pitch_amt", 26.0f }, { "pitch_time", 50.0f }, { "drive_type", 1.0f },
            { "drive_amt", 0.3f }, { "click_type", 1.0f }, { "click_level", 0.25f }, { "rmb_level", 0.7f },
            { "rmb_decay", 0.8f }, { "rmb_delay", 2.0f }, { "rmb_feedback", 0.65f }, { "rmb_drive", 0.45f },
            { "rmb_lp", 190.0f }, { "rmb_duck", 0.9f }, { "rmb_release", 160.0f }
        } },
        { "Deep Trance State", "Hypnotic", {
            { "pitch_amt", 20.0f }, { "pitch_time", 65.0f }, { "decay", 520.0f }, { "sub_level", 0.6f },
            { "drive_type", 0.0f }, { "drive_amt", 0.2f }, { "drive_tone", 4000.0f }, { "click_type", 2.0f },
            { "click_level", 0.12f }, { "click_tone", 2000.0f }, { "rmb_level", 0.65f }, { "rmb_decay", 0.9f },
            { "rmb_delay", 4.0f }, { "rmb_feedback", 0.6f }, { "rmb_lp", 150.0f }, { "rmb_release", 300.0f }
        } },
        { "Spiral Rumble", "Hypnotic", {
            { "decay", 280.0f }, { "rmb_level", 0.8f }, { "rmb_delay", 3.0f }, { "rmb_feedback", 0.7f },
            { "rmb_drive", 0.55f }, { "rmb_lp", 170.0f }
        } },
        { "Fog Machine", "Hypnotic", {
            { "decay", 450.0f }, { "click_level", 0.1f }, { "drive_amt", 0.3f }, { "rmb_level", 0.75f },
            { "rmb_decay", 0.95f }, { "rmb_delay", 0.0f }, { "rmb_drive", 0.35f }, { "rmb_lp", 130.0f },
            { "rmb_release", 400.0f }
        } },
        { "Dub Pulse", "Hypnotic", {
            { "out_gain", 1.0f }, { "pitch_amt", 18.0f }, { "pitch_time", 80.0f }, { "decay", 600.0f },
            { "click_type", 3.0f }, { "click_level", 0.25f }, { "click_tone", 1200.0f }, { "drive_type", 1.0f },
            { "drive_amt", 0.2f }, { "rmb_level", 0.6f }, { "rmb_delay", 5.0f }, { "rmb_feedback", 0.55f },
            { "rmb_lp", 220.0f }, { "rmb_release", 350.0f }
        } },
        { "Factory Floor", "Industrial", {
            { "body_wave", 4.0f }, { "drive_type", 5.0f }, { "drive_amt", 0.5f }, { "click_type", 4.0f },
            { "click_level", 0.35f }, { "click_tone", 4000.0f }, { "eq_mid", -6.0f }, { "eq_mid_freq", 600.0f },
            { "rmb_level", 0.5f }, { "rmb_delay", 2.0f }, { "rmb_feedback", 0.4f }, { "rmb_drive", 0.8f },
            { "rmb_lp", 300.0f }
        } },
        { "Steel Press", "Industrial", {
            { "body_wave", 3.0f }, { "drive_type", 3.0f }, { "drive_amt", 0.75f }, { "decay", 380.0f },
            { "click_type", 4.0f }, { "click_level", 0.4f }, { "click_tone", 6000.0f },
            { "click_decay", 15.0f }, { "rmb_level", 0.45f }, { "rmb_drive", 0.9f }, { "rmb_lp", 400.0f },
            { "rmb_delay", 1.0f }, { "rmb_feedback", 0.45f }
        } },
        { "Broken Machine", "Industrial", {
            { "drive_type", 5.0f }, { "drive_amt", 0.7f }, { "drive_tone", 7000.0f }, { "pitch_amt", 50.0f },
            { "pitch_time", 30.0f }, { "decay", 300.0f }, { "click_type", 5.0f }, { "click_level", 0.35f },
            { "rmb_level", 0.4f }, { "rmb_delay", 4.0f }, { "rmb_feedback", 0.5f }, { "rmb_drive", 0.6f },
            { "rmb_lp", 260.0f }
        } },
        { "Noise Wall", "Industrial", {
            { "drive_type", 4.0f }, { "drive_amt", 0.7f }, { "click_type", 2.0f }, { "click_level", 0.5f },
            { "click_tone", 5000.0f }, { "click_decay", 40.0f }, { "rmb_level", 0.6f }, { "rmb_drive", 1.0f },
            { "rmb_lp", 450.0f }, { "rmb_decay", 0.8f }
        } },
        { "Minimal Tick", "Minimal", {
            { "out_gain", 4.0f }, { "decay", 180.0f }, { "pitch_amt", 24.0f }, { "pitch_time", 35.0f },
            { "sub_level", 0.3f }, { "sub_decay", 300.0f }, { "click_type", 1.0f }, { "click_level", 0.45f },
            { "click_tone", 6000.0f }, { "click_decay", 5.0f }, { "drive_amt", 0.1f }, { "rmb_on", 0.0f },
            { "eq_mid", -4.0f }
        } },
        { "Dry Thud", "Minimal", {
            { "out_gain", 2.0f }, { "decay", 230.0f }, { "pitch_amt", 16.0f }, { "pitch_time", 40.0f },
            { "click_type", 3.0f }, { "click_level", 0.2f }, { "click_tone", 900.0f }, { "drive_type", 1.0f },
            { "drive_amt", 0.15f }, { "rmb_on", 0.0f }, { "punch", 0.3f }
        } },
        { "Micro House", "Minimal", {
            { "out_gain", 2.0f }, { "decay", 260.0f }, { "pitch_amt", 20.0f }, { "pitch_time", 30.0f },
            { "click_type", 0.0f }, { "click_level", 0.3f }, { "click_tone", 5000.0f }, { "click_decay", 6.0f },
            { "sub_level", 0.4f }, { "sub_decay", 350.0f }, { "rmb_level", 0.2f }, { "rmb_decay", 0.3f },
            { "rmb_delay", 0.0f }, { "rmb_lp", 300.0f }
        } },
        { "Short Pop", "Minimal", {
            { "out_gain", 3.0f }, { "decay", 120.0f }, { "hold", 10.0f }, { "pitch_amt", 30.0f },
            { "pitch_time", 25.0f }, { "click_level", 0.35f }, { "sub_level", 0.2f }, { "sub_decay", 200.0f },
            { "rmb_on", 0.0f }
        } },
        { "Peak Time Main", "Peak Time", {
            { "pitch_amt", 34.0f }, { "pitch_time", 50.0f }, { "decay", 420.0f }, { "sub_level", 0.55f },
            { "sub_decay", 700.0f }, { "click_type", 0.0f }, { "click_level", 0.4f }, { "click_tone", 3500.0f },
            { "drive_type", 1.0f }, { "drive_amt", 0.4f }, { "punch", 0.45f }, { "eq_mid", -5.0f },
            { "eq_mid_freq", 380.0f }, { "eq_high", 2.0f }, { "rmb_level", 0.4f }, { "rmb_delay", 2.0f },
            { "rmb_feedback", 0.35f }, { "rmb_lp", 230.0f }
        } },
        { "Big Room Techno", "Peak Time", {
            { "pitch_amt", 38.0f }, { "pitch_time", 70.0f }, { "decay", 550.0f }, { "drive_type", 2.0f },
            { "drive_amt", 0.35f }, { "click_type", 5.0f }, { "click_level", 0.3f }, { "click_tone", 7000.0f },
            { "eq_low", 3.0f }, { "rmb_level", 0.3f }
        } },
        { "Festival Slam", "Peak Time", {
            { "body_wave", 1.0f }, { "pitch_amt", 42.0f }, { "pitch_time", 55.0f }, { "decay", 500.0f },
            { "drive_type", 2.0f }, { "drive_amt", 0.55f }, { "drive_tone", 12000.0f }, { "punch", 0.7f },
            { "click_type", 0.0f }, { "click_level", 0.5f }, { "eq_mid", -6.0f }, { "eq_high", 3.0f },
            { "rmb_level", 0.35f }, { "rmb_delay", 2.0f }
        } },
        { "909 Style", "Classic", {
            { "out_gain", 3.0f }, { "body_wave", 2.0f }, { "pitch_amt", 24.0f }, { "pitch_time", 30.0f },
            { "pitch_bend", 0.3f }, { "decay", 350.0f }, { "decay_curve", 0.6f }, { "click_type", 5.0f },
            { "click_level", 0.45f }, { "click_tone", 4500.0f }, { "click_decay", 10.0f },
            { "drive_type", 0.0f }, { "drive_amt", 0.15f }, { "sub_level", 0.3f }, { "rmb_on", 0.0f },
            { "phase", 0.0f }
        } },
        { "808 Boom", "Classic", {
            { "out_gain", 2.5f }, { "pitch_amt", 14.0f }, { "pitch_time", 40.0f }, { "decay", 1800.0f },
            { "decay_curve", 0.7f }, { "sub_level", 0.6f }, { "sub_decay", 2200.0f }, { "click_type", 1.0f },
            { "click_level", 0.15f }, { "drive_amt", 0.05f }, { "rmb_on", 0.0f }
        } },
        { "Analog Drum Machine", "Classic", {
            { "body_wave", 4.0f }, { "pitch_amt", 26.0f }, { "pitch_time", 45.0f }, { "decay", 400.0f },
            { "click_type", 0.0f }, { "click_level", 0.25f }, { "click_tone", 2500.0f }, { "drive_type", 1.0f },
            { "drive_amt", 0.25f }, { "rmb_on", 0.0f }
        } },
        { "Distorted 909", "Classic", {
            { "body_wave", 2.0f }, { "drive_type", 3.0f }, { "drive_amt", 0.6f }, { "pitch_amt", 28.0f },
            { "pitch_time", 32.0f }, { "decay", 380.0f }, { "click_type", 5.0f }, { "click_level", 0.4f },
            { "eq_mid", -6.0f }, { "rmb_level", 0.3f }, { "rmb_delay", 2.0f }
        } },
        { "Long 808 Distorted", "Classic", {
            { "decay", 2500.0f }, { "sub_level", 0.6f }, { "sub_decay", 2500.0f }, { "drive_type", 2.0f },
            { "drive_amt", 0.6f }, { "drive_tone", 6000.0f }, { "pitch_amt", 16.0f }, { "pitch_time", 50.0f },
            { "rmb_on", 0.0f }
        } },
        { "Melodic Techno", "Melodic", {
            { "pitch_amt", 26.0f }, { "pitch_time", 55.0f }, { "decay", 480.0f }, { "drive_type", 1.0f },
            { "drive_amt", 0.25f }, { "click_type", 2.0f }, { "click_level", 0.2f }, { "click_tone", 3000.0f },
            { "rmb_level", 0.5f }, { "rmb_decay", 0.8f }, { "rmb_delay", 3.0f }, { "rmb_feedback", 0.45f },
            { "rmb_lp", 200.0f }
        } },
        { "Afterhours", "Melodic", {
            { "pitch_amt", 20.0f }, { "pitch_time", 60.0f }, { "decay", 550.0f }, { "sub_level", 0.6f },
            { "drive_type", 0.0f }, { "drive_amt", 0.15f }, { "rmb_level", 0.6f }, { "rmb_decay", 0.9f },
            { "rmb_delay", 4.0f }, { "rmb_feedback", 0.5f }, { "rmb_lp", 160.0f }, { "rmb_release", 280.0f }
        } },
        { "Soft Pillow", "Melodic", {
            { "out_gain", 5.0f }, { "attack", 2.0f }, { "pitch_amt", 14.0f }, { "pitch_time", 70.0f },
            { "decay", 500.0f }, { "click_level", 0.05f }, { "drive_amt", 0.0f }, { "punch", -0.4f },
            { "rmb_level", 0.4f }, { "rmb_decay", 0.7f }, { "rmb_delay", 0.0f }, { "rmb_lp", 180.0f }
        } },
        { "Laser Zap", "Experimental", {
            { "pitch_amt", 60.0f }, { "pitch_time", 150.0f }, { "pitch_bend", 1.0f }, { "decay", 400.0f },
            { "drive_type", 4.0f }, { "drive_amt", 0.4f }, { "rmb_level", 0.3f }, { "rmb_delay", 2.0f },
            { "rmb_feedback", 0.5f }
        } },
        { "Reverse Swell", "Experimental", {
            { "out_gain", 4.0f }, { "attack", 18.0f }, { "hold", 0.0f }, { "pitch_amt", 10.0f },
            { "pitch_time", 100.0f }, { "decay", 300.0f }, { "punch", -0.8f }, { "rmb_level", 0.6f },
            { "rmb_delay", 3.0f }, { "rmb_feedback", 0.6f }, { "rmb_lp", 250.0f }
        } },
        { "Metallic Knock", "Experimental", {
            { "click_type", 4.0f }, { "click_level", 0.6f }, { "click_tone", 3000.0f },
            { "click_decay", 60.0f }, { "pitch_amt", 30.0f }, { "pitch_time", 30.0f }, { "decay", 250.0f },
            { "drive_type", 4.0f }, { "drive_amt", 0.5f }, { "rmb_level", 0.4f }
        } },
        { "Bitcrushed Boom", "Experimental", {
            { "drive_type", 5.0f }, { "drive_amt", 0.8f }, { "drive_tone", 6000.0f }, { "decay", 900.0f },
            { "sub_level", 0.5f }, { "sub_decay", 1200.0f }, { "rmb_level", 0.4f }, { "rmb_drive", 0.5f }
        } },
        { "Underwater", "Experimental", {
            { "drive_type", 0.0f }, { "drive_amt", 0.3f }, { "drive_tone", 900.0f }, { "click_type", 2.0f },
            { "click_level", 0.2f }, { "click_tone", 800.0f }, { "decay", 600.0f }, { "rmb_level", 0.7f },
            { "rmb_lp", 110.0f }, { "rmb_decay", 0.9f }, { "rmb_delay", 5.0f }, { "rmb_feedback", 0.5f }
        } },
    };
}

} // namespace

// Every call returns the same vector, and since it is const and lives until the program's static
// objects are destroyed, references and indices into it stay good until then. The first call pays
// for building all the entries, with the allocations that brings, so it does not belong on a
// thread that must not wait. Later calls only pass the check that the list exists.
const std::vector<FactoryPreset>& factoryPresets()
{
    // Initialising a local static is thread-safe in C++: if several threads arrive first together,
    // one builds and the others wait for it. Should building throw, for example for lack of
    // memory, the list counts as not built and the next call tries again. buildFactoryPresets must
    // not call factoryPresets itself, as re-entering an initialisation in progress is undefined.
    // The returned vector becomes the static directly, without a copy.
    static const std::vector<FactoryPreset> presets = buildFactoryPresets();
    // Handed out by reference, so a caller that stores the result in a plain auto variable copies
    // the whole list, while const auto& does not. Reading from several threads needs no lock,
    // because nothing changes the list after it is built.
    return presets;
}

} // namespace tw
