#pragma once
// The display modes the window system offers for a screen: on an X server
// with the RandR extension the modes of the output of that name; elsewhere
// (another window system, no display, a build without the RandR headers) none.

#include <QString>

#include <cstdint>
#include <vector>

struct TPlatformDisplayMode {
    uint32_t Width = 0;
    uint32_t Height = 0;
    // The refresh rate as a fraction (pixel clock over pixels per frame).
    uint32_t RefreshNumerator = 0;
    uint32_t RefreshDenominator = 0;
    bool Interlaced = false;
};

// The modes of the output named OutputName (as QScreen::name() names it), in
// the server's order; empty when the output or the server is unknown.
std::vector<TPlatformDisplayMode> PlatformDisplayModes(const QString& OutputName);
