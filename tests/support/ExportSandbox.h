#pragma once

// A test fixture whose temporary folder holds a "Documents" folder that stands in for the
// user's own while the test runs, so exports never land in real folders; and a reader for the
// WAV files the exports produce.

#include "shared/Brand.h"
#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tw::test
{

class ExportSandbox : public TempFolder
{
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        documentsOverride = std::make_unique<mw::brand::ScopedDocumentsOverride> (documents());
    }

    void TearDown() override
    {
        documentsOverride.reset();
        TempFolder::TearDown();
    }

    juce::File documents() const { return dir.getChildFile ("Documents"); }
    juce::File exports() const { return documents().getChildFile ("Talven Techno/Talven Kick Rumble/Exports"); }

private:
    std::unique_ptr<mw::brand::ScopedDocumentsOverride> documentsOverride;
};

inline std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (f), true));
}

} // namespace tw::test
