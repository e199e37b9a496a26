#include "HostedPlugin.h"

#include "MessageLoop.h"

#include <X11/Xlib.h>

namespace twohost
{
namespace
{

// The deepest mapped window under root that is at least minSize on each side, counted in
// levels below root (root's own children are at level 1).
int deepestMappedWindow (Display* display, Window root, int minSize, int level = 0)
{
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int deepest = -1;

    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, root, &attributes) != 0 && attributes.map_state == IsViewable
        && attributes.width >= minSize && attributes.height >= minSize)
        deepest = level;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            deepest = std::max (deepest, deepestMappedWindow (display, children[i], minSize, level + 1));
        if (children != nullptr)
            XFree (children);
    }
    return deepest;
}

} // namespace

std::unique_ptr<HostedPlugin> loadPlugin (juce::AudioPluginFormatManager& formats, const juce::String& label,
                                          const juce::String& bundlePath, const juce::String& uri,
                                          double sampleRate, int blockSize, juce::String& error)
{
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == label)
            format = f;
    if (format == nullptr)
    {
        error = "this host was built without " + label + " hosting";
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    if (label == "LV2")
    {
        // JUCE's LV2 host reads the bundles in the folders it is given (and in ~/.lv2).
        format->searchPathsForPlugins (juce::FileSearchPath (bundlePath), false, false);
        format->findAllTypesForFile (types, uri);
    }
    else
    {
        format->findAllTypesForFile (types, bundlePath);
    }
    if (types.isEmpty())
    {
        error = label + ": no plug-in found in " + bundlePath;
        return {};
    }

    auto plugin = std::make_unique<HostedPlugin>();
    plugin->label = label;
    plugin->instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin->instance == nullptr)
    {
        error = label + ": " + error;
        return {};
    }
    return plugin;
}

bool openEditor (HostedPlugin& plugin, int x, juce::String& error)
{
    plugin.editor.reset (plugin.instance->createEditorIfNeeded());
    if (plugin.editor == nullptr)
    {
        error = plugin.label + ": the plug-in made no editor";
        return false;
    }

    plugin.editor->setTopLeftPosition (x, 0);
    plugin.editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    plugin.editor->setVisible (true);

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        error = "no X display";
        return false;
    }

    // The plug-in's window lives inside the host's embedding window, itself inside the editor's
    // window: two levels down, at the size of a real editor.
    const auto window = (Window) (juce::pointer_sized_uint) plugin.editor->getPeer()->getNativeHandle();
    const bool embedded = pumpUntil (60000, [&] { return deepestMappedWindow (display, window, 100) >= 2; });
    XCloseDisplay (display);

    if (! embedded)
        error = plugin.label + ": the plug-in's window never appeared in its editor";
    return embedded;
}

bool closeEditor (HostedPlugin& plugin)
{
    plugin.editor.reset();
    // What the close queued on the message thread runs here, before the instance goes.
    return drainMessages();
}

} // namespace twohost
