/*
 * Carries the sound parameters by value, so code holding a copy is unaffected by later parameter
 * changes. The member defaults equal the ones in ParamCatalogue.cpp, and visit ties each field to
 * its parameter id, so one generic callable can fill, read or list the record. A new sound
 * parameter therefore needs a field, a visit entry and a catalogue entry that agree on id, type
 * and default.
 */
#pragma once

namespace tw
{

// A plain snapshot of the 52 sound parameters in their own units. The engine sees parameters
// only through this record; the plug-in takes it once per audio block (plugin/SettingsReader.h)
// and the offline renders take it too.
struct Settings
{
    // The int fields hold positions in the catalogue's choice lists, so reordering a list changes
    // what a stored number selects.
    int   key = 5;
    int   octave = 1;
    float fine = 0.0f;
    bool  track = true;
    float glide = 0.0f;

    int   body_wave = 0;
    float body_level = 0.85f;
    float pitch_amt = 30.0f;
    float pitch_time = 60.0f;
    float pitch_bend = 0.35f;
    float attack = 0.0f;
    float hold = 20.0f;
    float decay = 450.0f;
    float decay_curve = 0.5f;
    float phase = 30.0f;

    float sub_level = 0.5f;
    float sub_decay = 700.0f;
    float sub_fade = 15.0f;

    int   click_type = 0;
    float click_level = 0.35f;
    float click_tone = 3000.0f;
    float click_decay = 12.0f;

    float smp_level = 0.7f;
    float smp_pitch = 0.0f;
    // A fraction with 0.9 as the catalogue's upper limit, unlike its neighbours in semitones and
    // milliseconds.
    float smp_start = 0.0f;
    float smp_decay = 4000.0f;

    int   drive_type = 1;
    float drive_amt = 0.25f;
    float drive_tone = 9000.0f;
    float drive_mix = 1.0f;
    bool  drive_sub = false;

    float punch = 0.2f;
    float low_cut = 25.0f;
    float eq_low = 0.0f;
    float eq_mid_freq = 400.0f;
    float eq_mid = -3.0f;
    float eq_high = 0.0f;

    bool  rmb_on = true;
    float rmb_level = 0.45f;
    float rmb_decay = 0.6f;
    // Index 2 is "1/16" in the catalogue's list, where 0 is "Off"; it is not a time.
    int   rmb_delay = 2;
    float rmb_feedback = 0.35f;
    float rmb_drive = 0.4f;
    float rmb_lp = 220.0f;
    bool  rmb_tune = true;
    float rmb_duck = 0.85f;
    float rmb_release = 220.0f;
    int   rmb_output = 0;

    float vel_sens = 0.5f;
    bool  clip = true;
    float ceiling = -0.8f;
    float out_gain = 0.0f;

    // Floats are compared exactly, without a tolerance, so the smallest change makes two snapshots
    // differ.
    bool operator== (const Settings&) const = default;

    // Calls fn (id, field) for every field, in catalogue order; Self may be const or not.
    template <typename Self, typename Fn>
    static void visit (Self& s, Fn&& fn)
    {
        // The ids must be spelled as in the catalogue, since a mismatch still compiles. fn
        // receives int, float and bool fields, so it has to accept all three, and with a non-const
        // Self it can write to them. A field left out here still counts in operator== but is never
        // passed to fn.
        fn ("key", s.key);               fn ("octave", s.octave);           fn ("fine", s.fine);
        fn ("track", s.track);           fn ("glide", s.glide);
        fn ("body_wave", s.body_wave);   fn ("body_level", s.body_level);   fn ("pitch_amt", s.pitch_amt);
        fn ("pitch_time", s.pitch_time); fn ("pitch_bend", s.pitch_bend);   fn ("attack", s.attack);
        fn ("hold", s.hold);             fn ("decay", s.decay);             fn ("decay_curve", s.decay_curve);
        fn ("phase", s.phase);
        fn ("sub_level", s.sub_level);   fn ("sub_decay", s.sub_decay);     fn ("sub_fade", s.sub_fade);
        fn ("click_type", s.click_type); fn ("click_level", s.click_level); fn ("click_tone", s.click_tone);
        fn ("click_decay", s.click_decay);
        fn ("smp_level", s.smp_level);   fn ("smp_pitch", s.smp_pitch);     fn ("smp_start", s.smp_start);
        fn ("smp_decay", s.smp_decay);
        fn ("drive_type", s.drive_type); fn ("drive_amt", s.drive_amt);     fn ("drive_tone", s.drive_tone);
        fn ("drive_mix", s.drive_mix);   fn ("drive_sub", s.drive_sub);
        fn ("punch", s.punch);           fn ("low_cut", s.low_cut);         fn ("eq_low", s.eq_low);
        fn ("eq_mid_freq", s.eq_mid_freq); fn ("eq_mid", s.eq_mid);         fn ("eq_high", s.eq_high);
        fn ("rmb_on", s.rmb_on);         fn ("rmb_level", s.rmb_level);     fn ("rmb_decay", s.rmb_decay);
        fn ("rmb_delay", s.rmb_delay);   fn ("rmb_feedback", s.rmb_feedback); fn ("rmb_drive", s.rmb_drive);
        fn ("rmb_lp", s.rmb_lp);         fn ("rmb_tune", s.rmb_tune);       fn ("rmb_duck", s.rmb_duck);
        fn ("rmb_release", s.rmb_release); fn ("rmb_output", s.rmb_output);
        fn ("vel_sens", s.vel_sens);     fn ("clip", s.clip);               fn ("ceiling", s.ceiling);
        fn ("out_gain", s.out_gain);
    }
};

} // namespace tw
