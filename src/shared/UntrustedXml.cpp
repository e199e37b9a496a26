#include "shared/UntrustedXml.h"

namespace mw::xml
{

std::unique_ptr<juce::XmlElement> parseUntrusted (const juce::String& text)
{
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (body.contains ("<?"))
        return nullptr;

    // A document built from text has no input source, so external references resolve to nothing.
    juce::XmlDocument doc (text);
    return doc.getDocumentElement();
}

} // namespace mw::xml
