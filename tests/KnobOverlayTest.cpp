// What a knob shows over the panel: its value bubble while the pointer works it, and the text
// field that takes an exact value in the bubble's place.

#include "editor/ParameterControls.h"
#include "support/PanelFixture.h"
#include "support/PointerEvents.h"

#include <gtest/gtest.h>

namespace
{

using tw::test::PanelFixture;
using KnobOverlay = PanelFixture;

// The bubble is drawn by the panel itself, above the controls and inside the panel, for every
// knob wherever it sits: a window of its own would show as a black box on a display without a
// compositor and could leave the plug-in's window.
TEST_F (KnobOverlay, TheValueBubbleIsPartOfThePanelAndStaysInsideIt)
{
    int knobs = 0;
    for (const auto& [id, control] : panel().controlById)
    {
        auto* knob = dynamic_cast<tw::KnobCtl*> (control);
        if (knob == nullptr)
            continue;
        ++knobs;

        const auto centre = knob->slider.getLocalBounds().getCentre().toFloat();
        knob->slider.mouseDown (tw::test::pointerAt (knob->slider, centre, centre, false));
        auto* bubble = knob->slider.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr) << id;
        EXPECT_FALSE (bubble->isOnDesktop()) << id;
        EXPECT_EQ (bubble->getParentComponent(), &panel()) << id;
        EXPECT_TRUE (bubble->isAlwaysOnTop()) << id;
        EXPECT_TRUE (panel().getLocalBounds().contains (bubble->getBounds())) << id << " " << bubble->getBounds().toString();
        knob->slider.mouseUp (tw::test::pointerAt (knob->slider, centre, centre, false));
        EXPECT_EQ (knob->slider.getCurrentPopupDisplay(), nullptr) << id;
    }
    EXPECT_GT (knobs, 40);
}

} // namespace
