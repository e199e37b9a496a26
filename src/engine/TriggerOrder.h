#pragma once

#include "engine/KickEngine.h"

#include <vector>

namespace tw
{

// Puts triggers in the order the engine plays them: by offset, equal offsets keeping the order
// they were added in. An in-place insertion sort, stable without the temporary buffer that
// std::stable_sort may allocate (the audio thread must not); a block holds a handful.
inline void sortByOffset (std::vector<KickEngine::Trigger>& triggers) noexcept
{
    for (size_t i = 1; i < triggers.size(); ++i)
    {
        const auto t = triggers[i];
        auto j = i;
        for (; j > 0 && triggers[j - 1].offset > t.offset; --j)
            triggers[j] = triggers[j - 1];
        triggers[j] = t;
    }
}

} // namespace tw
