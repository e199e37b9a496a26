/*
 * Draws the panel's fixed scenery from plain sizes, titles and rectangles, in design pixels. Later
 * strokes cover earlier ones, so the order inside each function matters. StaticBackground takes
 * such drawing as a callback, runs it into an image at the display's pixel scale, and from then on
 * copies that image until the scale changes.
 */
#include "editor/PanelPaint.h"

#include "shared/JuceCompat.h"
#include "shared/ui/Font.h"
#include "shared/ui/Hardware.h"
#include "shared/ui/Palette.h"

namespace tw::panelpaint
{
namespace
{

constexpr int headerHeight = 64;

// Light edges at the top and left against dark ones at the bottom and right make the body look
// raised.
void paintBevel (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillRect (0, 0, w, 1);
    g.fillRect (0, 0, 1, h);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    g.fillRect (0, h - 1, w, 1);
    g.fillRect (w - 1, 0, 1, h);
}

// The opaque band covers the bevel painted before it, so the white top line is drawn again here.
// The grey, white and orange lines fill the band's last four rows, 60 to 63.
void paintHeader (juce::Graphics& g, int w)
{
    const juce::Rectangle<int> band (0, 0, w, headerHeight);
    g.setColour (juce::Colour (0xffeceef0));
    g.fillRect (band);
    mw::hw::fillGrain (g, band.toFloat(), 0.3f);

    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, w, 1);
    g.setColour (juce::Colour (0xffb4b9bf));
    g.fillRect (0, 60, w, 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.fillRect (0, 61, w, 1);
    g.setColour (mw::hw::col::orange);
    g.fillRect (0, 62, w, 2);
}

// The maker's name spaced out above the product name; the product name is squeezed vertically
// when the typeface draws it wider than the plate.
void paintNamePlate (juce::Graphics& g)
{
    auto title = mw::ui::font (27.0f, true);
    const auto width = mw::compat::stringWidth (title, "KICK RUMBLE");
    // A new height scales the letter widths along with it, so a title measured at 210 drops from
    // 27 to 21.6 high and comes out about 168 wide.
    if (width > 168.0f)
        title = title.withHeight (title.getHeight() * 168.0f / width);

    g.setColour (mw::ui::C::text);
    g.setFont (title.withHeight (15.3f));
    g.drawText ("T A L V E N", juce::Rectangle<int> (23, 8, 168, 17), juce::Justification::centredLeft, false);

    g.setColour (mw::ui::C::orange);
    g.setFont (title);
    g.drawText ("KICK RUMBLE", juce::Rectangle<int> (22, 25, 172, 33), juce::Justification::centredLeft, false);
}

} // namespace

void paintBody (juce::Graphics& g, int w, int h)
{
    const juce::Rectangle<int> all (0, 0, w, h);
    g.setColour (mw::hw::col::body);
    g.fillRect (all);
    mw::hw::fillGrain (g, all.toFloat(), 0.35f);

    paintBevel (g, w, h);

    const float wf = (float) w, hf = (float) h;
    for (auto centre : { juce::Point<float> (9.0f, 9.0f), { wf - 9.0f, 9.0f }, { 9.0f, hf - 9.0f }, { wf - 9.0f, hf - 9.0f } })
        mw::hw::drawScrew (g, centre);

    paintHeader (g, w);
    paintNamePlate (g);
}

void paintSection (juce::Graphics& g, const juce::String& title, juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    juce::Path pocket;
    // The half-pixel inset puts the one-pixel outline on whole pixels instead of blurring it
    // across two. The lower limit of 0 keeps very small bounds from giving a negative size.
    pocket.addRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                juce::jmax (b.getHeight() - 1.0f, 0.0f), 5.0f);

    g.setColour (mw::hw::col::pocket);
    g.fillPath (pocket);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    // The light stroke is shifted right and down and goes first; the grey outline then covers part
    // of it, leaving a bright rim at the lower right.
    g.strokePath (pocket, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.6f, 0.8f));
    g.setColour (juce::Colour (0xffadb2b8));
    g.strokePath (pocket, juce::PathStrokeType (1.0f));

    const auto font = mw::ui::font (10.5f, true).withExtraKerningFactor (0.12f);
    const auto text = title.toUpperCase();
    // The pill leaves 7 pixels on either side of the text but never passes the section's right
    // edge; a longer title is cut with an ellipsis. Its middle is 16 below the section's top,
    // level with that of the LOCK pad.
    const juce::Rectangle<float> pill (b.getX() + 10.0f, b.getY() + 6.25f,
                                       juce::jmin (b.getWidth() - 10.0f, mw::compat::stringWidth (font, text) + 14.0f), 19.5f);
    g.setColour (juce::Colour (0xff141518));
    g.fillRoundedRectangle (pill, 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, pill, juce::Justification::centred, true);
}

void paintBeatLegend (juce::Graphics& g, int beat, juce::Rectangle<int> padBounds)
{
    g.setColour (mw::ui::C::textDim.withAlpha ((juce::uint8) 0x99));
    g.setFont (mw::ui::font (9.5f, true));
    // The text gets 60 pixels whatever the pad's width, so it may run on below the next pad.
    g.drawText ("BEAT " + juce::String (beat), juce::Rectangle<int> (padBounds.getX(), padBounds.getBottom() + 1, 60, 10),
                juce::Justification::left, true);
}

void paintStatusStrip (juce::Graphics& g, int w)
{
    g.setColour (juce::Colour (0xffd2d5d9));
    // 888 + 28 is the panel's height of 916, so a change of that height has to be repeated here.
    g.fillRect (0, 888, w, 28);
}

// Only the latest scale is kept, and a new scale is the only thing that causes a redraw. One
// object therefore has to serve one width and height, neither of them zero, and one unchanging
// drawing.
void StaticBackground::draw (juce::Graphics& g, int w, int h, const std::function<void (juce::Graphics&)>& paintStatic)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (image.isNull() || s != scale)
    {
        scale = s;
        // The image is not cleared, so paintStatic must cover every pixel of it.
        image = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) w * s)),
                             juce::jmax (1, juce::roundToInt ((float) h * s)), false);
        juce::Graphics ig (image);
        // Uses the rounded image size rather than s, so the drawing reaches the image's edges: at
        // 1.1 a height of 916 becomes 1008 pixels, a scale of about 1.1004. The copy below applies
        // the inverse.
        ig.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) w,
                                                       (float) image.getHeight() / (float) h));
        paintStatic (ig);
    }

    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) w / (float) image.getWidth(),
                                                                 (float) h / (float) image.getHeight()));
}

} // namespace tw::panelpaint
