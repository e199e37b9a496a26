#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tw
{

// Keeps the plug-in's window as large as the host's area for it, in hosts that embed it as an X11
// child window (LV2 hosts through suil). Such a host sizes its container, then our window, but
// clamps our window to the size hints it carries at that moment; and JUCE, on every resize of a
// window it does not consider resizable, briefly publishes hints that fix the window at its old
// size. A host resize that meets those hints leaves our window at its old size inside a larger
// container, and no later event corrects it. So while the editor is open, its window's size is
// compared with the container's a few times a second and, where they differ, takes the
// container's size (the editor then fits the panel into it as for any host size).
class HostAreaFollower : private juce::Timer
{
public:
    // Watches the native window the editor's top level sits in.
    explicit HostAreaFollower (juce::Component& editor);
    ~HostAreaFollower() override;

    // Compares once now; the timer does the same every 250 ms.
    void follow();

private:
    void timerCallback() override { follow(); }

    struct Connection;
    juce::Component& editor;
    std::unique_ptr<Connection> connection;
};

} // namespace tw
