/*
 * Turns the settings into the numbers a voice's sample loop reads, once per call. Times come
 * first, in seconds, then levels, then the voice's length, and last the click's steps and filters.
 * The order matters: a level ramp can replace the click and sample gates, and the sample gate
 * decides whether the sample layer counts towards the length.
 */
#include "engine/VoiceSynthesis.h"

namespace tw::voice
{

VoiceConstants voiceConstants (const Settings& s, double sampleRate, const SampleData* layer, const LevelRamps* ramps,
                               int blockOffset, int numSamples, SvfCoefficientCache (&clickFilters)[3]) noexcept
{
    VoiceConstants c;
    c.secondsPerSampleD = 1.0 / sampleRate;
    c.secondsPerSample = (float) c.secondsPerSampleD;
    c.sampleRateF = (float) sampleRate;
    // May be zero: bodyEnvelopes divides by it but keeps that result only where t < attack. The
    // decays are divisors everywhere, hence their floors.
    c.attack = s.attack / 1000.0f;
    c.hold = s.hold / 1000.0f;
    c.decay = std::max (s.decay / 1000.0f, 0.01f);
    c.subDecay = std::max (s.sub_decay / 1000.0f, 0.01f);
    c.subFade = s.sub_fade / 1000.0f;
    c.clickDecay = std::max (s.click_decay / 1000.0f, 0.001f);
    c.clickWindow = 1.5f * c.clickDecay + 0.003f;
    c.sampleDecay = std::max (s.smp_decay / 1000.0f, 0.001f);
    c.pitchTime = std::max (s.pitch_time / 1000.0f, 0.001f);
    // Past 5 pitch times the envelope is at most e^-23, times the largest pitch amount (60
    // semitones, 5 octaves): 5e-10 octaves, whose exp2 rounds to exactly 1.0f. Skipping the two
    // calls there changes no sample.
    c.pitchSettled = 5.0f * c.pitchTime;
    c.pitchBend = s.pitch_bend;
    // Semitones to octaves, for exp2: 24 gives 2, so the pitch starts at 4 times the base
    // frequency.
    c.pitchSemis = s.pitch_amt / 12.0f;
    c.maxFrequency = sound::maxFrequencyRatioF * c.sampleRateF;
    c.decayCurve = s.decay_curve;
    c.bodyGain = s.body_level * sound::bodyGain;
    c.clickGain = s.click_level * sound::clickGain;
    c.sampleGain = s.smp_level * sound::sampleGain;
    c.subGain = s.sub_level * sound::subGain;
    c.ramped = ramps != nullptr && ramps->voiceLevelsRamp();
    bool sampleHeard = s.smp_level > 0.0f;
    if (c.ramped)
    {
        // Shifted so that index 0 is the voice's first sample of this call; the pointers borrow
        // the ramps' storage.
        c.bodyGains = ramps->values (LevelRamps::bodyRamp) + blockOffset;
        c.clickGains = ramps->values (LevelRamps::clickRamp) + blockOffset;
        c.sampleGains = ramps->values (LevelRamps::sampleRamp) + blockOffset;
        c.subGains = ramps->values (LevelRamps::subRamp) + blockOffset;
        // A layer fading to silence is still computed while it fades (a block's ramp runs
        // one way, so its loudest value is at one end).
        const int last = blockOffset + std::max (numSamples - 1, 0);
        // While ramping, this only gates clickSounds.
        c.clickGain = std::max (ramps->values (LevelRamps::clickRamp)[blockOffset], ramps->values (LevelRamps::clickRamp)[last]);
        sampleHeard = std::max (ramps->values (LevelRamps::sampleRamp)[blockOffset], ramps->values (LevelRamps::sampleRamp)[last]) > 0.0f;
    }
    c.driveSub = s.drive_sub;

    double length = std::max ({ (double) c.clickWindow, (double) c.attack + c.hold + c.decay, (double) c.subFade + c.subDecay });

    if (layer != nullptr && layer->buffer.getNumChannels() > 0 && layer->sampleRate > 0.0)
    {
        // For example, 12 semitones up with a 44100 Hz layer at 48000 Hz gives 2 * 44100 / 48000 =
        // 1.8375 frames per sample.
        c.sampleStep = std::exp2 (s.smp_pitch / 12.0) * layer->sampleRate / sampleRate;
        if (sampleHeard)
        {
            // Left null for a silent layer, so sampleLayer returns 0 and its position stands
            // still.
            c.sampleFrames = layer->buffer.getReadPointer (0);
            c.sampleLength = layer->buffer.getNumSamples();
            length = std::max (length, std::min (c.sampleLength / layer->sampleRate, (double) c.sampleDecay));
        }
    }
    c.endTime = length + 0.01;

    c.tone = s.click_tone;
    c.click = clickTypeOf (s);
    static constexpr float metalRatios[6] { 1.0f, 1.342f, 1.2312f, 1.6532f, 1.9523f, 2.1523f };
    // Cycles per sample: a tone of 8000 at 48000 Hz gives a first step of 0.05.
    for (int j = 0; j < 6; ++j)
        c.metalSteps[j] = 0.3f * c.tone * metalRatios[j] * c.secondsPerSample;
    // A larger r means less damping in f1: 0.515 for tick, 0.0497 for wood, 1.505 for the rest.
    const float r = c.click == tick ? 0.75f : (c.click == wood ? 0.985f : 0.25f);
    c.f0 = clickFilters[0].get (c.click == snap ? 0.6 * c.tone : (double) c.tone, sound::gentleDamping, sampleRate);
    c.f1 = clickFilters[1].get (c.tone, 2.0f - 1.98f * r, sampleRate);
    c.fw = clickFilters[2].get (1.47 * c.tone, 0.0596f, sampleRate);
    return c;
}

} // namespace tw::voice
