/*
 * Turns the current settings into a picture of one kick. update() renders a hit offline, reduces
 * it to one (minimum, maximum) pair per bucket and a length, and asks for a repaint; paint() draws
 * from those stored results and never renders. The pitch curve is not measured from the audio but
 * calculated from the same settings by pitchAt(). The hitview functions hold the arithmetic and
 * touch no component state, and plotFor() gives all the painting steps one shared geometry. A
 * click raises a flag on the processor and starts a flash that fadeFlash() lowers.
 */
#include "editor/HitDisplay.h"

#include "engine/Tuning.h"
#include "plugin/PluginProcessor.h"
#include "render/OfflineRender.h"
#include "shared/MarlLink.h"
#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace tw
{
namespace hitview
{

std::vector<std::pair<float, float>> peakBuckets (const juce::AudioBuffer<float>& hit)
{
    std::vector<std::pair<float, float>> buckets ((size_t) numBuckets, { 0.0f, 0.0f });

    // Without a channel there is no read pointer to ask for; the result is then a flat line of the
    // usual number of buckets.
    if (hit.getNumChannels() == 0)
        return buckets;

    const float* samples = hit.getReadPointer (0);
    const int total = hit.getNumSamples();

    // A short hit needs no special case. With 1000 samples, bucket 15 covers 960 to 999, while
    // bucket 16 has start 1024 and end 1000, so its inner loop never runs.
    for (int i = 0; i < numBuckets; ++i)
    {
        const int start = i * bucketSamples;
        const int end = std::min (start + bucketSamples, total);
        auto& [lo, hi] = buckets[(size_t) i];

        for (int k = start; k < end; ++k)
        {
            lo = std::min (lo, samples[k]);
            hi = std::max (hi, samples[k]);
        }
    }

    return buckets;
}

// The drop blends an exponential fall with a bent (quadratic) one, as the body oscillator does.
double pitchAt (const Settings& s, double t)
{
    // pitch_time is in milliseconds; the 1 ms floor keeps the division below from hitting zero.
    const double tau = std::max (0.001 * s.pitch_time, 0.001);
    const double x = t / tau;
    // exp(-4.6) is about 0.01, so the exponential part has all but finished at t = tau.
    const double e = std::exp (-4.6 * x);
    // Held at 0 after tau, as the square below would otherwise rise again.
    const double a = std::max (1.0 - x, 0.0);
    // pitch_bend 0 gives the pure exponential, 1 the pure square. Halfway (x = 0.5), e is 0.10 and
    // a * a is 0.25; a bend of 0.5 gives 0.175, which for a pitch_amt of 24 is 4.2 semitones above
    // the key.
    const double semitones = (e + (a * a - e) * s.pitch_bend) * s.pitch_amt;
    return keyFrequency (s) * std::pow (2.0, semitones / 12.0);
}

juce::String titleText (const Settings& s)
{
    // The note is named without the fine tune; the frequency includes it.
    const int n = s.key + 12 * (s.octave + 1);
    // Key 5 in octave 1 gives n = 29, which splits back into note 5 and octave 1. Going through n
    // carries a key above 11 into the next octave.
    return "KICK  " + mw::MarlLink::keyName (n % 12) + juce::String (n / 12 - 1) + "  "
           + juce::String (keyFrequency (s), 1) + " Hz";
}

juce::String factsText (const Settings& s, float lengthMs)
{
    // At t = 0 both curves are 1, so the start is the full pitch_amt above the key whatever the
    // bend.
    return "Starts at " + juce::String (juce::roundToInt (pitchAt (s, 0.0))) + " Hz   |   "
           + juce::String (juce::roundToInt (lengthMs)) + " ms long   |   click to play";
}

Plot plotFor (int width, int height)
{
    Plot p;
    p.w = (float) std::max (width - 28, 0);
    // Leaves 26 px under the plot for the time labels: a height of 200 gives h = 140 and a bottom
    // at 174. Tiny sizes end at 0, never below.
    p.h = (float) std::max (std::max (height - 46, 0) - 14, 0);
    return p;
}

float frequencyY (const Plot& plot, double hz)
{
    // The scale is logarithmic over two decades, so 200 Hz sits exactly halfway up.
    const double y = plot.bottom() - std::log (hz / 20.0) / std::log (100.0) * plot.h;
    return (float) std::clamp (y, (double) plot.y, (double) plot.bottom());
}

juce::Rectangle<float> timeLabelArea (const Plot& plot, int k, float textWidth)
{
    // Capped at the plot's width so that the upper limit of the clamp below cannot fall under its
    // lower one, which std::clamp does not allow.
    const float width = std::min (std::ceil (textWidth) + 1.0f, plot.w);
    const float centre = plot.x + (float) k * plot.w / 8.0f;
    const float x = std::clamp (centre - width / 2.0f, plot.x, plot.x + plot.w - width);
    return { x, plot.bottom() + 1.0f, width, 12.0f };
}

} // namespace hitview

HitDisplay::HitDisplay (ThudwellProcessor& p) : processor (p) {}

void HitDisplay::update (const Settings& s)
{
    // Kept so that the curve and the texts describe the same sound as the waveform.
    settings = s;

    // The owning pointer, not the engine's raw one: the layer stays alive for this render even
    // if a new one is loaded meanwhile, and it is released here, on the message thread.
    const auto sample = processor.engine.getSample();
    // Runs to its end right here, so the message thread waits for the whole render.
    const auto hit = render::renderHit (s, sample);

    peaks = hitview::peakBuckets (hit);
    // The render is at 48 kHz, 48 samples per millisecond: 29376 samples make 612 ms. This is the
    // full length, even where it exceeds the time shown.
    lengthMs = (float) hit.getNumSamples() / 48.0f;
    repaint();
}

void HitDisplay::mouseDown (const juce::MouseEvent&)
{
    processor.auditionRequested.store (true);
    flash = 1.0f;
    repaint();
}

void HitDisplay::fadeFlash()
{
    // A click's flash is gone after seven calls; from then on nothing is repainted.
    if (flash > 0.0f)
    {
        flash = juce::jmax (0.0f, flash - 0.15f);
        repaint();
    }
}

void HitDisplay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto plot = hitview::plotFor (getWidth(), getHeight());

    // Order matters: the screen goes under everything, the glare over it.
    mw::hw::drawScreen (g, area);
    paintGrid (g, plot);
    paintPitchCurve (g, plot);
    paintWaveform (g, plot);
    paintTexts (g, plot);
    mw::hw::drawScreenGlare (g, area);
}

void HitDisplay::paintGrid (juce::Graphics& g, const hitview::Plot& plot) const
{
    g.setColour (mw::ui::C::screenLine);

    // Each eighth of the width is 100 ms. The casts to int put the one-pixel lines on whole
    // pixels, which keeps them sharp.
    if (plot.h > 0.0f)
        for (int k = 1; k <= 7; ++k)
            g.fillRect (juce::Rectangle<float> ((float) (int) (plot.x + k * plot.w / 8.0f), plot.y, 1.0f, plot.h));

    if (plot.w > 0.0f)
        g.fillRect (juce::Rectangle<float> (plot.x, (float) (int) plot.centreY(), plot.w, 1.0f));

    g.setColour (juce::Colour (0xff6b7078));
    g.setFont (mw::ui::font (9.5f, false));

    for (int k = 0; k <= 8; k += 2)
    {
        const auto text = juce::String (k * 100) + " ms";
        // The width is measured in the current font, so the font must be set before this loop.
        const auto area = hitview::timeLabelArea (plot, k, g.getCurrentFont().getStringWidthFloat (text));
        g.drawText (text, area, juce::Justification::centred, true);
    }
}

void HitDisplay::paintPitchCurve (juce::Graphics& g, const hitview::Plot& plot) const
{
    constexpr int steps = 300;
    juce::Path curve;
    curve.preallocateSpace (3 * (steps + 1));

    for (int i = 0; i <= steps; ++i)
    {
        // Spans the same 0.8 s across the plot as the buckets do, so curve and waveform line up in
        // time.
        const double t = hitview::shownSeconds * i / steps;
        const juce::Point<float> point (plot.x + (float) i * plot.w / steps,
                                        hitview::frequencyY (plot, hitview::pitchAt (settings, t)));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (juce::Colour (0xcc8d939a));
    g.strokePath (curve, juce::PathStrokeType (1.5f));
}

void HitDisplay::paintWaveform (juce::Graphics& g, const hitview::Plot& plot) const
{
    if (peaks.empty())
        return;

    const auto n = (float) peaks.size();
    // A full-scale sample reaches 0.46 of the height from the centre, leaving 4 % free at top and
    // bottom.
    const float scale = 0.46f * plot.h;
    const float y0 = plot.centreY();
    // The extra 0.6 px makes neighbouring bars overlap, so no gaps show between them.
    const float barWidth = plot.w / n + 0.6f;

    juce::Path bars;
    bars.preallocateSpace (16 * (int) peaks.size());

    for (size_t j = 0; j < peaks.size(); ++j)
    {
        const auto [lo, hi] = peaks[j];
        // y grows downwards, so a bar starts at its maximum. Silent buckets still get 1 px and
        // draw as a line.
        bars.addRectangle (plot.x + (float) j * plot.w / n, y0 - hi * scale, barWidth,
                           std::max ((hi - lo) * scale, 1.0f));
    }

    // The fill is a quarter opaque at rest and three quarters right after a click.
    g.setColour (mw::ui::C::orange.withAlpha (std::clamp (0.25f + 0.5f * flash, 0.0f, 1.0f)));
    g.fillPath (bars);
    g.setColour (mw::ui::C::orange);
    g.strokePath (bars, juce::PathStrokeType (0.6f));
}

void HitDisplay::paintTexts (juce::Graphics& g, const hitview::Plot& plot) const
{
    const int height = getHeight();

    g.setColour (juce::Colours::white);
    g.setFont (mw::ui::font (13.0f, true));
    // The title starts at 12 and is at most 18 px tall, so it ends above the plot's top at 34. The
    // facts share this row from the right.
    g.drawText (hitview::titleText (settings),
                juce::Rectangle<float> (plot.x, 12.0f, plot.w, (float) std::clamp (height - 24, 0, 18)),
                juce::Justification::topLeft, true);

    g.setColour (juce::Colour (0xffa0a5ab));
    g.setFont (mw::ui::font (11.0f, false));
    g.drawText (hitview::factsText (settings, lengthMs),
                juce::Rectangle<float> (plot.x, 12.0f, plot.w, (float) std::max (height - 24, 0)),
                juce::Justification::topRight, true);
}

} // namespace tw
