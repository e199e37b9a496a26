#include "sound-design/RandomKick.h"

namespace tw
{

const juce::StringArray& randomKickSections()
{
    static const juce::StringArray keys { "body", "sub", "click", "drive", "shape", "rumble" };
    return keys;
}

ChangeList randomKick (juce::Random& random, const juce::StringArray& lockKeys)
{
    ChangeList changes;
    changes.reserve (33);

    // Draws first, then the lock check: keeps the random stream independent of the locks.
    auto emit = [&] (const char* section, const char* id, float value)
    {
        if (! lockKeys.contains (section, false))
            changes.emplace_back (id, value);
    };
    auto range = [&] (float lo, float hi) { return lo + random.nextFloat() * (hi - lo); };

    // Sine most of the time: the other waves are for flavour.
    const float waveDraw = random.nextFloat();
    emit ("body", "body_wave", waveDraw < 0.6f ? 0.0f : (float) random.nextInt (5));
    emit ("body", "pitch_amt", range (14.0f, 48.0f));
    emit ("body", "pitch_time", range (25.0f, 110.0f));
    emit ("body", "pitch_bend", range (0.0f, 0.7f));
    emit ("body", "attack", 0.0f);  // a slow attack never sounds right on a random kick
    emit ("body", "hold", range (0.0f, 60.0f));
    emit ("body", "decay", range (180.0f, 900.0f));
    emit ("body", "decay_curve", range (0.2f, 0.8f));
    emit ("body", "phase", range (0.0f, 90.0f));

    emit ("sub", "sub_level", range (0.25f, 0.7f));
    emit ("sub", "sub_decay", range (250.0f, 1500.0f));
    emit ("sub", "sub_fade", range (0.0f, 40.0f));

    emit ("click", "click_type", (float) random.nextInt (6));
    emit ("click", "click_level", range (0.1f, 0.55f));
    emit ("click", "click_tone", range (1200.0f, 7000.0f));
    emit ("click", "click_decay", range (4.0f, 40.0f));

    emit ("drive", "drive_type", (float) random.nextInt (7));
    emit ("drive", "drive_amt", range (0.05f, 0.75f));
    emit ("drive", "drive_tone", range (3000.0f, 14000.0f));
    emit ("drive", "drive_mix", range (0.6f, 1.0f));

    emit ("shape", "punch", range (-0.1f, 0.7f));
    emit ("shape", "eq_mid_freq", range (250.0f, 700.0f));
    emit ("shape", "eq_mid", range (-9.0f, 0.0f));
    emit ("shape", "eq_high", range (-3.0f, 3.0f));

    // The rumble is off about one time in five; its settings are still drawn for later.
    emit ("rumble", "rmb_on", random.nextFloat() < 0.8f ? 1.0f : 0.0f);
    emit ("rumble", "rmb_level", range (0.3f, 0.75f));
    emit ("rumble", "rmb_decay", range (0.4f, 0.95f));
    emit ("rumble", "rmb_delay", (float) random.nextInt (6));
    emit ("rumble", "rmb_feedback", range (0.2f, 0.7f));
    emit ("rumble", "rmb_drive", range (0.2f, 0.9f));
    emit ("rumble", "rmb_lp", range (120.0f, 350.0f));
    emit ("rumble", "rmb_duck", range (0.7f, 1.0f));
    emit ("rumble", "rmb_release", range (120.0f, 380.0f));

    return changes;
}

} // namespace tw
