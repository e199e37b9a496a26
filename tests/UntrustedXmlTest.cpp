#include "shared/UntrustedXml.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

TEST (UntrustedXml, AcceptsOrdinaryDocuments)
{
    for (auto* text : { "<a x=\"1\"><b/></a>",
                        "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a x=\"1\"><b/></a>\r\n",
                        "<a x=\"&lt;?\"><!-- c --><b/>text</a>" })
    {
        auto xml = mw::xml::parseUntrusted (juce::String::fromUTF8 (text));
        ASSERT_NE (xml, nullptr) << text;
        EXPECT_EQ (xml->getTagName(), "a");
        EXPECT_NE (xml->getChildByName ("b"), nullptr);
    }
}

// JUCE 7's parser never returns from the first of these.
TEST (UntrustedXml, RefusesProcessingInstructionsInsideTheDocument)
{
    for (auto* text : { "<a><?x?>t</a>", "<?" "?>\r<a n=\"I\"><? i?>\x15\n", "<?xml version=\"1.0\"?><?style x?><a/>",
                        "<a><b/><?pi?></a>",
                        // Attribute syntax JUCE reads differently from a scanner that follows quotes.
                        "<OtherRoot name=\"x\"><P idG\"deca9\" v=\"<?" "?>\r<ThudwellPreset nam=\"I\"><? i?>\x15\n300\"/></OtherRoot>" })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text;
}

// Each of these ran JUCE's parser into the end of the stack: an entity that expands into itself,
// and nesting deeper than any document of ours.
TEST (UntrustedXml, RefusesWhatWouldRecurseWithoutBound)
{
    const auto nested = [] (int depth) {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };

    for (const auto& text : { juce::String ("<!DOCTYPE a [<!ENTITY x \"&bx;\">]><a n=\"&x;\"/>"),
                              nested (200000), nested (mw::xml::maxUntrustedDepth + 1) })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text.substring (0, 60);

    EXPECT_EQ (mw::xml::parseUntrusted (nested (5), 4), nullptr);

    // Up to the limit, and siblings and empty elements, whatever their number, are no nesting.
    for (const auto& text : { nested (mw::xml::maxUntrustedDepth),
                              "<a>" + juce::String::repeatedString ("<b></b><c/>", 1000) + "</a>" })
        EXPECT_NE (mw::xml::parseUntrusted (text), nullptr) << text.substring (0, 60);
}

TEST (UntrustedXml, RefusesWhatIsNotXml)
{
    for (auto* text : { "", "   ", "not xml", "<?xml version=\"1.0\"", "<?xml version=\"1.0\"?>" })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text;
}

TEST (UntrustedXml, FindsDocumentTypesInAnyCaseAnywhere)
{
    const struct { const char* text; bool found; } cases[] = {
        { "<!DOCTYPE a><a/>", true },
        { "<a x=\"\xc3\xa9\"/><!doctype a>", true },           // after multi-byte text, lower case
        { "<a><!DocType a [<!ENTITY x \"y\">]></a>", true },
        { "<a x=\"<<!DOCTYPE\"/>", true },                       // a '<' just before it
        { "<a/><!DOCTYP", false },                                // cut off at the end
        { "<a>!DOCTYPE</a>", false },
        { "<!-DOCTYPE a><a/>", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mw::xml::containsDocumentType (juce::String::fromUTF8 (c.text)), c.found) << c.text;

    // A document type without an internal subset is harmless and parsed; one with is refused.
    EXPECT_NE (mw::xml::parseUntrusted ("<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"a.dtd\"><a/>"), nullptr);
    EXPECT_EQ (mw::xml::parseUntrusted ("<a/><!docTYPE a [<!ENTITY x \"y\">]>"), nullptr);
}

using UntrustedXmlFiles = tw::test::TempFolder;

TEST_F (UntrustedXmlFiles, NeverReadsOtherFiles)
{
    auto dtd = writeText ("secret.dtd", "<!ENTITY leak \"SECRET\">");
    for (auto& doctype : { "<!DOCTYPE a SYSTEM \"" + dtd.getFullPathName() + "\">",
                           "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtd.getFullPathName() + "\"> %p;]>" })
    {
        auto xml = mw::xml::parseUntrusted (doctype + "<a n=\"&leak;\"/>");
        if (xml != nullptr)
        {
            EXPECT_FALSE (xml->getStringAttribute ("n").contains ("SECRET")) << doctype;
        }
    }
}

} // namespace
