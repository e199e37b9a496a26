#pragma once

#include <juce_core/juce_core.h>

namespace mw::brand
{

// The folder `currentPath` under the user's documents folder, unless only the same folder under
// the maker's older brand (`olderPath`) exists: then that one, so people who upgrade keep their
// files. Nothing is created here; callers create the folder when they write to it or show it.
juce::File documents (const juce::String& currentPath, const juce::String& olderPath);

// The same choice made under any base folder instead of the documents folder.
juce::File documentsIn (const juce::File& base, const juce::String& currentPath, const juce::String& olderPath);

// While one of these lives, documents() resolves against `base` instead of the user's real
// documents folder. For tests; message thread only, not nested across threads.
class ScopedDocumentsOverride
{
public:
    explicit ScopedDocumentsOverride (const juce::File& base);
    ~ScopedDocumentsOverride();

private:
    juce::File previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedDocumentsOverride)
};

} // namespace mw::brand
