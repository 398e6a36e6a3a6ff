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

// What a display-mode change replaced, to be put back by
// PlatformRestoreDisplayMode (an empty record restores nothing).
struct TPlatformDisplayModeRestore {
    QString OutputName;
    uint32_t Crtc = 0;
    uint32_t Mode = 0;
    int32_t X = 0;
    int32_t Y = 0;
    uint16_t Rotation = 1;
    std::vector<uint32_t> Outputs;
    // The screen's size before the change (pixels and millimetres).
    uint16_t ScreenWidth = 0, ScreenHeight = 0;
    uint32_t ScreenWidthMM = 0, ScreenHeightMM = 0;
    bool Valid() const { return Crtc != 0; }
};

// Gives the output named OutputName the mode of that size and refresh rate
// (a rate of 0/0: the first mode of that size), growing the screen when
// the mode does not fit; Restore receives what it replaced. False with the
// reason in Error when the server has no such output or mode, or refused.
bool PlatformSetDisplayMode(const QString& OutputName, const TPlatformDisplayMode& Mode,
                            TPlatformDisplayModeRestore& Restore, QString& Error);

// Puts back what PlatformSetDisplayMode replaced; false with the reason in
// Error when the server refused.
bool PlatformRestoreDisplayMode(const TPlatformDisplayModeRestore& Restore, QString& Error);

// The current mode of the output named OutputName (size zero: unknown).
TPlatformDisplayMode PlatformCurrentDisplayMode(const QString& OutputName);
