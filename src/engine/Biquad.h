/*
 * Filters audio one sample at a time. A setter designs the coefficients and passes them through
 * set(), which scales them for process(); the two state values carry the signal's past from one
 * call to the next. The setters leave that state alone, so a filter can be retuned while it runs,
 * and resetState() clears it without touching the design.
 */
#pragma once

#include <cmath>

namespace tw
{

// One second-order section in transposed direct form II. Coefficients are designed in double
// precision (audio-EQ-cookbook forms, normalised by a0) and stored as float.
struct Biquad
{
    // These defaults pass the input through unchanged.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        // Takes s2 from the previous sample, so it must come before the line that overwrites s2.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept { s1 = s2 = 0.0f; }

    void setHighPass (double frequency, double q, double sampleRate) noexcept
    {
        // Radians per sample: 1 kHz at 48 kHz gives about 0.131. The frequency must lie between 0
        // and half the sample rate, and q above 0, to keep alpha positive.
        const double w = twoPi * frequency / sampleRate, cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        set ((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
    }

    void setPeak (double frequency, double q, double gainDb, double sampleRate) noexcept
    {
        // Dividing by 40 gives the square root of the linear gain, as the centre gain is A
        // squared: 12 dB makes A about 2 and the peak about 4. At 0 dB numerator and denominator
        // match.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * frequency / sampleRate, cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        set (1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
    }

    // Shelf slope 1.
    void setLowShelf (double frequency, double gainDb, double sampleRate) noexcept
    {
        // A squared is the gain at 0 Hz; it falls to 1 at half the sample rate.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * frequency / sampleRate, cw = std::cos (w);
        const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
        const double sa = 2.0 * std::sqrt (A) * alpha;
        set (A * ((A + 1.0) - (A - 1.0) * cw + sa),
             2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
             A * ((A + 1.0) - (A - 1.0) * cw - sa),
             (A + 1.0) + (A - 1.0) * cw + sa,
             -2.0 * ((A - 1.0) + (A + 1.0) * cw),
             (A + 1.0) + (A - 1.0) * cw - sa);
    }

    void setHighShelf (double frequency, double gainDb, double sampleRate) noexcept
    {
        // The low shelf mirrored: the cosine terms change sign, so the gain sits at the top.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w = twoPi * frequency / sampleRate, cw = std::cos (w);
        const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
        const double sa = 2.0 * std::sqrt (A) * alpha;
        set (A * ((A + 1.0) + (A - 1.0) * cw + sa),
             -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
             A * ((A + 1.0) + (A - 1.0) * cw - sa),
             (A + 1.0) - (A - 1.0) * cw + sa,
             2.0 * ((A - 1.0) - (A + 1.0) * cw),
             (A + 1.0) - (A - 1.0) * cw - sa);
    }

private:
    static constexpr double twoPi = 6.283185307179586476925286766559;

    void set (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
    {
        b0 = (float) (nb0 / na0);
        b1 = (float) (nb1 / na0);
        b2 = (float) (nb2 / na0);
        a1 = (float) (na1 / na0);
        a2 = (float) (na2 / na0);
    }
};

} // namespace tw
