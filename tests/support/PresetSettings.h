#pragma once

// The Settings a factory preset makes: its changes applied to the defaults, plain values taken
// as they stand (the parameter tree would round them to its normalised steps).

#include "model/FactoryPresets.h"
#include "model/Settings.h"

#include <cmath>
#include <type_traits>

namespace tw::test
{

// Stores a plain parameter value in a Settings field as the parameter tree reads it back:
// switches on above 0.5, choices rounded to their index.
template <typename Field>
void setFromPlain (Field& field, float v)
{
    if constexpr (std::is_same_v<Field, bool>)
        field = v > 0.5f;
    else if constexpr (std::is_same_v<Field, int>)
        field = (int) std::lround (v);
    else
        field = v;
}

inline Settings settingsOf (const ChangeList& changes)
{
    Settings s;
    for (const auto& [id, value] : changes)
        Settings::visit (s, [&id, v = value] (const char* field, auto& slot) { if (id == field) setFromPlain (slot, v); });
    return s;
}

inline Settings settingsOf (const FactoryPreset& preset) { return settingsOf (preset.changes); }

} // namespace tw::test
