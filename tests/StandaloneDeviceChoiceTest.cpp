// The standalone app's pick of an audio device type when nothing is saved: device types that
// list devices whose default device does not open are passed over for one that opens.

#include "standalone/AudioDeviceChoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A device that opens or refuses to, and otherwise does nothing.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& type, bool opensToUse) : AudioIODevice ("out", type), opens (opensToUse) {}

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isOpenNow = opens;
        return opens ? juce::String() : juce::String ("the card is held by another program");
    }

    void close() override { isOpenNow = false; }
    bool isOpen() override { return isOpenNow; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return isOpenNow; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    const bool opens;
    bool isOpenNow = false;
};

// What a device type looks like to the app: the devices it lists, and whether they open.
struct TypeSpec
{
    const char* name;
    bool listsDevices;
    bool opens;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (const TypeSpec& specToUse) : AudioIODeviceType (specToUse.name), spec (specToUse) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override
    {
        return spec.listsDevices && ! wantInputs ? juce::StringArray { "out" } : juce::StringArray();
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String& in) override
    {
        return out.isNotEmpty() || in.isNotEmpty() ? new FakeDevice (spec.name, spec.opens) : nullptr;
    }

private:
    const TypeSpec spec;
};

struct Case
{
    const char* what;
    std::vector<TypeSpec> types;   // in JUCE's order
    const char* openType;          // the type playing afterwards, or nullptr for none
    const char* selectedType;
};

const Case cases[] = {
    { "a card held by a JACK server", { { "ALSA", true, false }, { "JACK", true, true } }, "JACK", "JACK" },
    { "the first type works", { { "ALSA", true, true }, { "JACK", true, true } }, "ALSA", "ALSA" },
    { "a type without devices is passed over",
      { { "ALSA", true, false }, { "Other", false, true }, { "JACK", true, true } }, "JACK", "JACK" },
    { "nothing opens", { { "ALSA", true, false }, { "JACK", true, false } }, nullptr, "ALSA" },
};

TEST (StandaloneDeviceChoice, OpensTheFirstDeviceTypeWhoseDefaultDeviceOpens)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioDeviceManager manager;
        for (const auto& spec : c.types)
            manager.addAudioDeviceType (std::make_unique<FakeType> (spec));

        // As the standalone wrapper starts with nothing saved: JUCE's own pick first.
        manager.initialise (0, 2, nullptr, true);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String (c.types.front().name));

        EXPECT_EQ (tw::standalone::openFirstWorkingDeviceType (manager), c.openType != nullptr);
        auto* device = manager.getCurrentAudioDevice();
        EXPECT_EQ (device != nullptr ? device->getTypeName() : juce::String(), juce::String (c.openType));
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), juce::String (c.selectedType));

        // An automatic pick, not the user's: nothing to save as a chosen set-up.
        EXPECT_EQ (manager.createStateXml(), nullptr);
    }
}

} // namespace
