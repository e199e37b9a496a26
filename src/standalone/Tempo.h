#pragma once

// The standalone app's own tempo. With no host, the processor would play its pattern, and render
// its loops, at the 128 BPM a host without a position gets: the app gives it a play head that
// says the tempo the user set (stopped, no position), so PLAY, the sequencer and the exported
// loops follow it. The tempo is kept in the app's settings file.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace tw::standalone
{

inline constexpr double minTempo = 40.0;
inline constexpr double maxTempo = 300.0;
inline constexpr double defaultTempo = 128.0;

// The key under which the app keeps the tempo in its settings file.
inline constexpr const char* tempoKey = "tempo";

// A tempo typed or stored as text ("126.5", "126.5 BPM"), clamped to 40..300; `fallback` when
// the text is not a plain number.
double parseTempo (const juce::String& text, double fallback);

double storedTempo (const juce::PropertySet& settings);
void storeTempo (juce::PropertySet& settings, double bpm);

// "128 BPM", "126.5 BPM".
juce::String tempoLabel (double bpm);

// The play head the app gives its processor: only a tempo, read on the audio thread.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    void setBpm (double newBpm) noexcept { bpm.store (newBpm); }
    double getBpm() const noexcept { return bpm.load(); }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    std::atomic<double> bpm { defaultTempo };
};

// Gives `processor` the play head (under its callback lock: the audio thread reads the play head
// there) and shows the tempo to its window at once, even before an audio device runs a block.
void useTempo (juce::AudioProcessor& processor, TempoPlayHead& head);

// The tempo in the app's title bar: drag up or down (Shift for tenths), turn the wheel, or
// double-click and type a number.
class TempoControl : public juce::Label
{
public:
    TempoControl();

    void setTempo (double bpm);
    double getTempo() const noexcept { return tempo; }

    // Called with every new tempo the user sets.
    std::function<void (double)> onTempoChange;

    // What was typed into the box: a tempo, or nonsense that keeps the tempo as it was.
    void typed (const juce::String& text);

    static int preferredWidth();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor* shownEditor) override;

private:
    void change (double bpm);

    double tempo = defaultTempo;
    double tempoAtPress = defaultTempo;
};

} // namespace tw::standalone
