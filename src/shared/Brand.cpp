/*
 * Picks a path under the user's documents folder, using an older path where only that one exists.
 * documents supplies the base, which a ScopedDocumentsOverride replaces for its lifetime, and
 * documentsIn makes the choice.
 */
#include "shared/Brand.h"

namespace mw::brand
{
namespace
{

juce::File& documentsOverride()
{
    static juce::File base;
    return base;
}

} // namespace

juce::File documentsIn (const juce::File& base, const juce::String& currentPath, const juce::String& olderPath)
{
    auto current = base.getChildFile (currentPath);
    auto older = base.getChildFile (olderPath);
    // When both or neither exist, the current path wins; nothing is created or moved.
    return older.exists() && ! current.exists() ? older : current;
}

juce::File documents (const juce::String& currentPath, const juce::String& olderPath)
{
    auto base = documentsOverride();
    if (base == juce::File())
        base = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documentsIn (base, currentPath, olderPath);
}

ScopedDocumentsOverride::ScopedDocumentsOverride (const juce::File& base)
    : previous (documentsOverride())
{
    documentsOverride() = base;
}

ScopedDocumentsOverride::~ScopedDocumentsOverride()
{
    // Restoring the earlier base lets overrides nest.
    documentsOverride() = previous;
}

} // namespace mw::brand
