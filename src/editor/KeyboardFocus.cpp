#include "editor/KeyboardFocus.h"

#include "shared/ui/Palette.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace tw
{
namespace
{

constexpr int ringMargin = 3;

// What in `c` takes the keyboard focus, in its own reading order: `c` itself, or its children.
void collectTargets (juce::Component& c, std::vector<juce::Component*>& out)
{
    if (! c.isVisible() || ! c.isEnabled())
        return;
    if (c.getWantsKeyboardFocus())
    {
        out.push_back (&c);
        return;
    }

    std::vector<juce::Component*> children (c.getChildren().begin(), c.getChildren().end());
    std::stable_sort (children.begin(), children.end(), [] (auto* a, auto* b)
                      { return std::tuple (a->getY(), a->getX()) < std::tuple (b->getY(), b->getX()); });
    for (auto* child : children)
        collectTargets (*child, out);
}

} // namespace

std::vector<size_t> readingOrder (const std::vector<ReadingPlace>& places)
{
    std::vector<size_t> order (places.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&places] (size_t a, size_t b)
    {
        return std::tuple (places[a].group, places[a].bounds.getCentreY())
             < std::tuple (places[b].group, places[b].bounds.getCentreY());
    });

    // Items of one part whose middles lie within half a height of the row's first item share its
    // row (a lower button beside a taller knob, a bar a little higher than the buttons beside
    // it), and a row reads left to right.
    for (auto rowStart = order.begin(); rowStart != order.end();)
    {
        const auto& first = places[*rowStart];
        auto rowEnd = std::find_if (rowStart, order.end(), [&] (size_t i)
        {
            const auto& p = places[i];
            const int tolerance = std::min (first.bounds.getHeight(), p.bounds.getHeight()) / 2;
            return p.group != first.group || p.bounds.getCentreY() - first.bounds.getCentreY() > tolerance;
        });
        std::stable_sort (rowStart, rowEnd, [&places] (size_t a, size_t b) { return places[a].bounds.getX() < places[b].bounds.getX(); });
        rowStart = rowEnd;
    }
    return order;
}

KeyboardFocus::KeyboardFocus (juce::Component& p, std::vector<juce::Rectangle<int>> g)
    : panel (p), groups (std::move (g))
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    panel.addMouseListener (this, true);
}

KeyboardFocus::~KeyboardFocus() { panel.removeMouseListener (this); }

int KeyboardFocus::groupOf (juce::Rectangle<int> bounds) const
{
    const auto centre = bounds.getCentre();
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].contains (centre))
            return (int) i + 1;
    // Above the first part is the top bar; below the last, the row under the sections.
    return ! groups.empty() && centre.y < groups.front().getY() ? 0 : (int) groups.size() + 1;
}

std::vector<juce::Component*> KeyboardFocus::targets() const
{
    std::vector<ReadingPlace> places;
    std::vector<juce::Component*> children;
    for (auto* child : panel.getChildren())
    {
        if (child == this)
            continue;
        children.push_back (child);
        places.push_back ({ groupOf (child->getBounds()), child->getBounds() });
    }

    std::vector<juce::Component*> out;
    for (auto i : readingOrder (places))
        collectTargets (*children[i], out);
    return out;
}

bool KeyboardFocus::handleKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::tabKey || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    moveBy (mods.isShiftDown() ? -1 : +1);
    return true;
}

void KeyboardFocus::moveBy (int direction)
{
    const auto all = targets();
    if (all.empty())
        return;

    // From the control that has the focus now (it may have been clicked since), else from the
    // one the keyboard moved to last; from nowhere, Tab starts at the first and Shift+Tab at the last.
    juce::Component* from = juce::Component::getCurrentlyFocusedComponent();
    auto it = std::find (all.begin(), all.end(), from);
    if (it == all.end())
        it = std::find (all.begin(), all.end(), shown.getComponent());

    const int n = (int) all.size();
    const int at = it == all.end() ? (direction > 0 ? -1 : n) : (int) (it - all.begin());
    show (all[(size_t) (((at + direction) % n + n) % n)]);
}

void KeyboardFocus::showOn (juce::Component& control)
{
    std::vector<juce::Component*> inside;
    collectTargets (control, inside);
    if (! inside.empty())
        show (inside.front());
}

void KeyboardFocus::show (juce::Component* target)
{
    shown = target;
    if (target == nullptr)
    {
        setVisible (false);
        return;
    }
    if (target->isShowing())   // only a component on the screen can take the keyboard
        target->grabKeyboardFocus();
    auto& control = controlAround (*target);
    setBounds (panel.getLocalArea (&control, control.getLocalBounds()).expanded (ringMargin));
    setVisible (true);
    toFront (false);
    repaint();
}

juce::Component& KeyboardFocus::controlAround (juce::Component& target) const
{
    // A knob's or a choice's wrapper holds its legend too: the ring goes round both.
    auto* wrapper = target.getParentComponent();
    if (wrapper == nullptr || wrapper == &panel || wrapper->getParentComponent() != &panel)
        return target;
    std::vector<juce::Component*> inside;
    collectTargets (*wrapper, inside);
    return inside.size() == 1 ? *wrapper : target;
}

void KeyboardFocus::mouseDown (const juce::MouseEvent&)
{
    // The pointer works the panel now: the ring goes until the keyboard moves the focus again.
    shown = nullptr;
    setVisible (false);
}

void KeyboardFocus::paint (juce::Graphics& g)
{
    g.setColour (mw::ui::C::orange);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.6f);
}

} // namespace tw
