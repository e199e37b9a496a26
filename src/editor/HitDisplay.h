#pragma once

#include "model/Settings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace tw
{
class ThudwellProcessor;

namespace hitview
{
// The display covers the first 600 x 64 = 38400 samples (0.8 s at 48 kHz) of a hit.
inline constexpr int numBuckets = 600;
inline constexpr int bucketSamples = 64;
inline constexpr float shownSeconds = 0.8f;

// (minimum, maximum) of channel 0 per bucket, both including 0; buckets past the end stay (0, 0).
std::vector<std::pair<float, float>> peakBuckets (const juce::AudioBuffer<float>& hit);

// The body oscillator's frequency t seconds into the hit.
double pitchAt (const Settings& s, double t);

// "KICK  F1  43.7 Hz" and "Starts at 247 Hz   |   612 ms long   |   click to play".
juce::String titleText (const Settings& s);
juce::String factsText (const Settings& s, float lengthMs);

// Where the plot sits in a display of this size.
struct Plot
{
    float x = 14.0f, y = 34.0f, w = 0.0f, h = 0.0f;
    float bottom() const { return y + h; }
    float centreY() const { return y + h / 2.0f; }
};
Plot plotFor (int width, int height);

// Where the time label under the plot's k-th eighth goes for a text this wide: centred under its
// grid line, but never past the plot's ends, so "0 ms" and "800 ms" stay inside the screen.
juce::Rectangle<float> timeLabelArea (const Plot& plot, int k, float textWidth);

// Height in the plot of a frequency: 20 Hz at the bottom, 2000 Hz at the top, clamped to both.
float frequencyY (const Plot& plot, double hz);
} // namespace hitview

// The kick being designed: the waveform of one offline-rendered hit and the body's pitch drop.
// Clicking it plays the kick.
class HitDisplay : public juce::Component
{
public:
    explicit HitDisplay (ThudwellProcessor& processor);

    // Re-renders the hit for these settings (with the processor's current sample layer).
    void update (const Settings& s);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // The picture as last rendered.
    const Settings& shownSettings() const noexcept { return settings; }
    const std::vector<std::pair<float, float>>& shownPeaks() const noexcept { return peaks; }
    float shownLengthMs() const noexcept { return lengthMs; }

    // 0..1: the brightness boost a click gives, lowered a step by each tick of the panel's timer.
    float flashLevel() const noexcept { return flash; }
    void fadeFlash();

private:
    void paintGrid (juce::Graphics& g, const hitview::Plot& plot) const;
    void paintPitchCurve (juce::Graphics& g, const hitview::Plot& plot) const;
    void paintWaveform (juce::Graphics& g, const hitview::Plot& plot) const;
    void paintTexts (juce::Graphics& g, const hitview::Plot& plot) const;

    ThudwellProcessor& processor;
    Settings settings;
    std::vector<std::pair<float, float>> peaks;   // empty until the first update
    float lengthMs = 0.0f;
    float flash = 0.0f;
};

} // namespace tw
