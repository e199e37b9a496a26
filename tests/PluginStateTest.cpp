// The state a host saves with its project: round trips, the sample file inside it, and blobs
// that are damaged, foreign or hostile.

#include "plugin/PluginProcessor.h"
#include "support/AudioFileBytes.h"
#include "support/ByteMutations.h"
#include "support/XmlNameAssertions.h"
#include "support/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

using tw::test::setPlain;
using tw::test::plain;

namespace tw
{
namespace
{

juce::MemoryBlock save (ThudwellProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (ThudwellProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The result is null when the container or the XML in it cannot be read, so tests that doubt the
// blob check it before use.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// JUCE's container around any bytes, well-formed text or not.
juce::MemoryBlock blobOfBytes (const std::string& text)
{
    juce::MemoryOutputStream out;
    // Written little-endian, this number becomes the bytes 56 43 32 21, which spell "VC2!". The
    // length after it counts the text alone, without the closing zero byte.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blobOfText (const juce::String& text)
{
    return blobOfBytes (text.toStdString());
}

// This goes through JUCE's own writer, so the XML is well formed by construction; text that must
// be broken goes through blobOfText or blobOfBytes instead.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// The parameter reports its default normalised to 0..1, so it is converted to the parameter's own
// units before it can be compared with plain().
float defaultOf (ThudwellProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// What the drop zone does with a file.
void layerFile (ThudwellProcessor& p, const juce::MemoryBlock& file, const juce::String& name)
{
    // A failed ASSERT returns from this helper only. The calling test carries on without the
    // layer, so its later checks may fail as a consequence.
    juce::String error;
    ASSERT_TRUE (p.layerSampleFile (file, name, error)) << error;
}

// The file is FLAC, so comparing its bytes after a restore shows that the compressed file itself
// was carried, not audio encoded again.
juce::MemoryBlock clapFile()
{
    return test::encodeAudio (test::AudioFileKind::flac, test::makeSine (2, 6000, 44100.0, 900.0, 0.3f), 44100.0, 16);
}

juce::MemoryBlock kickFile()
{
    return test::wavOf (test::makeSine (1, 3000, 48000.0, 60.0, 0.8f), 48000.0);
}

// Both the value in its own units and the normalised one are checked, since hosts read the latter.
// The asserts leave only this function, so a caller that loops has to test for a fatal failure
// itself.
void expectEveryParameterFiniteAndInRange (ThudwellProcessor& p)
{
    for (const auto& def : paramDefs())
    {
        const float v = plain (p, def.id);
        ASSERT_TRUE (std::isfinite (v)) << def.id;
        ASSERT_GE (v, def.minValue) << def.id;
        ASSERT_LE (v, def.maxValue) << def.id;
        const float normalised = p.apvts.getParameter (def.id)->getValue();
        ASSERT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << def.id;
    }
}

//==================================================================================================
TEST (PluginState, AFreshInstanceRoundTripsByteForByte)
{
    ThudwellProcessor first, second;
    const auto blob = save (first);

    // 'VC2!', the text length, the text, a zero byte.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    // The 9 bytes around the text are 4 of magic, 4 of length and 1 closing zero, so a blob of 509
    // bytes must announce 500.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, 5) == "<?xml");

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Thudwell");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init Kick");
    // Without a sample the attributes are absent, not empty.
    EXPECT_FALSE (xml->hasAttribute ("sampleName"));
    EXPECT_FALSE (xml->hasAttribute ("sampleData"));
    // Each parameter definition has one child element in the state, including those still at their
    // defaults.
    EXPECT_EQ (xml->getNumChildElements(), (int) paramDefs().size());

    restore (second, blob);
    // Equal bytes also require the same order of attributes and children, not just equal values.
    EXPECT_EQ (save (second), blob);
    EXPECT_EQ (second.getPresetName(), "Init Kick");
}

// A host's state check: save, set every parameter to a stray normalised value, restore, and
// read every parameter back. Switches and choices must hold the saved value exactly (a switch
// left at the host's 0.28 sounds off, but the host automates and saves from 0.28); continuous
// values are stored in their own units, so they come back to within float rounding.
TEST (PluginState, ARestoreOverwritesEveryStrayHostValue)
{
    // The seeds are fixed, so the program and the stray values of a failing run can be repeated
    // from the seed in the message.
    for (const int seed : { 1, 7, 42, 1234, 99991, 271828 })
    {
        ThudwellProcessor processor;
        juce::Random random (seed);
        processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));
        const auto blob = save (processor);

        const auto& parameters = processor.getParameters();
        ASSERT_EQ (parameters.size(), (int) paramDefs().size());
        // Values are matched by index after the restore, which relies on getParameters() keeping
        // its order. They are the normalised values a host sees, not plain units.
        std::vector<float> saved;
        for (auto* p : parameters)
            saved.push_back (p->getValue());

        for (auto* p : parameters)
            p->setValueNotifyingHost (random.nextFloat());
        restore (processor, blob);

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto* p = parameters[i];
            if (p->isDiscrete())
                EXPECT_EQ (p->getValue(), saved[(size_t) i]) << "seed " << seed << ", " << p->getName (64);
            else
                EXPECT_NEAR (p->getValue(), saved[(size_t) i], 1.0e-6f) << "seed " << seed << ", " << p->getName (64);
        }
    }
}

// A host's program check: the program chosen before saving is the current one after the
// restore, with its name, whatever program was chosen in between; the parameters are the state's.
TEST (PluginState, TheChosenProgramComesBackWithTheState)
{
    ThudwellProcessor processor;
    processor.setCurrentProgram (3);
    const auto blob = save (processor);
    const auto decayOfThree = plain (processor, "decay");

    processor.setCurrentProgram (7);
    // If both programs had the same decay, the check after the restore could not tell the state's
    // value from the one program 7 left behind.
    ASSERT_NE (plain (processor, "decay"), decayOfThree) << "programs 3 and 7 need different decays";
    restore (processor, blob);

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), processor.getProgramName (3));
    EXPECT_EQ (processor.getPresetName(), processor.getProgramName (3));
    EXPECT_EQ (plain (processor, "decay"), decayOfThree);
    EXPECT_EQ (xmlOf (save (processor))->getStringAttribute ("program"), "3");
}

// States saved before the program was stored, and program numbers that name no program, restore
// everything else and leave the current program where it is.
TEST (PluginState, AStateWithoutAUsableProgramKeepsTheCurrentOne)
{
    ThudwellProcessor source;
    source.setCurrentProgram (3);
    const auto saved = xmlOf (save (source));
    ASSERT_EQ (saved->getStringAttribute ("program"), "3");

    // A lenient number parser would read "3x" and " 3" as 3, "1e1" as 1 and "0x3" as 0, all real
    // programs. None of those is 7, the current program, so accepting any of them would show. The
    // cast on nullptr gives the list a single element type; that entry stands for the missing
    // attribute.
    for (const char* stored : { (const char*) nullptr, "", "-1", "40", "3x", " 3", "1e1", "99999", "0x3" })
    {
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        if (stored == nullptr)
            xml->removeAttribute ("program");
        else
            xml->setAttribute ("program", stored);

        ThudwellProcessor processor;
        processor.setCurrentProgram (7);
        restore (processor, blobOf (*xml));

        const auto label = stored == nullptr ? juce::String ("no program") : juce::String ("program \"") + stored + "\"";
        EXPECT_EQ (processor.getCurrentProgram(), 7) << label;
        // The name and the parameters come from the state even though the program number stays at
        // 7: the two are restored independently.
        EXPECT_EQ (processor.getPresetName(), source.getPresetName()) << label;
        EXPECT_EQ (plain (processor, "decay"), plain (source, "decay")) << label;
    }
}

TEST (PluginState, ASampleTravelsAsItsFileAndComesBackTheSame)
{
    ThudwellProcessor source, target;
    setPlain (source, "decay", 800.0f);
    setPlain (source, "smp_pitch", -5.0f);
    source.setPresetName ("Deep Roller");
    const auto clap = clapFile();
    layerFile (source, clap, "Clap 07");

    const auto blob = save (source);
    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("sampleName"), "Clap 07");
    // The attribute holds the bytes of the original file in JUCE's own Base64 form, not the
    // decoded audio.
    EXPECT_EQ (xml->getStringAttribute ("sampleData"), clap.toBase64Encoding());

    restore (target, blob);
    EXPECT_EQ (target.getPresetName(), "Deep Roller");
    EXPECT_FLOAT_EQ (plain (target, "decay"), 800.0f);
    EXPECT_FLOAT_EQ (plain (target, "smp_pitch"), -5.0f);
    EXPECT_EQ (target.getSampleFile().name, "Clap 07");
    EXPECT_EQ (target.getSampleFile().bytes, clap);
    // The file's bytes are kept in getSampleFile() and written into the XML on saving. The live
    // parameter tree must not carry a second copy after a restore.
    EXPECT_FALSE (target.apvts.state.hasProperty ("sampleData"));

    const auto original = source.engine.getSample();
    const auto restored = target.engine.getSample();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->name, "Clap 07");
    EXPECT_EQ (restored->sampleRate, original->sampleRate);
    ASSERT_EQ (restored->buffer.getNumSamples(), original->buffer.getNumSamples());
    // Exact equality is fair here because both sides decode the same bytes. ASSERT stops at the
    // first difference instead of reporting thousands.
    for (int i = 0; i < restored->buffer.getNumSamples(); ++i)
        ASSERT_EQ (restored->buffer.getSample (0, i), original->buffer.getSample (0, i)) << i;

    // Saving the restored instance must give the first blob again, so repeated saving and loading
    // of a project cannot drift.
    const auto again = save (target);
    EXPECT_EQ (xmlOf (again)->getStringAttribute ("sampleData"), xml->getStringAttribute ("sampleData"));
    EXPECT_EQ (again, blob);
}

TEST (PluginState, AStateWithoutASampleRemovesTheLayer)
{
    ThudwellProcessor source, target;
    layerFile (target, kickFile(), "Kick");
    // A weak pointer does not keep the layer alive, so expired() below tells whether the processor
    // has dropped its last reference. A shared pointer here would make that check fail.
    const std::weak_ptr<const SampleData> oldLayer = target.engine.getSample();

    restore (target, save (source));

    EXPECT_EQ (target.engine.getSample(), nullptr);
    EXPECT_TRUE (target.getSampleFile().bytes.isEmpty());
    EXPECT_TRUE (target.getSampleFile().name.isEmpty());
    EXPECT_TRUE (oldLayer.expired()) << "no render was running, so nothing needs the old layer";
    EXPECT_FALSE (xmlOf (save (target))->hasAttribute ("sampleName"));
}

TEST (PluginState, AnUnusableSampleStillRestoresEverythingElse)
{
    ThudwellProcessor source;
    setPlain (source, "decay", 800.0f);
    source.setPresetName ("Other Kick");
    const auto xml = xmlOf (save (source));

    const juce::MemoryBlock text ("not audio at all, just words", 28);
    // JUCE writes a block as a byte count, a dot and one character per 6 bits. Four characters
    // therefore carry at most 3 bytes, far from 2000000000, and 4294967296 is 2^32, which would
    // wrap to 0 in a 32-bit count.
    const juce::String corruptions[] = {
        "12.@@@",                           // fewer characters than the byte count needs
        "-1.aaaa",                          // a negative byte count would size a huge block
        "2000000000.aaaa",                  // so would one the text cannot back
        "4294967296.aaaa",
        "no dot here",
        text.toBase64Encoding(),            // decodes, but not to audio
    };

    for (const auto& corruption : corruptions)
    {
        // Each corruption gets a fresh target with its own layer, so one case cannot hide behind
        // what an earlier one left.
        ThudwellProcessor target;
        const auto kick = kickFile();
        layerFile (target, kick, "Kick");
        const auto layer = target.engine.getSample();

        auto damaged = *xml;
        damaged.setAttribute ("sampleName", "Broken");
        damaged.setAttribute ("sampleData", corruption);
        restore (target, blobOf (damaged));

        EXPECT_FLOAT_EQ (plain (target, "decay"), 800.0f) << corruption;
        EXPECT_EQ (target.getPresetName(), "Other Kick") << corruption;
        // This compares pointers: the very same layer must still be in place, not an equal one
        // decoded again. The stored name "Broken" must not be taken over either, since name and
        // bytes belong together.
        EXPECT_EQ (target.engine.getSample(), layer) << corruption;
        EXPECT_EQ (target.getSampleFile().bytes, kick) << corruption;
        EXPECT_EQ (target.getSampleFile().name, "Kick") << corruption;
    }
}

TEST (PluginState, ShortDamagedOrForeignBlobsChangeNothing)
{
    ThudwellProcessor target;
    setPlain (target, "decay", 1200.0f);
    target.setPresetName ("Mine");
    layerFile (target, kickFile(), "Kick");
    // This blob is both the expected result after each restore and the raw material for the
    // damaged copies.
    const auto before = save (target);
    const auto layer = target.engine.getSample();

    auto withLength = [&] (juce::uint32 length) {
        auto blob = before;
        // The length is the second 32-bit word, bytes 4 to 7, and is stored little-endian whatever
        // the machine.
        static_cast<juce::uint32*> (blob.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return blob;
    };
    auto foreignMagic = before;
    static_cast<char*> (foreignMagic.getData())[0] = 'X';

    // The first entries are an empty blob, one shorter than the magic, and a bare header
    // announcing 5 bytes that do not follow. 0x80000000 turns negative when read as a signed int.
    // The OtherSynth text is well formed and has a valid decay entry, so only its root tag keeps
    // it from being applied.
    const juce::MemoryBlock blobs[] = {
        {},
        juce::MemoryBlock ("VC2", 3),
        juce::MemoryBlock ("VC2!\x05\x00\x00\x00", 8),
        foreignMagic,
        withLength (0),
        withLength (0x80000000u),
        blobOfText ("</Thudwell presetName=\"x\">"),
        blobOfText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        blobOfText ("<OtherSynth presetName=\"x\"><PARAM id=\"decay\" value=\"10\"/></OtherSynth>"),
        blobOfText ("plain words, no markup"),
    };

    for (size_t i = 0; i < std::size (blobs); ++i)
    {
        restore (target, blobs[i]);
        EXPECT_TRUE (save (target) == before) << "blob " << i;
        EXPECT_EQ (target.getPresetName(), "Mine") << "blob " << i;
        EXPECT_EQ (target.engine.getSample(), layer) << "blob " << i;
    }
}

TEST (PluginState, MissingParametersTakeTheirDefaults)
{
    ThudwellProcessor source, target;
    setPlain (source, "decay", 800.0f);
    setPlain (source, "sub_level", 0.1f);
    auto xml = xmlOf (save (source));
    // The second argument deletes the element as well as unlinking it.
    xml->removeChildElement (xml->getChildByAttribute ("id", "decay"), true);
    xml->removeAttribute ("presetName");

    setPlain (target, "decay", 1500.0f);
    target.setPresetName ("Something");
    restore (target, blobOf (*xml));

    // A parameter missing from the state goes to its default, not to the 1500 the target held. The
    // missing preset name likewise falls back to "Init Kick" instead of keeping "Something".
    EXPECT_EQ (plain (target, "decay"), defaultOf (target, "decay"));
    EXPECT_FLOAT_EQ (plain (target, "sub_level"), 0.1f);
    EXPECT_EQ (target.getPresetName(), "Init Kick");
}

TEST (PluginState, TheRootTagIsReadInAnyLetterCaseAndWrittenInItsOwn)
{
    ThudwellProcessor source, target;
    setPlain (source, "decay", 900.0f);
    auto xml = xmlOf (save (source));
    xml->setTagName ("THUDWELL");

    restore (target, blobOf (*xml));
    EXPECT_FLOAT_EQ (plain (target, "decay"), 900.0f);
    // The spelling in the blob is not taken over into the tree, so the next save has the usual tag
    // again.
    EXPECT_EQ (xmlOf (save (target))->getTagName(), "Thudwell");
}

TEST (PluginState, StoredValuesAreBroughtIntoRange)
{
    struct Case { const char* text; float expected; };   // NaN: the parameter's default
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite values are clamped to decay's 40 to 4000, so 4000.5 becomes 4000. Text without a
    // number reads as 0 and is raised to 40. NaN and infinities have no nearest value and take the
    // default; 1e9999999999 counts as infinite, while 5e-9999999999 shrinks to 0 and ends at 40.
    const Case cases[] = {
        { "nan", nan }, { "inf", nan }, { "-inf", nan },
        { "1e30", 4000.0f }, { "-1e30", 40.0f }, { "4000.5", 4000.0f }, { "words", 40.0f }, { "", 40.0f },
        // JUCE's number parser overflows a signed int on these exponents (UBSan).
        { "1e9999999999", nan }, { "5e-9999999999", 40.0f }, { "  +4000", 4000.0f },
    };

    ThudwellProcessor source;
    const auto xml = xmlOf (save (source));

    for (const auto& c : cases)
    {
        ThudwellProcessor target;
        // Starting from 700 means a stored value that was simply ignored cannot pass for a clamp
        // to 40 or 4000.
        setPlain (target, "decay", 700.0f);
        auto edited = *xml;
        edited.getChildByAttribute ("id", "decay")->setAttribute ("value", c.text);
        restore (target, blobOf (edited));

        // NaN is only a marker in the table. It never equals anything, itself included, so it has
        // to be detected with isnan and replaced before comparing.
        const float expected = std::isnan (c.expected) ? defaultOf (target, "decay") : c.expected;
        EXPECT_EQ (plain (target, "decay"), expected) << c.text;
        expectEveryParameterFiniteAndInRange (target);
    }
}

TEST (PluginState, HostileStructureIsRefusedWithoutRecursingOrAllocating)
{
    ThudwellProcessor target;
    setPlain (target, "decay", 1200.0f);
    const auto before = save (target);

    // Nesting that would recurse through the parser and both trees once per level.
    const auto deep = "<Thudwell>" + juce::String::repeatedString ("<a>", 200000)
                    + juce::String::repeatedString ("</a>", 200000) + "</Thudwell>";
    // Entities that expand into themselves.
    const juce::String entities = "<?xml version=\"1.0\"?><!DOCTYPE Thudwell [<!ENTITY a \"&a;&a;\">]>"
                                  "<Thudwell presetName=\"&a;\"/>";

    // A processing instruction followed by text, on which JUCE's parser loops forever.
    const juce::String instruction = "<?xml version=\"1.0\"?><Thudwell presetName=\"x\"><?x?>t</Thudwell>";

    // These texts must be refused whole, leaving the saved state identical. A regression may show
    // as a stack overflow or a hang here, not as a failed expectation.
    for (const auto& text : { deep, entities, instruction })
    {
        restore (target, blobOfText (text));
        EXPECT_EQ (save (target), before);
    }

    // A binary attribute whose byte count the text cannot back is dropped; the rest restores.
    auto xml = xmlOf (before);
    // JUCE's tree reader decodes an attribute prefixed "base64:" into a binary property named by
    // the rest. "base64:junk" would thus become a property junk, and "base64:value" would compete
    // with the real value of decay, which has to stay 1200.
    xml->setAttribute ("base64:junk", "2000000000.aaaa");
    xml->getChildByAttribute ("id", "decay")->setAttribute ("base64:value", "-1.aaaa");
    xml->getChildByAttribute ("id", "sub_level")->setAttribute ("value", "0.25");
    restore (target, blobOf (*xml));
    EXPECT_FLOAT_EQ (plain (target, "sub_level"), 0.25f);
    EXPECT_FLOAT_EQ (plain (target, "decay"), 1200.0f);
    EXPECT_FALSE (target.apvts.state.hasProperty ("junk"));

    // A repeated attribute: the parameter and every later save keep the first value.
    const auto text = xmlOf (before)->toString (juce::XmlElement::TextFormat().singleLine());
    const auto from = text.indexOf ("<PARAM id=\"sub_level\"");
    // The search starts at the element itself, so it finds that element's own end. The "/>" is
    // left out of the replaced section and still closes the new tag.
    const auto to = text.indexOf (from, "/>");
    // Six characters carry 36 bits, enough for the announced 4 bytes, so this binary value can be
    // decoded and is a real rival to the first one.
    const auto repeated = text.replaceSection (from, to - from, "<PARAM id=\"sub_level\" value=\"0.75\" value=\"0.0\" base64:value=\"4.aaaaaa\"");
    restore (target, blobOfText (repeated));
    EXPECT_FLOAT_EQ (plain (target, "sub_level"), 0.75f);
    const auto saved = save (target);
    EXPECT_DOUBLE_EQ (xmlOf (saved)->getChildByAttribute ("id", "sub_level")->getDoubleAttribute ("value"), 0.75);
    // The saved state must hold no trace of the duplicates, so restoring and saving it once more
    // changes nothing.
    restore (target, saved);
    EXPECT_EQ (save (target), saved);
}

TEST (PluginState, MalformedUtf8IsRepairedWithoutRunningPastTheText)
{
    ThudwellProcessor source;
    setPlain (source, "decay", 2500.0f);
    source.setPresetName ("Kick");
    const auto utf8 = std::string (xmlOf (save (source))->toString (juce::XmlElement::TextFormat().singleLine()).toRawUTF8());
    // Adding the 4 letters of "Kick" puts the position on the closing quote, so bytes inserted
    // there are the last of the name.
    const auto nameEnd = utf8.find ("Kick\"") + 4;

    // A sequence cut off inside the preset name: the byte becomes U+FFFD, the rest restores.
    const auto brokenName = utf8.substr (0, nameEnd) + "\xf0" + utf8.substr (nameEnd);
    ThudwellProcessor target;
    restore (target, blobOfBytes (brokenName));
    // The lead byte 0xf0 announces three more bytes. Only it may be replaced: if the decoder
    // swallowed what follows, the closing quote would be lost and the document with it.
    EXPECT_EQ (target.getPresetName(), juce::CharPointer_UTF8 ("Kick\xef\xbf\xbd"));
    EXPECT_FLOAT_EQ (plain (target, "decay"), 2500.0f);

    // Sequences cut off at the very end, and just before a zero byte: JUCE's character iterator
    // would have stepped past the text. Neither document is complete, so nothing changes.
    const auto cutBeforeZero = utf8.substr (0, nameEnd) + std::string ("\xe2\x82\0\xe2", 4) + utf8.substr (nameEnd);
    // The first text lacks its closing root tag and ends on a lone lead byte. In the second, a
    // zero byte ends the text while the name is still open; its explicit length of 4 keeps that
    // zero in the string.
    const std::string incomplete[] = { utf8.substr (0, utf8.rfind ("</Thudwell>")) + "\xf0", cutBeforeZero };

    for (const auto& text : incomplete)
    {
        ThudwellProcessor untouched;
        const auto before = save (untouched);
        restore (untouched, blobOfBytes (text));
        EXPECT_TRUE (save (untouched) == before);
    }
}

// Mutated copies of valid states, as a damaged project file would hold them: whatever they do,
// the processor stays usable and every parameter finite and in range.
TEST (PluginState, SurvivesMutatedStates)
{
    // It is held for the whole test because random edits can land in tag and attribute names in
    // any round.
    const test::ScopedXmlNameAssertionsAllowed damagedNamesExpected;

    ThudwellProcessor source;
    std::vector<juce::MemoryBlock> seeds { save (source) };
    setPlain (source, "decay", 3000.0f);
    setPlain (source, "key", 7.0f);
    source.setPresetName (juce::CharPointer_UTF8 ("Seed \xc3\xa9"));
    // A tiny sample keeps the encoded data short, so random edits still often hit the XML around
    // it.
    layerFile (source, test::wavOf (test::makeSine (1, 64, 44100.0, 2000.0, 0.5f), 44100.0), "Tiny");
    seeds.push_back (save (source));

    ThudwellProcessor target;
    // The seed is fixed, so a failing run repeats. The target is shared by all rounds, so a
    // failure can depend on the states restored before it.
    juce::Random random (20240611);

    for (int round = 0; round < 1500; ++round)
    {
        auto blob = seeds[(size_t) random.nextInt ((int) seeds.size())];

        // About one round in five replaces only the length word with a random number, leaving the
        // text intact; the others edit the bytes and splice in pieces of markup.
        if (random.nextInt (5) == 0)
            static_cast<juce::uint32*> (blob.getData())[1] = (juce::uint32) random.nextInt();
        else
            test::mutateBytes (blob, random, { "\"", "<", ">", "/>", "=", "&amp;", ".", "-9", "\xf0", "base64:" }, 64);

        restore (target, blob);
        expectEveryParameterFiniteAndInRange (target);
        // The asserts in the helper return only from the helper, so without this the loop would go
        // on after a failure.
        if (testing::Test::HasFatalFailure())
            return;

        // Having no layer is a valid outcome, but one that is present must have at least 16
        // samples.
        if (const auto layer = target.engine.getSample())
        {
            ASSERT_GE (layer->buffer.getNumSamples(), 16);
        }
    }

    EXPECT_NE (xmlOf (save (target)), nullptr);
}

} // namespace
} // namespace tw
