#pragma once

// JUCE running without a display for one program (the test suite, the benchmarks): the message
// manager and JUCE's singletons exist while this object lives, JUCE's caches go to a temporary
// folder (its X11 code writes there even headless), and so does the key link file of every
// processor the program creates. Own it in main's scope, never in a static: JUCE's singletons
// are themselves statics, and shutting JUCE down from a static destructor can run after they
// are gone.

#include "shared/MarlLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace tw::test
{

class HeadlessJuce
{
public:
    HeadlessJuce()
    {
        cacheDir.createDirectory();
        ::setenv ("XDG_CACHE_HOME", cacheDir.getFullPathName().toRawUTF8(), 1);
        // With DISPLAY unset JUCE tries ":0.0", so whatever X server happens to run there would
        // be used (and its exit kills the program). A name that is no display keeps it headless.
        ::setenv ("DISPLAY", "no-display", 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    ~HeadlessJuce()
    {
        juce.reset();
        cacheDir.deleteRecursively();
    }

private:
    juce::File cacheDir { juce::File::createTempFile ("tw-cache") };
    const mw::ScopedLinkFileOverride linkFile { cacheDir.getChildFile ("Link.xml") };
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;

    JUCE_DECLARE_NON_COPYABLE (HeadlessJuce)
};

} // namespace tw::test
