#include "sound-design/UserPresetFile.h"

#include "shared/SafeFileWrite.h"
#include "shared/UntrustedFile.h"
#include "shared/UntrustedXml.h"

#include <cmath>

namespace tw::presetfile
{

bool isStored (const ParamDef& def)
{
    return ! belongsToTrack (def);
}

ChangeList storedValues (juce::AudioProcessorValueTreeState& state)
{
    ChangeList values;
    for (auto& def : paramDefs())
        if (isStored (def))
            if (auto* p = state.getParameter (def.id))
                values.emplace_back (def.id, p->convertFrom0to1 (p->getValue()));
    return values;
}

std::unique_ptr<juce::XmlElement> toXml (const juce::String& name, const ChangeList& values)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("name", name);
    for (auto& [id, value] : values)
    {
        auto* p = root->createNewChildElement ("P");
        p->setAttribute ("id", id);
        p->setAttribute ("v", (double) value);
    }
    return root;
}

bool write (const juce::File& file, const juce::String& name, const ChangeList& values)
{
    // JUCE's default text format, as XmlElement::writeTo (File) writes it, but checked to the
    // last byte: a preset cut short by a full disk must not replace the one it was to update.
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        toXml (name, values)->writeTo (out);
    }
    return mw::files::replaceWithBytes (file, bytes);
}

std::optional<Contents> parse (const juce::XmlElement& root)
{
    // Tags match without regard to case, as JUCE's own tag matching does (without its debug
    // assertion, which a file from elsewhere must not be able to trip).
    if (! root.getTagName().equalsIgnoreCase (rootTag))
        return std::nullopt;

    Contents contents;
    if (root.hasAttribute ("name"))
        contents.name = root.getStringAttribute ("name");

    for (auto* e : root.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("P"))
            continue;

        auto* def = findParamDef (e->getStringAttribute ("id"));
        if (def == nullptr || ! isStored (*def))
            continue;

        // Read without JUCE's number parser, which overflows on exponents such as "1e9999999999".
        auto v = mw::xml::readNumber (e->getStringAttribute ("v")).value_or (0.0);
        // "nan", "inf" or a number too large for a float would otherwise reach the parameter.
        if (! std::isfinite (v))
        {
            v = 0.0;
            ++contents.mendedValues;
        }
        v = juce::jlimit ((double) def->minValue, (double) def->maxValue, v);
        contents.changes.emplace_back (def->id, (float) v);
    }

    return contents;
}

std::optional<Contents> readText (const juce::String& text)
{
    if (auto root = mw::xml::parseUntrusted (text))
        return parse (*root);
    return std::nullopt;
}

std::optional<Contents> read (const juce::File& file)
{
    const auto contents = mw::files::readRegularFile (file, maxFileBytes);
    if (contents.outcome != mw::files::ReadOutcome::read)
        return std::nullopt;

    if (auto root = mw::xml::parseUntrusted (contents.bytes.getData(), contents.bytes.getSize()))
        return parse (*root);
    return std::nullopt;
}

juce::File fileFor (const juce::File& folder, const juce::String& name)
{
    // The legal name loses every path separator. Leading dots (and the spaces between them) go
    // too: they would make a hidden file that the preset listing never shows, and a name of only
    // dots would mean no file at all.
    auto legal = juce::File::createLegalFileName (name).trimCharactersAtStart (". ");
    if (legal.isEmpty() || folder == juce::File())
        return {};

    // Joined by hand: getChildFile would read a name starting with '~' as a home folder.
    juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + legal + extension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::Array<juce::File> list (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);
    files.sort();
    return files;
}

} // namespace tw::presetfile
