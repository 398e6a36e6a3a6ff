#pragma once
// The program's appearance: the application style (a named palette, from the
// built-in ones or from the user's style files), the theme colours of the
// timeline and of the header texts with the pens made from them, and the
// switch that gives all windows a drop shadow. Read from "Global Settings"
// before the windows exist and written back when the main window closes;
// the theme manager and the global settings dialog change them in between.
//
// Main thread only.

#include "foundation/QMX_ValueFormatting.h"

#include <QList>
#include <QPalette>
#include <QPen>
#include <QString>
#include <QStringList>
#include <functional>

#include <memory>
#include <optional>

// ---------------------------------------------------------------------------
// System colours (top byte $FF, the system colour index in the low byte)
// ---------------------------------------------------------------------------

constexpr TColor clWindowText = TColor(0xFF000008u);
constexpr TColor clHighlight = TColor(0xFF00000Du);
constexpr TColor clBtnFace = TColor(0xFF00000Fu);
constexpr TColor clBtnShadow = TColor(0xFF000010u);
constexpr TColor clBtnHighlight = TColor(0xFF000014u);
constexpr TColor clNone = TColor(0x1FFFFFFF);

// ---------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------

// One style: a palette and an optional style sheet under a name.
struct TApplicationStyle {
    QString Name;
    QPalette Palette;
    QString StyleSheet;
};

// The registered styles and the one applied to the application. Names are
// compared without regard to case. "Windows" (the platform's standard
// palette, active at start), "Carbon", "Glow", "Jet", "Amakrits" and
// "Charcoal Dark Slate" are built in; style files add more.
//
// A style file ("*.vsf") is an INI text: section "Style" with "Name" and
// optional "StyleSheet", section "Palette" with palette roles ("Window",
// "WindowText", "Base", "Button", "Highlight", ...) as "#RRGGBB".
class TStyleManager {
public:
    static QStringList StyleNames();
    // The registered name spelled as registered, or empty.
    static QString FindStyle(const QString& Name);
    // A readable style file with a name; Name is set when it has one.
    static bool IsValidStyle(const QString& FileName, QString& Name);
    // Registers the style of the file. Throws std::runtime_error for a file
    // that is not a valid style.
    static void LoadFromFile(const QString& FileName);
    static void RegisterStyle(const TApplicationStyle& Style);
    static QString ActiveStyleName();
    // Applies the palette (and style sheet) of a registered style to the
    // application; false for an unknown name.
    static bool TrySetStyle(const QString& Name);
    static void SetStyle(const QString& Name) { TrySetStyle(Name); }
    // The built-in styles, "Windows" first.
    static QList<TApplicationStyle> BuiltInStyles();
    // Replaces the registered styles and applies the first one.
    static void SetStyles(const QList<TApplicationStyle>& Styles);
};

// A colour of the program (system colours resolved) as an opaque Qt colour.
QColor ToQColor(TColor Color);
// Whether a style of the program's own draws the controls; the platform's
// standard look ("Windows") counts as none, and the controls then draw their
// classic look.
bool StyleActive();

// The style chosen for the program.
extern QString ApplicationStyleName;
// The chosen style differs from the active one; the main processing pass
// clears it and sets the style.
extern bool ApplicationStyleChanged;

// ---------------------------------------------------------------------------
// Theme colours and pens
// ---------------------------------------------------------------------------

extern TColor ThemeColor_CmdColor_UnSelected;
extern TColor ThemeColor_CmdColor_Selected_Normal;
extern TColor ThemeColor_CmdColor_Selected_DurationZero;
extern TColor ThemeColor_clAudioGraphicData_Master;
extern TColor ThemeColor_clAudioGraphicData_Channels;
extern TColor ThemeColor_clStreamingMedia_Duration;
extern TColor ThemeColor_clFont_InTrack;
extern TColor ThemeColor_clFont_InHeaderPanel;
extern TColor ThemeColor_clFont_InTrackShadow;
extern TColor ThemeColor_clFont_InHeaderPanelShadow;
extern TColor ThemeColor_clFont_InHeaderPanelShadowSurround;
extern TColor ThemeColor_clFont_InHeaderPanelSubtrack;
extern TColor ThemeColor_clFont_InHeaderPanelSubtrackHighlighted;  // $B2B200 at start
extern TColor ThemeColor_clLocator;

// A theme colour: its settings key, its global and its default (null
// default: the value the global has when it is read).
struct TThemeColorKey {
    const char* Key;
    TColor* Value;
    std::optional<TColor> Default;
};
// All colour keys in their stored order; theme files use the same keys.
const QList<TThemeColorKey>& ThemeColorKeys();

// Null until CreateCommandColorPens ran.
extern std::unique_ptr<QPen> ThemePen_AudioMaster;
extern std::unique_ptr<QPen> ThemePen_Selected;
extern std::unique_ptr<QPen> ThemePen_AudioChannels;
extern std::unique_ptr<QPen> ThemePen_UnSelectedStrong;
extern std::unique_ptr<QPen> ThemePen_SelectedStrong;

// Frees and re-creates the five pens (width 1) from the theme colours.
void CreateCommandColorPens();
void FreeCommandColorPens();

// ---------------------------------------------------------------------------
// Shadows of all windows
// ---------------------------------------------------------------------------

// Drop shadows on for all windows; read from "Global Settings"/
// "ShowZELFormWindowShadows" by the first window.
extern bool ShowFormWindowShadows;

// Stores a changed value, writes it to the settings and hands it to every
// window of GlobalFormList and GlobalDialogList.
void SetShowFormWindowShadows(bool Value);
// Every window of both lists re-adapts its shadow on its next pass.
void AllFormsNeedShadowUpdate();
// Every showing dialog takes the dialog transparency of the settings.
void ApplyDialogTransparencyToAllForms();

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

// Loads the user's style files, chooses the configured style and reads the
// shadow settings and theme colours ("Global Settings").
void InitializeStyles();
// Writes style, shadow settings and theme colours to "Global Settings".
void SaveStyleSettings();
// Chooses the style to use (registered name, else the current choice, else
// "Glow", else the first registered style); the main processing pass applies
// it. False after an error (logged).
bool ActivateApplicationStyle(const QString& Name);
