#pragma once

// One plug-in loaded into this host: its instance, and its editor in a window of its own on the
// display.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace twohost
{

struct HostedPlugin
{
    juce::String label;                                   // "VST3" or "LV2"
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioBuffer<float> rendered;                    // the first stereo output
};

// Loads the VST3 bundle at bundlePath, or the LV2 plug-in with the URI uri from the bundles in
// the folder bundlePath. Returns nothing and says why in error when it cannot.
std::unique_ptr<HostedPlugin> loadPlugin (juce::AudioPluginFormatManager& formats, const juce::String& label,
                                          const juce::String& bundlePath, const juce::String& uri,
                                          double sampleRate, int blockSize, juce::String& error);

// Opens the plug-in's editor in a window on the display, at x, and waits until the plug-in's
// own window is embedded and mapped in it. False, with the reason in error, when it does not.
bool openEditor (HostedPlugin& plugin, int x, juce::String& error);

// Closes the editor and runs the message loop until what the close queued has been delivered;
// false if that never happens.
bool closeEditor (HostedPlugin& plugin);

} // namespace twohost
