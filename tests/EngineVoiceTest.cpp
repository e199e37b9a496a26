// The kick voice: pitch and key tracking, envelopes, voice slots, glide, clicks and the
// sample layer, measured on the engine's output.

#include "support/EngineRender.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace
{

constexpr double rate = 48000.0;

double tailFrequency (const Settings& s, int note, double fromSec = 0.5, double toSec = 1.5)
{
    auto e = preparedEngine (rate);
    auto out = render (*e, s, { { 0, 1.0f, note } }, (int) (toSec * rate) + 10);
    return zeroCrossingFrequency (out.left, rate, (size_t) (fromSec * rate), (size_t) (toSec * rate));
}

Settings tuned (int key, int octave, float fine = 0.0f, bool track = true)
{
    auto s = subOnlySettings();
    s.key = key;
    s.octave = octave;
    s.fine = fine;
    s.track = track;
    return s;
}

std::shared_ptr<const SampleData> sineSample (double frequency, double sampleRate, int frames)
{
    auto d = std::make_shared<SampleData>();
    d->sampleRate = sampleRate;
    d->buffer.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        d->buffer.setSample (0, i, (float) std::sin (2.0 * 3.14159265358979323846 * frequency * i / sampleRate));
    d->name = "sine";
    return d;
}

} // namespace

TEST (EngineVoice, SubTailAtKeyA1IsAt55Hz)
{
    EXPECT_NEAR (tailFrequency (tuned (9, 1), -1), 55.0, 0.05);
    // The body shares the sub's phase: with only the body sounding the tail is at 55 Hz too.
    auto body = tuned (9, 1);
    body.sub_level = 0.0f;
    body.body_level = 1.0f;
    body.hold = 300.0f;
    body.decay = 4000.0f;
    EXPECT_NEAR (tailFrequency (body, -1), 55.0, 0.05);
}

TEST (EngineVoice, KeyTrackingTransposesAroundNote36)
{
    const auto s = tuned (9, 1);
    const double unTracked = tailFrequency (s, -1);
    EXPECT_NEAR (tailFrequency (s, 36), unTracked, 0.05);
    EXPECT_NEAR (tailFrequency (s, 48), 2.0 * unTracked, 0.1);
    EXPECT_NEAR (tailFrequency (s, 41), unTracked * std::pow (2.0, 5.0 / 12.0), 0.1);

    const auto off = tuned (9, 1, 0.0f, false);
    EXPECT_NEAR (tailFrequency (off, 48), unTracked, 0.05);
    EXPECT_NEAR (tailFrequency (off, 20), unTracked, 0.05);
}

TEST (EngineVoice, TriggerFrequencyIsClampedTo15To400Hz)
{
    struct Case { int key, octave; float fine; int note; double hz; double tolerance; };
    const Case cases[] {
        { 0, 0, 0.0f, 24, 15.0, 0.05 },        // computes about 8.2 Hz
        { 11, 2, 0.0f, 60, 400.0, 0.2 },       // computes about 494 Hz
        { 0, 0, -100.0f, -1, 15.434, 0.05 },   // inside the range: unclamped
        { 0, 0, 0.0f, 0, 15.0, 0.05 },
        { 11, 2, 100.0f, 127, 400.0, 0.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " octave " << c.octave << " note " << c.note);
        EXPECT_NEAR (tailFrequency (tuned (c.key, c.octave, c.fine), c.note, 0.5, 2.5), c.hz, c.tolerance);
    }
}

TEST (EngineVoice, LinearDecayAtCurveZeroEndsAtAttackHoldDecay)
{
    // A steady 400 Hz body (no pitch drop) with attack 5 ms, hold 50 ms, decay 400 ms.
    auto s = steadyToneSettings();
    s.attack = 5.0f; s.hold = 50.0f; s.decay = 400.0f; s.decay_curve = 0.0f;
    auto e = preparedEngine (rate);
    const auto out = render (*e, s, { { 0, 1.0f, 60 } }, ms (700));

    const auto levelAt = [&] (double atMs)   // peak over one 2.5 ms cycle
    { return peakOf (out.left, (size_t) ms (atMs - 1.25), (size_t) ms (atMs + 1.25)); };

    const float full = levelAt (30.0);
    EXPECT_NEAR (full, 0.48f, 0.01f);   // 0.8 layer gain x 0.6 output scaling
    for (double fraction : { 0.25, 0.5, 0.75, 0.9 })
        EXPECT_NEAR (levelAt (55.0 + fraction * 400.0) / full, 1.0 - fraction, 0.015) << fraction;
    // From attack + hold + decay on the body is silent; what remains is the filters' ring-down.
    EXPECT_LT (peakOf (out.left, (size_t) ms (460), (size_t) ms (700)), 1.0e-4f * full);
    EXPECT_LT (levelAt (2.5), 0.6f * full);   // still in the 5 ms attack
}

TEST (EngineVoice, StealFadesTheRingingVoiceOver4ms)
{
    // A silent second trigger (velocity 0, full velocity response) leaves only the fade of the
    // first voice audible; the clean chain is linear, so the ratio to an unstolen render is the
    // fade gain itself.
    auto s = steadyToneSettings();
    s.vel_sens = 1.0f;
    const int at = ms (100);
    auto e = preparedEngine (rate);
    const auto stolen = render (*e, s, { { 0, 1.0f, 60 }, { at, 0.0f, 60 } }, ms (200));
    auto r = preparedEngine (rate);
    const auto ringing = render (*r, s, { { 0, 1.0f, 60 } }, ms (200));

    // At each crest of the reference (400 Hz: one every 1.25 ms) the ratio is the fade gain,
    // which falls linearly from 1 to 0 over 4 ms; the output lags the voice by the
    // oversampler's latency, which the undriven path shares.
    const double lag = e->latencyInSamples();
    int crests = 0;
    for (int i = at + 1; i < at + ms (4.0); ++i)
    {
        const float crest = ringing.left[(size_t) i];
        if (std::abs (crest) < 0.4f || std::abs (crest) < std::abs (ringing.left[(size_t) i - 1])
            || std::abs (crest) < std::abs (ringing.left[(size_t) i + 1]))
            continue;
        const double elapsed = (i - at - lag) / rate;
        EXPECT_NEAR (stolen.left[(size_t) i] / crest, 1.0 - elapsed / 0.004, 0.02) << elapsed;
        ++crests;
    }
    EXPECT_GE (crests, 3);
    EXPECT_LT (peakOf (stolen.left, (size_t) (at + ms (4.5)), stolen.left.size()), 0.01f * peakOf (ringing.left));
    EXPECT_FALSE (e->voiceView (0).active);
}

TEST (EngineVoice, FourthTriggerReusesTheFirstSlot)
{
    auto s = cleanSettings();
    s.hold = 300.0f;
    auto e = preparedEngine (rate);
    const std::vector<Hit> hits { { 0 }, { ms (10) }, { ms (20) }, { ms (30) } };
    render (*e, s, hits, ms (35), 64);

    EXPECT_EQ (e->nextVoiceSlot(), 1);
    EXPECT_NEAR (e->voiceView (0).time, 0.005, 0.0005);   // the fourth kick, 5 ms old
    EXPECT_TRUE (e->voiceView (0).active);
    // Every earlier voice has faded out within 4 ms of the trigger after it.
    EXPECT_FALSE (e->voiceView (1).active);
    EXPECT_FALSE (e->voiceView (2).active);
}

TEST (EngineVoice, GlideSlidesFromThePreviousPitchOverItsTime)
{
    auto s = tuned (9, 1);   // 55 Hz, note 48 plays 110 Hz
    s.glide = 80.0f;
    s.pitch_amt = 0.0f;
    const int second = ms (100);
    const std::vector<Hit> hits { { 0, 1.0f, 36 }, { second, 1.0f, 48 } };
    const auto freqBetween = [&] (const Rendered& r, double fromMs, double toMs)
    { return zeroCrossingFrequency (r.left, rate, (size_t) (second + ms (fromMs)), (size_t) (second + ms (toMs))); };
    const auto freqAround = [&] (const Rendered& r, double afterMs)
    { return cycleFrequencyAround (r.left, rate, (size_t) (second + ms (afterMs))); };

    auto e = preparedEngine (rate);
    const auto glided = render (*e, s, hits, ms (400));
    // A smoothstep in log frequency: halfway through the glide it is at the geometric mean
    // (77.8 Hz), three quarters through at 99 Hz, and at 110 Hz from 80 ms on.
    EXPECT_NEAR (freqAround (glided, 40), 77.8, 4.0);
    EXPECT_NEAR (freqAround (glided, 60), 99.0, 3.0);
    EXPECT_NEAR (freqBetween (glided, 90, 290), 110.0, 0.1);

    s.glide = 0.0f;
    auto direct = preparedEngine (rate);
    const auto jumped = render (*direct, s, hits, ms (400));
    EXPECT_NEAR (freqAround (jumped, 40), 110.0, 1.0);
    EXPECT_NEAR (freqBetween (jumped, 10, 80), 110.0, 0.2);
}

TEST (EngineVoice, NoGlideWhenNoVoiceIsRinging)
{
    // The first kick is short and has ended long before the second one arrives.
    auto shortKick = tuned (9, 1);
    shortKick.pitch_amt = 0.0f;
    shortKick.sub_decay = 40.0f;
    shortKick.hold = 0.0f;
    shortKick.decay = 40.0f;
    shortKick.click_decay = 1.0f;
    auto later = shortKick;
    later.sub_decay = 6000.0f;
    later.glide = 80.0f;

    auto e = preparedEngine (rate);
    render (*e, shortKick, { { 0, 1.0f, 36 } }, ms (100));
    EXPECT_FALSE (e->voiceView (0).active);
    const auto out = render (*e, later, { { 0, 1.0f, 48 } }, ms (100));
    EXPECT_NEAR (zeroCrossingFrequency (out.left, rate, (size_t) ms (5), (size_t) ms (80)), 110.0, 0.5);
}

TEST (EngineVoice, EveryClickTypeIsAShortBoundedTransient)
{
    for (int type = 0; type <= 5; ++type)
    {
        SCOPED_TRACE (type);
        auto s = cleanSettings();
        s.body_level = 0.0f;
        s.sub_level = 0.0f;
        s.click_level = 1.0f;
        s.click_type = type;
        s.click_decay = 10.0f;
        auto e = preparedEngine (rate);
        const auto out = render (*e, s, { { 0 } }, ms (100));
        const float peak = peakOf (out.left);
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (peak, 3.0f);
        EXPECT_TRUE (allFinite (out.left));
        // The click window is 1.5 x its decay + 3 ms: nothing is left after the filters settle.
        EXPECT_LT (peakOf (out.left, (size_t) ms (40), out.left.size()), 1.0e-3f * peak);
    }
}

TEST (EngineVoice, ClickSpectraFollowTheirTone)
{
    // Tick is a resonant band-pass ping at the tone frequency.
    auto s = cleanSettings();
    s.body_level = 0.0f; s.sub_level = 0.0f;
    s.click_level = 1.0f; s.click_type = 1; s.click_tone = 2000.0f; s.click_decay = 20.0f;
    auto e = preparedEngine (rate);
    const auto out = render (*e, s, { { 0 } }, ms (60));
    const double atTone = magnitudeAt (out.left, 2000.0, rate);
    EXPECT_GT (atTone, 2.5 * magnitudeAt (out.left, 1000.0, rate));
    EXPECT_GT (atTone, 2.5 * magnitudeAt (out.left, 4000.0, rate));
    // Wood rings far narrower, at the tone and at 1.47 x the tone.
    s.click_type = 3;
    auto w = preparedEngine (rate);
    const auto wood = render (*w, s, { { 0 } }, ms (60));
    EXPECT_GT (magnitudeAt (wood.left, 2000.0, rate), 5.0 * magnitudeAt (wood.left, 2500.0, rate));
    EXPECT_GT (magnitudeAt (wood.left, 2940.0, rate), 5.0 * magnitudeAt (wood.left, 2500.0, rate));
}

TEST (EngineVoice, OutOfRangeChoicesPlayAsSineAndSnap)
{
    auto s = cleanSettings();
    s.click_level = 0.5f;
    const auto renderWith = [&] (int wave, int click)
    {
        auto t = s;
        t.body_wave = wave;
        t.click_type = click;
        auto e = preparedEngine (rate);
        return render (*e, t, { { 0 } }, ms (100)).left;
    };
    EXPECT_EQ (renderWith (7, 5), renderWith (0, 5));
    EXPECT_EQ (renderWith (0, 9), renderWith (0, 5));
    EXPECT_EQ (renderWith (-1, -1), renderWith (0, 5));
    EXPECT_NE (renderWith (3, 5), renderWith (0, 5));
}

TEST (EngineVoice, ZeroLevelsSilenceTheirLayers)
{
    auto s = cleanSettings();
    s.body_level = 0.0f;
    s.sub_level = 0.0f;
    s.click_level = 0.0f;
    auto e = preparedEngine (rate);
    EXPECT_EQ (peakOf (render (*e, s, { { 0 } }, ms (200)).left), 0.0f);

    // sub_fade 0 starts the sub at full level (0.7 sub gain x 0.6 output scaling) at once;
    // a 15 ms fade starts it from silence.
    auto sub = subOnlySettings();
    sub.phase = 90.0f;
    auto f = preparedEngine (rate);
    EXPECT_NEAR (render (*f, sub, { { 0 } }, 8).left[1], 0.42f, 0.01f);
    sub.sub_fade = 15.0f;
    auto g = preparedEngine (rate);
    EXPECT_LT (std::abs (render (*g, sub, { { 0 } }, 8).left[1]), 0.001f);
}

TEST (EngineVoice, SampleLayerPlaysAtItsOwnRateAndPitch)
{
    auto s = cleanSettings();
    s.body_level = 0.0f; s.sub_level = 0.0f;
    s.smp_level = 1.0f;
    s.hold = 0.0f; s.decay = 40.0f;

    struct Case { double fileRate; float pitch; double expectHz; };
    for (const auto& c : { Case { 48000.0, 0.0f, 400.0 }, Case { 24000.0, 0.0f, 200.0 }, Case { 48000.0, 12.0f, 800.0 },
                           Case { 44100.0, -12.0f, 200.0 } })
    {
        SCOPED_TRACE (c.expectHz);
        auto e = preparedEngine (rate);
        // Resampled to the engine's rate: the file's own rate does not change the pitch.
        e->setSample (sineSample (c.expectHz / std::exp2 (c.pitch / 12.0), c.fileRate, (int) c.fileRate));
        auto t = s;
        t.smp_pitch = c.pitch;
        const auto out = render (*e, t, { { 0 } }, ms (300));
        EXPECT_NEAR (zeroCrossingFrequency (out.left, rate, (size_t) ms (20), (size_t) ms (280)), c.expectHz, 0.5);
        EXPECT_NEAR (peakOf (out.left, (size_t) ms (100), (size_t) ms (280)), 0.48f, 0.01f);
    }
}

TEST (EngineVoice, SampleEndsAtItsLastFrameAndFadesOverTheEndOfItsDecay)
{
    auto s = cleanSettings();
    s.body_level = 0.0f; s.sub_level = 0.0f;
    s.smp_level = 1.0f;
    s.hold = 0.0f; s.decay = 40.0f;

    // 100 ms of 400 Hz, shorter than the 400 ms sample decay: silent after its last frame.
    auto e = preparedEngine (rate);
    e->setSample (sineSample (400.0, rate, ms (100)));
    s.smp_decay = 400.0f;
    const auto shortOne = render (*e, s, { { 0 } }, ms (300));
    // After its end only the low cut's slow ring-down remains: nothing at the sample's 400 Hz.
    const auto tone = [&] (const Rendered& r, double fromMs, double toMs)
    { return magnitudeAt (r.left, 400.0, rate, (size_t) ms (fromMs), (size_t) ms (toMs)); };
    EXPECT_GT (peakOf (shortOne.left, (size_t) ms (90), (size_t) ms (99)), 0.42f);
    EXPECT_LT (tone (shortOne, 105, 300), 1.0e-3 * tone (shortOne, 10, 100));

    // One second of sample faded by a 200 ms decay: full to 170 ms, half at 185 ms, then 0.
    auto f = preparedEngine (rate);
    f->setSample (sineSample (400.0, rate, ms (1000)));
    s.smp_decay = 200.0f;
    const auto faded = render (*f, s, { { 0 } }, ms (400));
    const auto levelAt = [&] (double atMs) { return peakOf (faded.left, (size_t) ms (atMs - 1.25), (size_t) ms (atMs + 1.25)); };
    EXPECT_NEAR (levelAt (100.0), 0.48f, 0.01f);
    EXPECT_NEAR (levelAt (185.0), 0.24f, 0.02f);
    EXPECT_LT (tone (faded, 205, 400), 1.0e-3 * tone (faded, 10, 100));

    // smp_start skips into the sample: 0.5 of a 100 ms sample leaves 50 ms.
    s.smp_decay = 4000.0f;
    s.smp_start = 0.5f;
    auto g = preparedEngine (rate);
    g->setSample (sineSample (400.0, rate, ms (100)));
    const auto skipped = render (*g, s, { { 0 } }, ms (200));
    EXPECT_GT (peakOf (skipped.left, (size_t) ms (40), (size_t) ms (49)), 0.42f);
    EXPECT_LT (tone (skipped, 55, 200), 1.0e-3 * tone (skipped, 5, 45));
}

TEST (EngineVoice, SampleCanBeSwappedAndReadBack)
{
    KickEngine e;
    EXPECT_EQ (e.getSample(), nullptr);
    auto layer = sineSample (100.0, 44100.0, 100);
    e.setSample (layer);
    EXPECT_EQ (e.getSample(), layer);
    e.setSample (nullptr);
    EXPECT_EQ (e.getSample(), nullptr);
}
