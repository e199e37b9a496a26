#pragma once

// The words kickrender reads and writes, shared by its argument reader and the tool itself.

#include "render/ExportFiles.h"

#include <juce_core/juce_core.h>

namespace tw::render::cli
{

inline constexpr const char* toolName = "kickrender";

struct WhatName
{
    const char* word;
    Export what;
};

inline constexpr WhatName whatNames[] = {
    { "hit", Export::Hit }, { "loop", Export::Loop }, { "kick-loop", Export::KickLoop },
    { "rumble", Export::Rumble }, { "midi", Export::Midi },
};

inline const char* wordFor (Export what)
{
    for (const auto& w : whatNames)
        if (w.what == what)
            return w.word;
    return "";
}

inline juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}

inline juce::String quoted (const juce::File& f)
{
    return quoted (f.getFullPathName());
}

} // namespace tw::render::cli
