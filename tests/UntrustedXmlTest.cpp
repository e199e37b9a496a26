#include "shared/UntrustedXml.h"
#include "support/AllocationCounter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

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

// Bytes placed at the very end of a readable page, with an unreadable page after them: a read
// past the end of the text faults at once, in any build.
class GuardedBytes
{
public:
    explicit GuardedBytes (const std::string& bytes) : page ((std::size_t) sysconf (_SC_PAGESIZE))
    {
        const auto pages = (bytes.size() + page - 1) / page + 1;
        size = pages * page;
        base = static_cast<char*> (mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect (base + size - page, page, PROT_NONE);
        data = base + size - page - bytes.size();
        std::memcpy (data, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap (base, size); }

    char* data = nullptr;

private:
    std::size_t page, size = 0;
    char* base = nullptr;
};

// JUCE 7's parser read past the end of each of these (AddressSanitizer: heap-buffer-overflow,
// juce_XmlDocument.cpp:623 for the first): an unfinished character reference, and texts cut
// inside a UTF-8 sequence, in text, names and attribute values.
TEST (UntrustedXml, NeverReadsPastTheEndOfTheText)
{
    const std::string cases[] = {
        "<ThudwellPreset name=\"x\">&#x",
        "<ThudwellPreset name=\"x\">&#",
        "<ThudwellPreset name=\"x\">&",
        "<a b=\"&#x",
        "<a b=\"&#x41",
        "<a>&#x4;&#xZ",
        "<a>\xe2\x82",
        "<a>\xf0",
        "<a b=\"\xf0\x9f\x98",
        "<a\xe2",
        "<a \xf0\x9f=\"1\"/>",
        "<\xc3",
        "<a><![CDATA[\xe2",
        "<a><!-- \xf0",
        "<?xml version=\"1.0\"?>\xef\xbb",
    };

    for (const auto& text : cases)
    {
        const GuardedBytes guarded (text);
        EXPECT_EQ (mw::xml::parseUntrusted (guarded.data, text.size()), nullptr) << text;
        // (JUCE asserts when a string is made from broken UTF-8.)
        if (juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        {
            EXPECT_EQ (mw::xml::parseUntrusted (juce::String::fromUTF8 (text.data(), (int) text.size())), nullptr) << text;
        }
    }
}

TEST (UntrustedXml, ReadsReferencesAndBrokenUtf8AsCharactersAStringCanHold)
{
    const struct { const char* text; const char* value; } accepted[] = {
        { "<a v=\"&amp;&lt;&gt;&quot;&apos;\"/>", "&<>\"'" },
        { "<a v=\"&AMP;\"/>", "&" },                                   // any case, as JUCE reads it
        { "<a v=\"&#65;&#x42;&#X43;&#x0000044;\"/>", "ABCD" },
        { "<a v=\"&#x10FFFF;&#9;\"/>", "\xf4\x8f\xbf\xbf\t" },
        { "<a v=\"x\xe2\x82y\"/>", "x\xef\xbf\xbd\xef\xbf\xbdy" },            // a cut sequence, byte by byte
        { "<a v=\"\xed\xa0\x80\"/>", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },  // a surrogate, byte by byte
    };
    for (const auto& c : accepted)
    {
        const auto xml = mw::xml::parseUntrusted (c.text, std::strlen (c.text));
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_EQ (xml->getStringAttribute ("v"), juce::String::fromUTF8 (c.value)) << c.text;
    }

    for (auto* text : { "<a v=\"&#0;\"/>", "<a v=\"&#xD800;\"/>", "<a v=\"&#x110000;\"/>", "<a v=\"&#99999999999999;\"/>",
                        "<a v=\"&#xFFFFFFFF;\"/>", "<a v=\"&#;\"/>", "<a v=\"&#x;\"/>", "<a v=\"&nbsp;\"/>", "<a v=\"& b\"/>",
                        "<a>&unknown;</a>", "<a v=\"&#12a;\"/>" })
        EXPECT_EQ (mw::xml::parseUntrusted (text), nullptr) << text;
}

// JUCE asserts on each of these names (the suite fails on any JUCE assertion), then carries on.
TEST (UntrustedXml, RefusesNamesXmlDoesNotAllow)
{
    for (auto* text : { "<1a/>", "<a 9v=\"1\"/>", "<a><-b/></a>", "<.a/>", "<a b.c=\"1\" 1=\"2\"/>",
                        "<a \xc3\xa9=\"1\"/>", "<\xc3\xa9/>", "<a></b>", "<a><b></a></b>" })
        EXPECT_EQ (mw::xml::parseUntrusted (juce::String::fromUTF8 (text)), nullptr) << text;

    const auto xml = mw::xml::parseUntrusted ("<a:b c-d=\"1\" _e.f=\"2\" c-d=\"3\"><g/>\r\n text \r\n<![CDATA[ <x> ]]></a:b >");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("c-d"), "1");   // the first of repeated attributes
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (1)->getText(), "\n text \n");
    EXPECT_EQ (xml->getChildElement (2)->getText(), " <x> ");
}

// JUCE 7 decodes an attribute value by appending one character per reference to a string that
// grows by a few bytes each time: a million "&amp;" took 17 s. Decoding here is linear: the
// allocations for a value do not grow with the number of references in it.
TEST (UntrustedXml, DecodesReferencesInLinearTime)
{
    const auto allocationsFor = [] (int references)
    {
        const auto text = "<a v=\"" + juce::String::repeatedString ("&amp;", references) + "\">"
                        + juce::String::repeatedString ("&lt;", references) + "</a>";
        tw::test::ScopedAllocationCounter counter;
        const auto xml = mw::xml::parseUntrusted (text);
        EXPECT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("v").length(), references);
        return counter.allocations();
    };

    const auto few = allocationsFor (1000), many = allocationsFor (200000);
    EXPECT_LT (many, few + 64) << "allocations: " << few << " for 1000 references, " << many << " for 200000";

    // What JUCE's own parser would spend on the same text, for callers that hand it the text.
    mw::xml::ParseReport report;
    const std::string value (1000, 'x');
    const auto text = "<a v=\"" + value + "&amp;&amp;\" w=\"&lt;\"/>";
    ASSERT_NE (mw::xml::parseUntrusted (text.data(), text.size(), mw::xml::maxUntrustedDepth, &report), nullptr);
    EXPECT_EQ (report.attributeReferenceWork, 2u * 1010u + 4u);
    EXPECT_EQ (report.rootStartTagEnd, text.size());
}

TEST (UntrustedXml, RefusesMoreAttributesThanAnyDocumentHas)
{
    juce::String attributes;
    for (int i = 0; i <= mw::xml::maxAttributesPerElement; ++i)
        attributes << " a" << i << "=\"\"";

    EXPECT_EQ (mw::xml::parseUntrusted ("<a" + attributes + "/>"), nullptr);
    EXPECT_NE (mw::xml::parseUntrusted ("<a" + attributes.fromFirstOccurrenceOf (" a1=", true, false) + "/>"), nullptr);
}

// JUCE's readDoubleValue overflows a signed int on the exponents of the first rows (UBSan).
TEST (UntrustedXml, ReadsNumbersWithoutJucesParser)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const struct { const char* text; std::optional<double> value; } cases[] = {
        { "1e9999999999", inf }, { "-1e9999999999", -inf }, { "1e-9999999999", 0.0 }, { "5e99999999999999999999", inf },
        { " +0.5", 0.5 }, { "-2.5e2x", -250.0 }, { ".25", 0.25 }, { "inf", inf }, { "12", 12.0 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "+-1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mw::xml::readNumber (c.text), c.value) << c.text;

    EXPECT_TRUE (std::isnan (*mw::xml::readNumber ("nan")));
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
