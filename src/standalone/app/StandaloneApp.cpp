// The standalone app: JUCE's standalone window and plug-in holder around the processor and its
// editor, with the application values and the settings file of JUCE's standard standalone app.
// It adds to that app: a settings file that JUCE's code cannot read safely is set aside before
// anything reads it; the settings are saved through checked writes that never put a cut-short
// file in place of a good one; with no saved audio set-up, a device type whose default device
// opens is looked for when JUCE's first choice does not open; while it plays through JACK, it
// takes MIDI from JACK too; the title bar says so when no audio device could be opened; and the
// title bar holds the app's tempo, which the processor sees as its host's.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "shared/JuceCompat.h"
#include "standalone/AudioDeviceChoice.h"
#include "standalone/CheckedSettingsFile.h"
#include "standalone/JackMidiInput.h"
#include "standalone/SettingsFile.h"
#include "standalone/Tempo.h"

#include <cstdio>

#include <memory>

namespace tw::standalone
{
namespace
{

// A small amber notice in the window's title bar, beside the Options button, shown for as long as
// no audio device is open. Clicking it opens the audio settings.
class NoAudioDeviceNotice : public juce::Component, private juce::ChangeListener
{
public:
    explicit NoAudioDeviceNotice (juce::StandalonePluginHolder& pluginHolder) : holder (pluginHolder)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        holder.deviceManager.addChangeListener (this);
        update();
    }

    ~NoAudioDeviceNotice() override { holder.deviceManager.removeChangeListener (this); }

    static constexpr const char* text = "No audio device: see Options";

    static juce::Font font() { return mw::compat::makeFont (12.5f, juce::Font::bold); }
    static int preferredWidth() { return juce::roundToInt (mw::compat::stringWidth (font(), text)) + 16; }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xfff0a020));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        g.setColour (juce::Colour (0xff141518));
        g.setFont (font());
        g.drawText (text, getLocalBounds().reduced (6, 0), juce::Justification::centred, true);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (getLocalBounds().contains (e.getPosition()))
            holder.showAudioSettingsDialog();
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }

public:
    // Called after the notice was shown or hidden.
    std::function<void()> onShownOrHidden;

private:
    void update()
    {
        setVisible (holder.deviceManager.getCurrentAudioDevice() == nullptr);
        if (onShownOrHidden)
            onShownOrHidden();
    }

    juce::StandalonePluginHolder& holder;
};

// The tempo in the title bar, kept in the settings file and given to whichever processor the
// window holds: "Reset to default state" replaces the processor, and the new one gets it too.
class TitleBarTempo : public TempoControl, private juce::Timer
{
public:
    TitleBarTempo (juce::StandalonePluginHolder& pluginHolder, juce::PropertySet& settingsToUse)
        : holder (pluginHolder), settings (settingsToUse)
    {
        head.setBpm (storedTempo (settings));
        setTempo (head.getBpm());
        onTempoChange = [this] (double bpm)
        {
            head.setBpm (bpm);
            storeTempo (settings, bpm);
            giveToProcessor();
        };
        giveToProcessor();
        startTimer (250);
    }

    ~TitleBarTempo() override
    {
        stopTimer();
        // The play head goes with this control: the processor must not read it afterwards.
        if (auto* p = holder.processor.get())
        {
            const juce::ScopedLock lock (p->getCallbackLock());
            if (p->getPlayHead() == &head)
                p->setPlayHead (nullptr);
        }
    }

private:
    void timerCallback() override
    {
        if (holder.processor.get() != givenTo)
            giveToProcessor();
    }

    void giveToProcessor()
    {
        givenTo = holder.processor.get();
        if (givenTo != nullptr)
            useTempo (*givenTo, head);
    }

    juce::StandalonePluginHolder& holder;
    juce::PropertySet& settings;
    TempoPlayHead head;
    juce::AudioProcessor* givenTo = nullptr;
};

// A JACK MIDI input for the player while the audio device is a JACK one.
class JackMidiWhileOnJack : private juce::ChangeListener
{
public:
    explicit JackMidiWhileOnJack (juce::StandalonePluginHolder& pluginHolder) : holder (pluginHolder)
    {
        holder.deviceManager.addChangeListener (this);
        update();
    }

    ~JackMidiWhileOnJack() override { holder.deviceManager.removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { update(); }

    void update()
    {
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        if (device == nullptr || device->getTypeName() != "JACK")
            input = nullptr;
        else if (input == nullptr)
            input = std::make_unique<JackMidiInput> (holder.player.getMidiMessageCollector(),
                                                     juce::String (juce::CharPointer_UTF8 (JucePlugin_Name)) + " MIDI");
    }

    juce::StandalonePluginHolder& holder;
    std::unique_ptr<JackMidiInput> input;
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp() = default;

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Both checks run before the settings reach JUCE: the window's plug-in holder reads the
        // audio set-up and the plug-in state while it is being constructed.
        const auto options = settingsOptions();
        removeLeftoverTemporaries (options.getDefaultFile());
        setAsideIfUnreadable (options.getDefaultFile());
        settingsFile = std::make_unique<CheckedSettingsFile> (options);
        auto* settings = settingsFile.get();
        dropUndecodableState (*settings);

        const bool audioSetupSaved = settings->containsKey (audioSetupKey);

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false);

        auto& holder = *mainWindow->pluginHolder;
        if (! audioSetupSaved)
            openFirstWorkingDeviceType (holder.deviceManager);
        jackMidi = std::make_unique<JackMidiWhileOnJack> (holder);

        tempo = std::make_unique<TitleBarTempo> (holder, *settings);
        mainWindow->juce::Component::addAndMakeVisible (*tempo);
        notice = std::make_unique<NoAudioDeviceNotice> (holder);
        notice->onShownOrHidden = [this] { placeTitleBarItems(); };
        mainWindow->juce::Component::addChildComponent (*notice);
        placeTitleBarItems();

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        notice = nullptr;
        tempo = nullptr;
        jackMidi = nullptr;
        mainWindow = nullptr;

        // The old file stays as it was when the new one cannot be written; the exit status says so.
        if (settingsFile != nullptr && ! settingsFile->savePending())
        {
            std::fprintf (stderr, "Couldn't save the settings to %s; the previous ones are kept.\n",
                          settingsFile->getFile().getFullPathName().toRawUTF8());
            setApplicationReturnValue (1);
        }
        settingsFile = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // After the Options button: the notice while it shows, then the tempo.
    void placeTitleBarItems()
    {
        if (mainWindow == nullptr || notice == nullptr || tempo == nullptr)
            return;

        const int h = mainWindow->getTitleBarHeight() - 8;
        notice->setBounds (74, 4, NoAudioDeviceNotice::preferredWidth(), h);
        const int x = notice->isVisible() ? notice->getRight() + 6 : 74;
        tempo->setBounds (x, 4, TempoControl::preferredWidth(), h);
        notice->toFront (false);
        tempo->toFront (false);
    }

    std::unique_ptr<CheckedSettingsFile> settingsFile;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<TitleBarTempo> tempo;
    std::unique_ptr<JackMidiWhileOnJack> jackMidi;
    std::unique_ptr<NoAudioDeviceNotice> notice;
};

} // namespace
} // namespace tw::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new tw::standalone::StandaloneApp(); }
