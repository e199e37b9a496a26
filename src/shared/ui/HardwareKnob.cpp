/*
 * Paints a rotary knob in two stages. One function reads a slider's range and enabled state into a
 * style; the other combines that style with an area and a position into a single set of
 * measurements, then paints arcs, body, cap and pointer in that order. The layers share nothing
 * but those measurements and the Graphics, and each covers part of the one before, so their order
 * matters. Most sizes are fractions of a radius, some with a lower limit that keeps small knobs
 * readable.
 */
#include "shared/ui/HardwareKnob.h"

#include <algorithm>
#include <cmath>

namespace mw::ui
{

namespace
{

// Where the parts of one knob sit, worked out once from its area and travel.
struct KnobGeometry
{
    float radius;       // outer radius of the arcs' circle plus one
    juce::Point<float> centre;
    float alpha;        // 1 enabled, 0.45 disabled
    float thickness;    // arc stroke width
    float angle;        // the pointer's angle
    float zero;         // where the value arc starts
    float k;            // the cap's radius
    juce::Rectangle<float> cap;
    juce::Rectangle<float> base;
};

juce::Point<float> onCircle (juce::Point<float> c, float radius, float angle)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// Takes a diameter, not a radius; callers holding a radius double it first.
juce::Rectangle<float> dotAt (juce::Point<float> p, float diameter)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (p);
}

void strokeArc (juce::Graphics& g, const KnobGeometry& k, float from, float to)
{
    juce::Path arc;
    // The stroke is centred one unit inside the radius, and its rounded ends reach half a
    // thickness past the two angles.
    arc.addCentredArc (k.centre.x, k.centre.y, k.radius - 1.0f, k.radius - 1.0f, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (k.thickness, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

void drawArcs (juce::Graphics& g, const KnobGeometry& k, float start, float end, const HardwareKnobStyle& style)
{
    g.setColour (juce::Colour (0xff9aa0a7).withAlpha (0.35f * k.alpha));
    // The faint track covers the whole travel and goes down first, so the value arc lies on top of
    // it.
    strokeArc (g, k, start, end);

    // With the pointer at the arc's start there is no value to show, and the rounded ends could
    // still leave a coloured dot.
    if (std::abs (k.angle - k.zero) > 0.001f)
    {
        g.setColour (style.accent.withMultipliedAlpha (k.alpha));
        // On a bipolar knob the pointer may be on either side of the start, so the angles are
        // sorted: a start of 0 and a pointer at -1 give an arc from -1 to 0.
        strokeArc (g, k, std::min (k.angle, k.zero), std::max (k.angle, k.zero));
    }

    if (style.bipolar)
    {
        g.setColour (juce::Colour (0xff6b7178).withAlpha (k.alpha));
        g.fillEllipse (dotAt (onCircle (k.centre, k.radius - 1.0f, k.zero), 1.4f * k.thickness));
    }
}

// The silver cylinder under the cap: a soft stacked shadow, then its shaded side.
void drawBody (juce::Graphics& g, const KnobGeometry& k)
{
    // Largest and farthest first. The three faint ellipses overlap, so on an enabled knob the
    // darkness builds up from 7% at the rim to about 20% where all three meet.
    for (int i = 3; i >= 1; --i)
    {
        const float n = (float) i;
        g.setColour (juce::Colours::black.withAlpha (0.07f * k.alpha));
        g.fillEllipse (k.base.expanded (0.03f * k.k * n).translated (0.05f * k.k * n, 0.07f * k.k * n));
    }

    juce::Path side;
    side.addEllipse (k.base);
    // Joins the cap's widest line to the base's widest line, giving the cylinder straight sides.
    // The part that lies under the cap is hidden when drawCap() paints over it.
    side.addRectangle (k.cap.getX(), k.cap.getCentreY(), k.cap.getWidth(), k.base.getCentreY() - k.cap.getCentreY());

    // Both ends have the same y, so the shade runs purely from left to right, as on a standing
    // cylinder.
    juce::ColourGradient shade (juce::Colour (0xffc9cdd2), k.cap.getX(), 0.0f,
                                juce::Colour (0xff7d838a), k.cap.getRight(), 0.0f, false);
    shade.addColour (0.35, juce::Colour (0xffb3b8be));
    g.setGradientFill (shade);
    g.fillPath (side);

    g.setColour (juce::Colours::black.withAlpha (0.25f * k.alpha));
    g.drawEllipse (k.base.reduced (0.3f), 0.8f);
}

void drawCap (juce::Graphics& g, const KnobGeometry& k, bool enabled)
{
    const auto& cap = k.cap;
    juce::ColourGradient face (juce::Colour (0xfff3f4f6), cap.getX() + 0.3f * k.k, cap.getY() + 0.2f * k.k,
                               juce::Colour (0xffbfc4c9), cap.getX() + 2.0f * k.k, cap.getY() + 2.0f * k.k, false);
    face.addColour (0.6, juce::Colour (0xffdadde1));
    g.setGradientFill (face);
    g.fillEllipse (cap);

    // Fine concentric knurling on the face.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x09));
    // The floor of 1.5 keeps rings on small knobs from merging. A cap radius of 10 gives rings at
    // 2.5, 4, 5.5, 7 and 8.5; from a radius of about 17 upwards there are eight.
    const float ringStep = std::max (0.09f * k.k, 1.5f);

    for (float rho = 0.25f * k.k; rho < 0.95f * k.k; rho += ringStep)
        g.drawEllipse (dotAt (cap.getCentre(), 2.0f * rho), 0.6f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f * k.alpha), cap.getTopLeft(),
                                             juce::Colour (0xff8d939a).withAlpha (k.alpha), cap.getBottomRight(),
                                             false));
    g.drawEllipse (cap.reduced (0.5f), std::max (0.045f * k.k, 0.9f));

    // The face gradient ignores the disabled alpha, so a half-transparent wash over the finished
    // cap does the fading.
    if (! enabled)
    {
        g.setColour (juce::Colour (0x80d6d9dd));
        g.fillEllipse (cap);
    }
}

void drawPointer (juce::Graphics& g, const KnobGeometry& k, bool enabled)
{
    const float q = std::max (0.2f * k.k, 2.6f);
    // Measured from the cap's centre, which sits above the arcs' centre, so that the dot stays on
    // the raised face at every angle.
    const auto p = onCircle (k.cap.getCentre(), 0.66f * k.k, k.angle);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillEllipse (dotAt (p.translated (0.0f, 0.6f), q));
    g.setColour (juce::Colour (enabled ? 0xff2a2d31 : 0x802a2d31));
    g.fillEllipse (dotAt (p, q));
}

} // namespace

HardwareKnobStyle hardwareKnobStyleFor (const juce::Slider& slider, juce::Colour accent)
{
    HardwareKnobStyle style;
    style.accent = accent;
    style.size = 0.74f;
    style.enabled = slider.isEnabled();   // false too when a parent is disabled

    // Zero must lie strictly inside the range: -12..12 counts as bipolar, while 0..1 leaves the
    // choice to the slider's property.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
    {
        // Asking the slider keeps any skew of its range in the answer. On an unskewed -12..24
        // slider zero comes out at 12 / 36, about 0.33.
        style.bipolar = true;
        // The proportion mapping is virtual and not const in JUCE; it only reads the range.
        style.centre = (float) const_cast<juce::Slider&> (slider).valueToProportionOfLength (0.0);
    }
    else
    {
        // A slider without this property yields an empty value, which converts to false, so the
        // arc then begins at the start of the travel.
        style.bipolar = (bool) slider.getProperties()["bipolar"];
        style.centre = 0.5f;
    }

    return style;
}

void drawHardwareKnob (juce::Graphics& g, juce::Rectangle<float> area, float position,
                       float startAngle, float endAngle, const HardwareKnobStyle& style)
{
    const float diameter = std::min (area.getWidth(), area.getHeight()) * style.size;

    // Too small to draw legibly. At the default size this leaves out areas whose smaller side is
    // under about 10.8.
    if (diameter < 8.0f)
        return;

    KnobGeometry k {};
    k.radius = diameter / 2.0f;
    k.centre = area.getCentre();
    k.alpha = style.enabled ? 1.0f : 0.45f;
    k.thickness = std::max (0.07f * k.radius, 1.6f);

    const float range = endAngle - startAngle;
    // An out-of-range position stops at the end of the travel. From -2.5 to 2.5, a position of
    // 0.75 gives -2.5 + 3.75 = 1.25.
    k.angle = startAngle + std::clamp (position, 0.0f, 1.0f) * range;
    k.zero = style.bipolar ? startAngle + style.centre * range : startAngle;

    k.k = 0.74f * k.radius;
    // The cap goes up and the base down by the same 0.11 of the cap's radius, so the body stays
    // centred in the area. The base is derived from the cap, so the cap must be set first.
    k.cap = dotAt (k.centre.translated (0.0f, -0.11f * k.k), 2.0f * k.k);
    k.base = k.cap.translated (0.0f, 0.22f * k.k);

    drawArcs (g, k, startAngle, endAngle, style);
    drawBody (g, k);
    drawCap (g, k, style.enabled);
    drawPointer (g, k, style.enabled);
}

} // namespace mw::ui
