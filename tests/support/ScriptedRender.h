#pragma once

// Renders the engine block by block while the settings change at given samples, for comparing
// two engines (live voices against voices played from tables) bit for bit.

#include "support/EngineRender.h"

#include <cstring>
#include <functional>

namespace tw::test
{

// A decaying sine as a sample layer: cycle radians per frame.
inline std::shared_ptr<const SampleData> decayingLayer (double rate, int frames, double cycle)
{
    auto d = std::make_shared<SampleData>();
    d->sampleRate = rate;
    d->buffer.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        d->buffer.setSample (0, i, (float) (std::sin (cycle * i) * std::exp (-i / 6000.0)));
    return d;
}

// Some voice sounding after the last block began it from a voice table.
inline bool anyVoiceFromTable (const KickEngine& engine)
{
    for (int slot = 0; slot < KickVoices::numVoices; ++slot)
        if (engine.voiceView (slot).active && engine.voiceView (slot).fromTable)
            return true;
    return false;
}

// The settings from sample `from` on (the first entry starts at 0).
struct SettingsFrom
{
    int from;
    Settings settings;
};

struct ScriptedRun
{
    Rendered out;
    int blocksFromTable = 0;   // blocks in which some voice played from a table
};

// Renders numSamples samples in blocks of blockSize; beforeBlock (optional) runs before each
// block with its first sample.
inline ScriptedRun renderScripted (KickEngine& engine, const std::vector<SettingsFrom>& script,
                                   const std::vector<Hit>& hits, int numSamples, int blockSize,
                                   const std::function<void (int)>& beforeBlock = {})
{
    ScriptedRun run;
    auto& out = run.out;
    out.left.assign ((size_t) numSamples, 0.0f);
    out.right = out.rumbleLeft = out.rumbleRight = out.left;
    std::vector<KickEngine::Trigger> block;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        const Settings* s = &script.front().settings;
        for (const auto& entry : script)
            if (entry.from <= start)
                s = &entry.settings;

        block.clear();
        for (const auto& h : hits)
            if (h.at >= start && h.at < start + n)
                block.push_back ({ h.at - start, h.velocity, h.note });

        if (beforeBlock)
            beforeBlock (start);
        float* main[] { out.left.data() + start, out.right.data() + start };
        float* rumble[] { out.rumbleLeft.data() + start, out.rumbleRight.data() + start };
        engine.process (*s, 120.0, block.data(), (int) block.size(), main, rumble, n);

        run.blocksFromTable += anyVoiceFromTable (engine) ? 1 : 0;
    }
    return run;
}

// The first sample at which two renders differ in any bit, or -1.
inline long firstDifference (const Rendered& a, const Rendered& b)
{
    const std::vector<float>* pairs[][2] { { &a.left, &b.left }, { &a.right, &b.right },
                                           { &a.rumbleLeft, &b.rumbleLeft }, { &a.rumbleRight, &b.rumbleRight } };
    long first = -1;
    for (auto& p : pairs)
    {
        if (p[0]->size() != p[1]->size())
            return 0;
        for (size_t i = 0; i < p[0]->size(); ++i)
            if (std::memcmp (&(*p[0])[i], &(*p[1])[i], sizeof (float)) != 0)
            {
                if (first < 0 || (long) i < first)
                    first = (long) i;
                break;
            }
    }
    return first;
}

} // namespace tw::test
