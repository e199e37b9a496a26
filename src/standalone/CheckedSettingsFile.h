#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tw::standalone
{

// The app's settings file: JUCE's PropertiesFile, read as JUCE reads it and written in the same
// XML, but saved through checked writes. JUCE's own save does not notice a write cut short by a
// full disk and would put a truncated file in place of the good one; here a failed save leaves
// the old file as it was, keeps the changes pending for the next try and says that it failed.
class CheckedSettingsFile : public juce::PropertiesFile
{
public:
    explicit CheckedSettingsFile (const Options& options);
    CheckedSettingsFile (const juce::File& file, const Options& options);
    ~CheckedSettingsFile() override;

    // Writes pending changes now. False when there were changes and they could not be written.
    bool savePending();

    bool hasPendingChanges() const noexcept { return pending; }

    // The document JUCE's PropertiesFile writes for these values.
    juce::MemoryBlock document();

protected:
    void propertyChanged() override;

private:
    struct Delay : juce::Timer
    {
        explicit Delay (CheckedSettingsFile& f) : owner (f) {}
        void timerCallback() override;
        CheckedSettingsFile& owner;
    };

    const Options options;
    Delay delay { *this };
    bool pending = false;
};

// Removes what saves killed half-way left beside the settings file: this app's checked writes'
// temporaries that no process holds any more, and JUCE's own "<name>_temp<hex><ext>" files
// when they have not been written to for a minute. Returns how many went.
int removeLeftoverTemporaries (const juce::File& settingsFile);

} // namespace tw::standalone
