#pragma once

// Runs one link update over arbitrary bytes standing in for the shared link file, and checks
// what it leaves behind. Used by the libFuzzer target and by the deterministic replay in the
// test suite. Needs a message manager on the calling thread (parameter gestures go to the host).

#include "shared/MarlLink.h"
#include "support/ParameterHost.h"

#include <cstdint>

namespace tw::fuzz
{

// Returns an empty string when every invariant holds, else the first one broken.
inline juce::String probeLinkFile (tw::test::ParameterHost& host, const juce::File& file,
                                   const std::uint8_t* data, size_t size)
{
    const mw::ScopedLinkFileOverride useFile (file);

    // The first byte sets up the instance: key, scale, link switch, and whether the user
    // changes the key right before the update.
    const int setup = size > 0 ? data[0] : 0;
    host.setPlain ("key", (float) (setup % 12));
    host.setPlain ("scale", (float) ((setup / 12) % 5));
    host.setPlain ("link", (setup & 0x80) != 0 ? 1.0f : 0.0f);

    if (size > 0)
        file.replaceWithData (data + 1, size - 1);
    else
        file.deleteFile();

    juce::String id;

    {
        mw::MarlLink link ("Probe");
        link.stopTimer();
        link.bindParameters (host);
        id = link.getInstanceId();

        if ((setup & 0x40) != 0)
            host.setPlain ("key", (float) ((setup + 1) % 12));

        link.update (false);

        for (auto* p : { link.getKeyParameter(), link.getScaleParameter(), link.getLinkParameter() })
            if (! (p->getValue() >= 0.0f && p->getValue() <= 1.0f))
                return "parameter " + p->paramID + " left its range";

        if (! juce::isPositiveAndBelow (mw::MarlLink::indexOf (link.getKeyParameter()), 12)
            || ! juce::isPositiveAndBelow (mw::MarlLink::indexOf (link.getScaleParameter()), 5))
            return "key or scale index out of range";

        auto root = juce::parseXML (file.loadFileAsString());

        if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("MarlLink"))
            return "the file written is not a link file";

        int own = 0, others = 0;

        for (auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("Member"))
                ++(child->getStringAttribute ("id") == id ? own : others);

        if (own != 1)
            return "instance registered " + juce::String (own) + " times";

        // Stale members leave the file; every one that stays is listed.
        if ((size_t) others != link.getMembers().size())
            return "members listed do not match the file";

        (void) link.labelText();
    } // closing removes the instance again

    if (auto root = juce::parseXML (file.loadFileAsString()))
    {
        for (auto* child : root->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return "closing left the instance in the file";
    }
    else
    {
        return "closing left an unreadable file";
    }

    return {};
}

} // namespace tw::fuzz
