/*
 * Draws the output level history as a filled graph with three level meters beside it. The
 * scopeview functions do the arithmetic: paint gets a layout from the component's size, then turns
 * the processor's ring into points and the held meter values into bars. The ring is read while the
 * audio thread may be writing it, through relaxed atomic loads. Meter values come in through
 * holdMeters, whose repaint also brings the graph up to date.
 */
#include "editor/ScopeDisplay.h"

#include "plugin/PluginProcessor.h"
#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace tw
{
namespace scopeview
{

// 1.0 gives 0 dB, 0.5 about -6 dB, and 0.001 would be -60 dB but stops at -48. The v > 0 test
// keeps zero and negatives out of the logarithm and sends NaN to the floor too.
float levelDb (float v)
{
    return v > 0.0f ? std::max (20.0f * std::log10 (v), floorDb) : floorDb;
}

// At 400 x 150 the graph is 292 wide and 104 high with its baseline at y = 138, and the meters
// start at x = 316, 10 past the graph's right edge. The limits at zero keep a very small display
// from producing negative sizes.
Layout layoutFor (int width, int height)
{
    const float pw = (float) std::max (width - 28, 0);
    const float ph = (float) std::max (height - 24, 0);
    // 70 holds three bars 20 wide, set 25 apart, as paintMeters draws them.
    const float meterColumn = std::min (pw, 70.0f);

    Layout l;
    l.innerWidth = pw;
    l.titleHeight = std::min (ph, 18.0f);
    l.bandTop = 12.0f + l.titleHeight;
    l.bandHeight = ph - l.titleHeight;
    l.graphWidth = std::max (pw - meterColumn - 10.0f, 0.0f);
    l.graphHeight = std::max (l.bandHeight - 4.0f, 0.0f);
    l.baseline = l.bandTop + 4.0f + l.graphHeight;
    l.meterX = 14.0f + pw - meterColumn;
    // The 14 taken off leave room for the labels under the bars.
    l.meterHeight = std::max (l.bandHeight - 14.0f, 0.0f);
    return l;
}

std::array<float, historySize> historyOldestFirst (const ThudwellProcessor& processor)
{
    // scopeWrite is the next slot the audio thread writes, so it holds the oldest value.
    const int write = processor.scopeWrite.load (std::memory_order_relaxed);
    // The double modulo also brings a negative index into range: with a ring of 8, 10 becomes 2
    // and -1 becomes 7.
    const int start = ((write % historySize) + historySize) % historySize;

    std::array<float, historySize> history {};
    // Each float is read whole, but the ring may advance during the copy, so the set need not
    // belong to one moment.
    for (int i = 0; i < historySize; ++i)
        history[(size_t) i] = processor.scope[(size_t) ((start + i) % historySize)].load (std::memory_order_relaxed);
    return history;
}

std::array<juce::Point<float>, historySize> graphPoints (const std::array<float, historySize>& history,
                                                          const Layout& layout)
{
    std::array<juce::Point<float>, historySize> points;
    for (int i = 0; i < historySize; ++i)
    {
        const float d = levelDb (history[(size_t) i]);
        // Dividing by historySize - 1 puts the last point on the right edge. For the height, -24
        // dB gives (-24 + 48) / 48 = 0.5, half way up; levels above 0 dB stay at the top.
        points[(size_t) i] = { layout.graphX + (float) i * layout.graphWidth / (historySize - 1),
                               layout.baseline - (std::min (d, 0.0f) - floorDb) / -floorDb * layout.graphHeight };
    }
    return points;
}

MeterBar meterBar (Meter meter, float value, float barHeight)
{
    // A meter that ever read NaN would keep it (the panel's hold is a max): show it empty.
    if (std::isnan (value))
        value = 0.0f;

    switch (meter)
    {
        case out:
        {
            // The bar turns red above -0.5 dB, a linear peak of about 0.944, shortly before it is
            // full at 0 dB.
            const float d = levelDb (value);
            return { std::clamp ((d - floorDb) / -floorDb, 0.0f, 1.0f) * barHeight,
                     d > -0.5f ? juce::Colour (0xffff4a3a) : mw::ui::C::orange };
        }
        // This value is already in dB, so it skips levelDb: 3 dB fills half the bar, 6 dB or more
        // all of it.
        case clip:
            return { std::clamp (value / 6.0f, 0.0f, 1.0f) * barHeight, juce::Colour (0xffffc07a) };
        case rumble:
            return { std::clamp ((levelDb (value) - floorDb) / -floorDb, 0.0f, 1.0f) * barHeight,
                     juce::Colour (0xff8d939a) };
    }
    return {};
}

} // namespace scopeview

ScopeDisplay::ScopeDisplay (ThudwellProcessor& p) : processor (p) {}

void ScopeDisplay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto layout = scopeview::layoutFor (getWidth(), getHeight());

    mw::hw::drawScreen (g, area);

    g.setColour (juce::Colours::white);
    g.setFont (mw::ui::font (13.0f, true));
    g.drawText ("OUTPUT", juce::Rectangle<float> (14.0f, 12.0f, layout.innerWidth, layout.titleHeight),
                juce::Justification::topLeft, true);

    paintGraph (g, layout);
    paintMeters (g, layout);
    // The glare comes last so that it lies over the graph and the meters.
    mw::hw::drawScreenGlare (g, area);
}

void ScopeDisplay::holdMeters (const std::array<float, 3>& meters)
{
    // With no new signal a held 1.0 falls to 0.85, then 0.7225. The fall is per call, so its speed
    // follows the caller's timer rate.
    for (size_t i = 0; i < meters.size(); ++i)
        held[i] = juce::jmax (meters[i], held[i] * 0.85f);
    repaint();
}

void ScopeDisplay::paintGraph (juce::Graphics& g, const scopeview::Layout& layout) const
{
    const auto points = scopeview::graphPoints (scopeview::historyOldestFirst (processor), layout);

    juce::Path graph;
    // A path stores three floats per line point (marker, x, y); this covers the history and the
    // baseline corners without growing again.
    graph.preallocateSpace (3 * (scopeview::historySize + 3));
    graph.startNewSubPath (layout.graphX, layout.baseline);
    for (const auto& p : points)
        graph.lineTo (p);
    // Starting and ending on the baseline makes the fill cover the area under the curve.
    graph.lineTo (layout.graphX + layout.graphWidth, layout.baseline);
    graph.closeSubPath();

    g.setColour (mw::ui::C::orange.withAlpha ((juce::uint8) 0x59));
    g.fillPath (graph);
    g.setColour (mw::ui::C::orange);
    g.strokePath (graph, juce::PathStrokeType (1.0f));
}

void ScopeDisplay::paintMeters (juce::Graphics& g, const scopeview::Layout& layout) const
{
    static const char* const labels[] = { "OUT", "CLIP", "RMB" };
    const float labelY = (float) getHeight() - 24.0f;
    const float labelHeight = std::min (layout.bandHeight, 12.0f);

    g.setFont (mw::ui::font (9.0f, true));

    for (int m = 0; m < 3; ++m)
    {
        const float x = layout.meterX + 25.0f * (float) m;
        const juce::Rectangle<float> background (x, layout.bandTop, 20.0f, layout.meterHeight);
        // The index m serves as Meter value, label index and held slot, so all three have to keep
        // the same order.
        const auto bar = scopeview::meterBar ((scopeview::Meter) m, held[(size_t) m], layout.meterHeight);

        g.setColour (mw::ui::C::screenCell);
        g.fillRoundedRectangle (background, 2.0f);
        g.setColour (bar.colour);
        // withTop moves the top edge and leaves the bottom, so the bar grows upwards.
        g.fillRoundedRectangle (background.withTop (background.getBottom() - bar.height), 2.0f);

        g.setColour (juce::Colour (0xffa0a5ab));
        g.drawText (labels[m], juce::Rectangle<float> (x, labelY, 20.0f, labelHeight), juce::Justification::centred, true);
    }
}

} // namespace tw
