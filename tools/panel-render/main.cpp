// panel-render: draws the plug-in window's main panel into PNG files at scale 1 and 2, without a
// display, so the panel can be looked at from any machine.
//
//   panel-render [--out-dir DIR] [--preset "Factory preset name"] [--sample FILE]
//                [--set id=value]... [--lock body|sub|click|drive|shape|rumble]...
//                [--playing-step N] [--drag-over] [--status TEXT] [--window] [--window-size WxH]
//                [--bubble KNOB] [--entry KNOB] [--focus ID]
//
// Writes DIR/panel@1x.png (1240 x 916) and DIR/panel@2x.png (2480 x 1832). The other options put
// the panel in a state worth looking at: a layered sample, parameters set to plain values, lit
// LOCK pads, the sequencer at step N (1..16), a file drag over the sample zone and a message in
// the status line (shown after everything else, as the panel shows the last one). --window also
// writes DIR/window.png: the whole editor at the size it opens at, the panel scaled to it, or at
// the size a host gives it with --window-size. --bubble shows a knob's value bubble as while it is
// dragged, --entry its exact value field, --focus the keyboard focus on a control (by parameter
// id).

#include "editor/PanelLayout.h"
#include "editor/ParameterControls.h"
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
    juce::Point<int> windowSize;
    juce::String bubble, entry, focus;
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
        else if (arg == "--window-size" && hasValue)
        {
            const juce::String size (argv[++i]);
            o.window = true;
            o.windowSize = { size.upToFirstOccurrenceOf ("x", false, true).getIntValue(),
                             size.fromFirstOccurrenceOf ("x", false, true).getIntValue() };
            o.ok = o.windowSize.x > 0 && o.windowSize.y > 0;
        }
        else if (arg == "--bubble" && hasValue)
            o.bubble = argv[++i];
        else if (arg == "--entry" && hasValue)
            o.entry = argv[++i];
        else if (arg == "--focus" && hasValue)
            o.focus = argv[++i];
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

// What the pointer or the keyboard shows over the panel, on the controls named in the options.
bool showOverlays (const Options& options, tw::ThudwellContent& panel)
{
    auto knob = [&panel] (const juce::String& id) -> tw::KnobCtl*
    {
        const auto it = panel.controlById.find (id);
        auto* k = it == panel.controlById.end() ? nullptr : dynamic_cast<tw::KnobCtl*> (it->second);
        if (k == nullptr)
            std::fprintf (stderr, "panel-render: no knob \"%s\"\n", id.toRawUTF8());
        return k;
    };

    if (options.bubble.isNotEmpty())
    {
        auto* k = knob (options.bubble);
        if (k == nullptr)
            return false;
        const auto centre = k->slider.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        k->slider.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                               juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               &k->slider, &k->slider, now, centre, now, 1, false));
    }
    if (options.entry.isNotEmpty())
    {
        auto* k = knob (options.entry);
        if (k == nullptr)
            return false;
        k->openValueEntry();
    }
    if (options.focus.isNotEmpty())
    {
        const auto it = panel.controlById.find (options.focus);
        if (it == panel.controlById.end())
        {
            std::fprintf (stderr, "panel-render: no control \"%s\"\n", options.focus.toRawUTF8());
            return false;
        }
        panel.keyboardFocus.showOn (*it->second);
    }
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
    editor.setSize (tw::layout::panelWidth, tw::layout::panelHeight);   // the panel at its design size

    if (! applyState (options, processor, editor.content))
        return 2;

    // A few ticks bring the preset name, pads, link label and the kick display up to date.
    for (int i = 0; i < 16; ++i)
        editor.content.timerCallback();
    if (! showOverlays (options, editor.content))
        return 2;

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
        if (options.windowSize.x > 0)
        {
            // Inside a host's window of that size, handed over as a host hands it.
            juce::Component hostWindow;
            hostWindow.setSize (options.windowSize.x, options.windowSize.y);
            hostWindow.addAndMakeVisible (opened);
            opened.setBoundsConstrained (hostWindow.getLocalBounds());
            hostWindow.removeChildComponent (&opened);
        }
        opened.content.timerCallback();
        if (! showOverlays (options, opened.content))
            return 2;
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
                              "                    [--set id=value]... [--lock KEY]... [--playing-step N] [--drag-over] [--status TEXT] [--window]\n"
                              "                    [--window-size WxH] [--bubble KNOB] [--entry KNOB] [--focus ID]\n");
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
