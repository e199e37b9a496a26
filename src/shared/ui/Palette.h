#pragma once

// The colours of the Talven hardware look, shared by every Talven plug-in's window.

#include <juce_graphics/juce_graphics.h>

namespace mw::ui::C
{
inline const juce::Colour bg         { 0xffe8eaed };   // editor background, popup window background
inline const juce::Colour panel      { 0xfff9fafb };   // popup menus, alert windows, history bar buttons
inline const juce::Colour panelHi    { 0xffe3e6ea };   // hovered history bar buttons
inline const juce::Colour orange     { 0xffff6a13 };   // accent: value arcs, toggled buttons, focus, title
inline const juce::Colour orangeHi   { 0xffffa04d };   // popup menu header text
inline const juce::Colour orangeLo   { 0xffb8460a };   // combo box arrow, link label text
inline const juce::Colour chromeHi   { 0xfff4f6f9 };
inline const juce::Colour chrome     { 0xffbfc5cc };   // text box outline, toggle outline
inline const juce::Colour chromeLo   { 0xff5c636b };   // text editor outline, dividers
inline const juce::Colour text       { 0xff1c1e22 };   // main text
inline const juce::Colour textDim    { 0xff5f656d };   // legends, hints, status line
inline const juce::Colour dark       { 0xff0c0d0f };   // dark fills
inline const juce::Colour screenLine { 0xff2a2d32 };   // screen grid lines
inline const juce::Colour screenCell { 0xff1f2125 };   // screen cells
} // namespace mw::ui::C

namespace mw::hw::col
{
inline const juce::Colour body      { 0xffd9dcdf };   // panel body
inline const juce::Colour pocket    { 0xffdee1e4 };   // section recesses
inline const juce::Colour screen    { 0xff07080a };   // screen bottom colour
inline const juce::Colour legend    { 0xff2b2f34 };
inline const juce::Colour legendDim { 0xff6b7178 };
inline const juce::Colour orange    { 0xffff6a13 };   // the same accent as mw::ui::C::orange
} // namespace mw::hw::col
