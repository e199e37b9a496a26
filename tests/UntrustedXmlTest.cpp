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
                        "<a><b/><?pi?></a>" })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text;
}

TEST (UntrustedXml, RefusesWhatIsNotXml)
{
    for (auto* text : { "", "   ", "not xml", "<?xml version=\"1.0\"", "<?xml version=\"1.0\"?>" })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text;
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
