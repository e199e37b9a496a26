// panel-render: draws the plug-in window's main panel into PNG files at scale 1 and 2, without a
// display, so the panel can be looked at from any machine.
//
//   panel-render [--out-dir DIR] [--preset "Factory preset name"]
//
// Writes DIR/panel@1x.png (1240 x 916) and DIR/panel@2x.png (2480 x 1832).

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

    // A few ticks bring the preset name, pads, link label and the kick display up to date.
    for (int i = 0; i < 16; ++i)
        editor.content.timerCallback();

    if (! options.outDir.createDirectory())
    {
        std::fprintf (stderr, "panel-render: cannot create %s\n", options.outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int scale : { 1, 2 })
    {
        const auto image = editor.content.createComponentSnapshot (editor.content.getLocalBounds(), true, (float) scale);
        const auto file = options.outDir.getChildFile ("panel@" + juce::String (scale) + "x.png");
        if (! writePng (image, file))
        {
            std::fprintf (stderr, "panel-render: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    }
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (! options.ok)
    {
        std::fprintf (stderr, "usage: panel-render [--out-dir DIR] [--preset \"Factory preset name\"]\n");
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
