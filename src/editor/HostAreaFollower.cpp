#include "editor/HostAreaFollower.h"

#include <optional>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

namespace tw
{

#if JUCE_LINUX || JUCE_BSD
// A connection of our own to the display: JUCE keeps its own to itself. Opened once per editor.
struct HostAreaFollower::Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The window's place in the window that holds it and the size of that one; nothing when it
    // sits directly on the root window (not embedded) or cannot be read.
    struct Placement
    {
        juce::Point<int> position;
        juce::Rectangle<int> container;
    };

    std::optional<Placement> placementOf (::Window window) const
    {
        if (display == nullptr || window == 0)
            return {};
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};
        if (children != nullptr)
            XFree (children);
        XWindowAttributes own {}, container {};
        if (parent == 0 || parent == root || XGetWindowAttributes (display, window, &own) == 0
            || XGetWindowAttributes (display, parent, &container) == 0)
            return {};
        return Placement { { own.x, own.y }, { container.width, container.height } };
    }

    // Puts the window at the container's corner; its size stays JUCE's to set.
    void moveToCorner (::Window window) const
    {
        XMoveWindow (display, window, 0, 0);
        XFlush (display);
    }

    Display* display;
};
#else
struct HostAreaFollower::Connection
{
};
#endif

HostAreaFollower::HostAreaFollower (juce::Component& e) : editor (e), connection (std::make_unique<Connection>())
{
    startTimer (250);
}

HostAreaFollower::~HostAreaFollower() = default;

void HostAreaFollower::follow()
{
#if JUCE_LINUX || JUCE_BSD
    auto* window = editor.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr)
        return;

    const auto native = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto placement = connection->placementOf (native);
    if (! placement || placement->container.isEmpty())
        return;

    // A host that could not give the window its area centres it in the container.
    if (! placement->position.isOrigin())
        connection->moveToCorner (native);

    // The window's bounds are in logical pixels; the container's are the display's.
    const double scale = std::max (peer->getPlatformScaleFactor(), 0.01);
    const int width = juce::roundToInt (placement->container.getWidth() / scale);
    const int height = juce::roundToInt (placement->container.getHeight() / scale);
    if (std::abs (width - window->getWidth()) > 1 || std::abs (height - window->getHeight()) > 1)
        window->setSize (width, height);
#endif
}

} // namespace tw
