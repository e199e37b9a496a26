// panel-render: draws the plug-in window's main panel into PNG files at scale 1 and 2, without a
// display, so the panel can be looked at from any machine.
//
//   panel-render [--out-dir DIR] [--preset "Factory preset name"] [--sample FILE]
//                [--set id=value]... [--lock body|sub|click|drive|shape|rumble]...
//                [--playing-step N] [--drag-over] [--status TEXT] [--window]
//
// Writes DIR/panel@1x.png (1240 x 916) and DIR/panel@2x.png (2480 x 1832). The other options put
// the panel in a state worth looking at: a layered sample, parameters set to plain values, lit
// LOCK pads, the sequencer at step N (1..16), a file drag over the sample zone and a message in
// the status line (shown after everything else, as the panel shows the last one). --window also
// writes DIR/window.png: the whole editor at the size it opens at, the panel scaled to it.

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "shared/MarlLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{

struct Options
{
    juce::File outDir = juce::File::getCurrentWorkingDirectory();
    juce::String preset;
    juce::File sample;
    juce::StringPairArray values;
    juce::StringArray locks;
    int playingStep = 0;
    bool dragOver = false;
    juce::String status;
    bool window = false;
    bool ok = true;
};

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--out-dir" && hasValue)
            o.outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--preset" && hasValue)
            o.preset = argv[++i];
        else if (arg == "--sample" && hasValue)
            o.sample = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--set" && hasValue && juce::String (argv[i + 1]).containsChar ('='))
        {
            const juce::String pair (argv[++i]);
            o.values.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg == "--lock" && hasValue)
            o.locks.add (argv[++i]);
        else if (arg == "--playing-step" && hasValue)
            o.playingStep = juce::String (argv[++i]).getIntValue();
        else if (arg == "--drag-over")
            o.dragOver = true;
        else if (arg == "--status" && hasValue)
            o.status = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--window")
            o.window = true;
        else
            o.ok = false;
    }
    return o;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Everything but the preset, applied to an open panel the way a user or the processor would.
bool applyState (const Options& options, tw::ThudwellProcessor& processor, tw::ThudwellContent& panel)
{
    for (const auto& id : options.values.getAllKeys())
    {
        auto* param = processor.apvts.getParameter (id);
        if (param == nullptr)
        {
            std::fprintf (stderr, "panel-render: no parameter \"%s\"\n", id.toRawUTF8());
            return false;
        }
        param->setValueNotifyingHost (param->convertTo0to1 (options.values[id].getFloatValue()));
    }

    for (const auto& key : options.locks)
    {
        const auto pad = panel.lockPads.find (key);
        if (pad == panel.lockPads.end())
        {
            std::fprintf (stderr, "panel-render: no LOCK pad \"%s\"\n", key.toRawUTF8());
            return false;
        }
        pad->second->setToggleState (true, juce::dontSendNotification);
    }

    if (options.sample != juce::File())
        panel.sampleZone.load (options.sample);

    if (options.playingStep > 0)
        processor.currentStep.store (options.playingStep - 1);

    if (options.dragOver)
        panel.sampleZone.fileDragEnter ({ "/tmp/kick.wav" }, 0, 0);

    if (options.status.isNotEmpty())
        panel.showStatus (options.status);

    return true;
}

bool save (const juce::Image& image, const juce::File& file)
{
    if (! writePng (image, file))
    {
        std::fprintf (stderr, "panel-render: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return true;
}

int run (const Options& options)
{
    tw::ThudwellProcessor processor;

    if (options.preset.isNotEmpty())
    {
        int index = -1;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (processor.getProgramName (i) == options.preset)
                index = i;
        if (index < 0)
        {
            std::fprintf (stderr, "panel-render: no factory preset named \"%s\"\n", options.preset.toRawUTF8());
            return 2;
        }
        processor.setCurrentProgram (index);
    }

    tw::ThudwellEditor editor (processor);
    editor.setSize (1240, 916);

    if (! applyState (options, processor, editor.content))
        return 2;

    // A few ticks bring the preset name, pads, link label and the kick display up to date.
    for (int i = 0; i < 16; ++i)
        editor.content.timerCallback();

    if (! options.outDir.createDirectory())
    {
        std::fprintf (stderr, "panel-render: cannot create %s\n", options.outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int scale : { 1, 2 })
        if (! save (editor.content.createComponentSnapshot (editor.content.getLocalBounds(), true, (float) scale),
                    options.outDir.getChildFile ("panel@" + juce::String (scale) + "x.png")))
            return 1;

    if (options.window)
    {
        // A second editor, opened at its own size as a host would open it.
        tw::ThudwellEditor opened (processor);
        opened.content.timerCallback();
        if (! save (opened.createComponentSnapshot (opened.getLocalBounds()), options.outDir.getChildFile ("window.png")))
            return 1;
    }
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (! options.ok)
    {
        std::fprintf (stderr, "usage: panel-render [--out-dir DIR] [--preset \"Factory preset name\"] [--sample FILE]\n"
                              "                    [--set id=value]... [--lock KEY]... [--playing-step N] [--drag-over] [--status TEXT] [--window]\n");
        return 2;
    }

    // Keep JUCE's settings cache and the key link file out of the user's own folders.
    const auto scratch = juce::File::createTempFile ("panel-render");
    scratch.createDirectory();
    ::setenv ("XDG_CACHE_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    mw::MarlLink::fileOverride() = scratch.getChildFile ("Link.xml");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = run (options);
    }
    scratch.deleteRecursively();
    return result;
}
