#pragma once

// An editor on a processor whose documents folder is a temporary one, with the panel's timer
// stopped so that tests tick it by hand, and the desktop seams (menus, the save dialog, file
// browsers, the component under the pointer) answered by the test.

#include "editor/PluginEditor.h"
#include "support/SoundDesignFixture.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace juce
{
// Rectangles read as "x y w h" in test failures.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

namespace tw::test
{

class PanelFixture : public SoundDesignFixture
{
protected:
    void SetUp() override
    {
        SoundDesignFixture::SetUp();
        openEditor();
    }

    void TearDown() override
    {
        editor.reset();
        SoundDesignFixture::TearDown();
    }

    void openEditor()
    {
        editor = std::make_unique<ThudwellEditor> (processor);
        panel().stopTimer();
        panel().componentUnderMouse = [this] { return underMouse; };
        panel().showMenu = [this] (const juce::PopupMenu& menu, juce::Component& target, ThudwellContent::MenuResult done)
        {
            shownMenu = menu;
            menuTarget = &target;
            menuResult = std::move (done);
        };
        panel().askForPresetName = [this] (const juce::String& current, ThudwellContent::NameResult done)
        {
            askedName = current;
            nameResult = std::move (done);
        };
        panel().reveal = [this] (const juce::File& f) { revealed = f; };
        for (auto& tile : panel().tiles)
            tile->reveal = [this] (const juce::File& f) { revealed = f; };
    }

    ThudwellContent& panel() { return editor->content; }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel().timerCallback();
    }

    // Lets the messages posted so far (button clicks, Return in a text box) arrive: messages are
    // delivered in order, so once a marker posted now has arrived, so have they, however busy
    // the machine is.
    static void pump()
    {
        auto arrived = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
        for (int i = 0; i < 5000 && ! arrived->load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    void click (juce::Button& b)
    {
        b.triggerClick();
        pump();
    }

    juce::String statusLine() const { return editor->content.statusLabel.getText(); }

    // The history bar's visible button that reads `text` ("UNDO", "B", "A>B"...).
    juce::TextButton& historyButton (const juce::String& text)
    {
        for (auto* child : panel().historyBar.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->isVisible() && b->getButtonText() == text)
                return *b;
        ADD_FAILURE() << "no visible button " << text;
        static juce::TextButton none;
        return none;
    }

    std::unique_ptr<ThudwellEditor> editor;
    juce::Component* underMouse = nullptr;

    juce::PopupMenu shownMenu;
    juce::Component* menuTarget = nullptr;
    ThudwellContent::MenuResult menuResult;
    juce::String askedName;
    ThudwellContent::NameResult nameResult;
    juce::File revealed;
};

} // namespace tw::test
