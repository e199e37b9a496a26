// A saved state whose sample layer cannot be used: the rest of the sound is restored, and the
// user hears of it. The plug-in says so in its status line, the command-line renderer refuses
// the state (a render without the sample is not the sound that was saved).

#include "plugin/PluginProcessor.h"
#include "plugin/StateSanitiser.h"
#include "editor/StatusLine.h"
#include "render/RenderCli.h"
#include "support/AudioFileBytes.h"
#include "support/PanelFixture.h"

#include <gtest/gtest.h>

namespace
{

juce::MemoryBlock wavHeaderAndData (int format, int channels, int bits, int dataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    out.writeInt (44100 * std::max (1, channels * bits / 8));
    out.writeShort ((short) std::max (1, channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte ((char) (i * 37));
    return out.getMemoryBlock();
}

// A state of this plug-in holding `encodedSample` as its sample layer, whatever that is.
juce::MemoryBlock stateWithSample (const juce::String& encodedSample, const juce::String& sampleName)
{
    tw::ThudwellProcessor p (mw::MarlLink::Presence::offline);
    p.setPresetName ("Saved Kick");
    juce::MemoryBlock state;
    p.getStateInformation (state);

    auto xml = tw::state::readXml (state.getData(), (int) state.getSize());
    xml->setAttribute ("sampleName", sampleName);
    xml->setAttribute ("sampleData", encodedSample);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

struct UnusableSample
{
    const char* what;
    juce::String encoded;
};

// What the 116 undecodable samples of the hostile set come down to.
std::vector<UnusableSample> unusableSamples()
{
    const auto good = tw::test::wavOf (tw::test::makeSine (1, 4410, 44100.0, 100.0, 0.5f), 44100.0);
    return {
        { "ADPCM", wavHeaderAndData (2, 1, 4, 4000).toBase64Encoding() },
        { "mu-law", wavHeaderAndData (7, 1, 8, 4000).toBase64Encoding() },
        { "A-law", wavHeaderAndData (6, 1, 8, 4000).toBase64Encoding() },
        { "no channels", wavHeaderAndData (1, 0, 16, 4000).toBase64Encoding() },
        { "65 channels", wavHeaderAndData (1, 65, 16, 65 * 2 * 100).toBase64Encoding() },
        { "truncated", juce::MemoryBlock (good.getData(), 40).toBase64Encoding() },
        { "not audio", juce::MemoryBlock ("just some text, not a sample", 28).toBase64Encoding() },
        { "damaged encoding", "999999.abc" },
    };
}

TEST (LeftOutSample, TheRestOfTheStateIsRestoredAndTheSampleIsReported)
{
    for (const auto& sample : unusableSamples())
    {
        SCOPED_TRACE (sample.what);
        tw::ThudwellProcessor p (mw::MarlLink::Presence::offline);
        const auto blob = stateWithSample (sample.encoded, "Snare");
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (p.getPresetName(), "Saved Kick");
        EXPECT_EQ (p.engine.getSample(), nullptr);

        const auto leftOut = p.takeLeftOutSample();
        ASSERT_TRUE (leftOut.has_value());
        EXPECT_EQ (leftOut->name, "Snare");
        EXPECT_TRUE (leftOut->reason.isNotEmpty());
        EXPECT_FALSE (p.takeLeftOutSample().has_value());   // reported once

        // A later restore that is whole reports nothing, even before the first was taken.
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock whole;
        tw::ThudwellProcessor (mw::MarlLink::Presence::offline).getStateInformation (whole);
        p.setStateInformation (whole.getData(), (int) whole.getSize());
        EXPECT_FALSE (p.takeLeftOutSample().has_value());
    }
}

class LeftOutSamplePanel : public tw::test::PanelFixture {};

TEST_F (LeftOutSamplePanel, TheStatusLineSaysSo)
{
    const auto blob = stateWithSample (unusableSamples().front().encoded, "Snare");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    tick();
    EXPECT_EQ (statusLine(), "Sound restored, but its sample \"Snare\" couldn't be read, so it was left out.");

    // A panel opened later does not say it again.
    editor.reset();
    openEditor();
    tick();
    EXPECT_EQ (statusLine(), tw::status::welcome);
}

class LeftOutSampleRender : public tw::test::TempFolder {};

TEST_F (LeftOutSampleRender, TheRendererRefusesTheStateAndWritesNothing)
{
    for (const auto& sample : unusableSamples())
    {
        SCOPED_TRACE (sample.what);
        const auto blob = stateWithSample (sample.encoded, "Snare");
        const auto state = dir.getChildFile ("song.state");
        ASSERT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));

        juce::MemoryOutputStream out, err;
        const auto output = dir.getChildFile ("kick.wav");
        EXPECT_EQ (tw::render::runKickRender ({ "hit", "--state", state.getFullPathName(), "-o", output.getFullPathName() }, out, err),
                   tw::render::exitBadInput);
        EXPECT_TRUE (err.toString().startsWith ("kickrender: cannot use the sample layer \"Snare\" of saved state")) << err.toString();
        EXPECT_FALSE (output.exists());
    }
}

} // namespace
