/*
 * Matches a typed description against two rule tables and collects the parameter changes in one
 * list. interpretWords normalises the text once, runs the style table and then the descriptive
 * one, and both write through set, so where two rules touch the same id the later one wins. Table
 * order is therefore part of the behaviour, while the order in which the keywords are typed has no
 * effect.
 */
#include "sound-design/Words.h"

#include "model/FactoryPresets.h"

#include <utility>
#include <vector>

namespace tw
{
namespace
{

struct StyleRule
{
    // Must be lower case, non-empty and free of the punctuation that normalise removes: the search
    // is case-sensitive, and an empty word would match any text.
    std::vector<const char*> words;
    // Has to equal a factory preset's name. With no such preset the rule would still report its
    // label but change nothing.
    const char* preset;
    const char* label;
};

struct DescriptiveRule
{
    std::vector<const char*> words;
    // Parameter id and plain value (200 for a decay, say), not a 0-to-1 position.
    std::vector<std::pair<const char*, float>> sets;
    const char* label;
};

// "hard" also matches the start of "hardcore", so that word fires both the hard techno and the
// gabber rule; gabber stands later, so its values win where both presets set an id.
const StyleRule styleRules[] = {
    { { "berlin", "berghain", "warehouse" }, "Berghain Rumble", "Berlin" },
    { { "hard techno", "hardtechno", "hard" }, "Hard Techno Punch", "hard techno" },
    { { "schranz" }, "Schranz Hammer", "schranz" },
    { { "gabber", "hardcore" }, "Distorted Gabber", "gabber" },
    { { "hypnotic", "trance" }, "Hypnotic Roll", "hypnotic" },
    { { "industrial", "factory" }, "Factory Floor", "industrial" },
    { { "minimal", "micro" }, "Minimal Tick", "minimal" },
    { { "peak", "festival", "big room" }, "Peak Time Main", "peak time" },
    { { "909" }, "909 Style", "909" },
    { { "808" }, "808 Boom", "808" },
    { { "melodic", "afterhours" }, "Melodic Techno", "melodic" },
    { { "dub" }, "Dub Pulse", "dub" },
};

// Choice values are indices: drive_type 2 Tube, 3 Hard Clip, 5 Crush; click_type 3 Wood,
// 4 Metal; rmb_delay 2 is 1/16.
const DescriptiveRule descriptiveRules[] = {
    { { "short", "tight", "snappy" }, { { "decay", 200.0f }, { "sub_decay", 300.0f } }, "short" },
    { { "long", "boomy", "boom" }, { { "decay", 1200.0f }, { "sub_decay", 1800.0f } }, "long" },
    { { "punchy", "punch" }, { { "punch", 0.6f }, { "pitch_time", 40.0f }, { "click_level", 0.45f } }, "punchy" },
    { { "deep", "subby", "sub" }, { { "sub_level", 0.75f }, { "eq_low", 3.0f } }, "deep" },
    { { "distorted", "dirty", "gritty", "saturated" }, { { "drive_type", 2.0f }, { "drive_amt", 0.6f } }, "distorted" },
    { { "clipped", "crunchy", "aggressive" }, { { "drive_type", 3.0f }, { "drive_amt", 0.7f } }, "aggressive" },
    { { "clean", "pure", "soft" }, { { "drive_amt", 0.0f }, { "punch", 0.0f } }, "clean" },
    { { "crushed", "lofi", "lo fi", "bitcrushed" }, { { "drive_type", 5.0f }, { "drive_amt", 0.55f } }, "lo-fi" },
    { { "metallic", "metal" }, { { "click_type", 4.0f }, { "click_level", 0.45f } }, "metallic" },
    { { "wood", "woody", "knock", "knocky" }, { { "click_type", 3.0f }, { "click_level", 0.4f }, { "eq_mid", 3.0f } }, "knocky" },
    { { "clicky", "click", "bright" }, { { "click_tone", 6500.0f }, { "click_level", 0.55f }, { "eq_high", 3.0f } }, "bright" },
    { { "dark", "muffled", "warm" },
      { { "click_tone", 1500.0f }, { "drive_tone", 3000.0f }, { "rmb_lp", 150.0f }, { "eq_high", -3.0f } }, "dark" },
    { { "zappy", "laser", "zap" }, { { "pitch_amt", 55.0f }, { "pitch_time", 140.0f }, { "pitch_bend", 0.9f } }, "zappy" },
    { { "round", "thud", "thuddy" }, { { "pitch_amt", 16.0f }, { "click_level", 0.1f } }, "round" },
    { { "rolling", "rolls" }, { { "rmb_on", 1.0f }, { "rmb_delay", 2.0f }, { "rmb_feedback", 0.65f } }, "rolling" },
    { { "rumble", "rumbling", "rumbly" }, { { "rmb_on", 1.0f }, { "rmb_level", 0.7f } }, "rumble" },
    { { "no rumble", "dry", "without rumble" }, { { "rmb_on", 0.0f } }, "dry" },
    { { "washy", "spacey", "huge", "massive" }, { { "rmb_decay", 0.95f }, { "rmb_level", 0.7f } }, "huge" },
    { { "growl", "growling", "nasty" }, { { "rmb_drive", 0.9f }, { "rmb_lp", 350.0f } }, "growling" },
};

// Lower case, the usual punctuation turned into spaces, and a space at each end, so that
// " " + word finds every word of the text that begins with it.
juce::String normalise (const juce::String& text)
{
    // Both character lists must have the same length, here six. Because '-' becomes a space,
    // "lo-fi" is found through the keyword "lo fi".
    return " " + text.toLowerCase().replaceCharacters (",.;!?-", "      ") + " ";
}

bool anyMatches (const juce::String& normalised, const std::vector<const char*>& words)
{
    // The leading space ties a match to the start of a word, and the end stays open: "punch" is
    // found in "punches", but "hard" is not found in "orchard".
    for (auto* w : words)
        if (normalised.contains (" " + juce::String (w)))
            return true;
    return false;
}

// Overwrites in place when the id is already there, so the list keeps the order of first setting.
void set (ChangeList& changes, const juce::String& id, float value)
{
    for (auto& c : changes)
    {
        if (c.first == id)
        {
            c.second = value;
            return;
        }
    }
    changes.emplace_back (id, value);
}

} // namespace

WordsResult interpretWords (const juce::String& text)
{
    const auto t = normalise (text);
    WordsResult result;

    for (auto& rule : styleRules)
    {
        if (! anyMatches (t, rule.words))
            continue;

        // Two style words merge their presets: "berlin 909" takes the Berlin preset first, then
        // 909 Style overwrites the ids they share and adds the rest.
        for (auto& preset : factoryPresets())
            if (preset.name == rule.preset)
                for (auto& [id, value] : preset.changes)
                    set (result.changes, id, value);

        result.understood.addIfNotAlreadyThere (rule.label);
    }

    // Runs after the presets so that single words can adjust them: "short punchy 909" loads 909
    // Style, then sets decay to 200 and punch to 0.6. "no rumble" fires the rumble rule too, which
    // turns rmb_on to 1; the dry rule has to come later in the table to put it back to 0.
    for (auto& rule : descriptiveRules)
    {
        if (! anyMatches (t, rule.words))
            continue;

        for (auto& [id, value] : rule.sets)
            set (result.changes, id, value);

        result.understood.addIfNotAlreadyThere (rule.label);
    }

    return result;
}

} // namespace tw
