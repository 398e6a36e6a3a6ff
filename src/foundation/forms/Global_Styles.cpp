/*
 * Keeps a registry of application styles, each a palette plus a style sheet, and applies one of
 * them to the whole application. It also owns the theme colours, the pens made from them and the
 * window shadow settings, and moves all of these between global variables and the "Global
 * Settings" section of the ini file. At start-up InitializeStyles registers the user's style
 * files, picks the saved style, applies it if it is not yet in force, then reads shadows and
 * colours and builds the pens. SaveStyleSettings writes the same values back. The remaining
 * functions pass shadow and transparency changes on to the open forms and dialogs.
 */
#include "foundation/forms/Global_Styles.h"

#include "foundation/ZEL_Services.h"

#include "foundation/FindFile.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "services/WindowLayerServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <stdexcept>

// The chosen style, which is also what gets saved. It can differ from
// TStyleManager::ActiveStyleName, the style in force, between ActivateApplicationStyle and the
// SetStyle call that follows it.
QString ApplicationStyleName;
bool ApplicationStyleChanged = false;
// Change it through SetShowFormWindowShadows: that function compares against this value, so after
// a direct assignment it would return early and neither the ini file nor the forms would follow.
bool ShowFormWindowShadows = true;

// These colours stay 0 until InitializeStyles fills them through ThemeColorKeys.
TColor ThemeColor_CmdColor_UnSelected = 0;
TColor ThemeColor_CmdColor_Selected_Normal = 0;
TColor ThemeColor_CmdColor_Selected_DurationZero = 0;
TColor ThemeColor_clAudioGraphicData_Master = 0;
TColor ThemeColor_clAudioGraphicData_Channels = 0;
TColor ThemeColor_clStreamingMedia_Duration = 0;
TColor ThemeColor_clFont_InTrack = 0;
TColor ThemeColor_clFont_InHeaderPanel = 0;
TColor ThemeColor_clFont_InTrackShadow = 0;
TColor ThemeColor_clFont_InHeaderPanelShadow = 0;
TColor ThemeColor_clFont_InHeaderPanelShadowSurround = 0;
TColor ThemeColor_clFont_InHeaderPanelSubtrack = 0;
// Needs its value here because its ThemeColorKeys entry has no default: InitializeStyles falls
// back to whatever the variable already holds.
TColor ThemeColor_clFont_InHeaderPanelSubtrackHighlighted = 0xB2B200;
TColor ThemeColor_clLocator = 0;

// Null until CreateCommandColorPens has run and again after FreeCommandColorPens. Each rebuild
// replaces the objects, so a raw pointer to a pen must not be kept across it.
std::unique_ptr<QPen> ThemePen_AudioMaster;
std::unique_ptr<QPen> ThemePen_Selected;
std::unique_ptr<QPen> ThemePen_AudioChannels;
std::unique_ptr<QPen> ThemePen_UnSelectedStrong;
std::unique_ptr<QPen> ThemePen_SelectedStrong;

namespace {

const QString kGlobalSettings = QStringLiteral("Global Settings");
const QString kLogSource = QStringLiteral("ZEL window manager");

void Log(const QString& Text) { GlobalApplicationHintText(Text, true, kLogSource); }

// ---- style registry --------------------------------------------------------

QPalette StandardPalette() {
    if (auto* style = QApplication::style()) return style->standardPalette();
    return QPalette();
}

// Builds a dark palette from six colours by reusing them: Window also serves as the alternate row
// colour, Text as button and tooltip text, Base as tooltip background. Roles not set here keep the
// standard palette's colours.
QPalette MakePalette(const char* Window, const char* Text, const char* Base, const char* Button, const char* Highlight,
                     const char* HighlightedText) {
    QPalette palette(StandardPalette());
    palette.setColor(QPalette::Window, QColor(Window));
    palette.setColor(QPalette::WindowText, QColor(Text));
    palette.setColor(QPalette::Base, QColor(Base));
    palette.setColor(QPalette::AlternateBase, QColor(Window));
    palette.setColor(QPalette::Text, QColor(Text));
    palette.setColor(QPalette::Button, QColor(Button));
    palette.setColor(QPalette::ButtonText, QColor(Text));
    palette.setColor(QPalette::ToolTipBase, QColor(Base));
    palette.setColor(QPalette::ToolTipText, QColor(Text));
    palette.setColor(QPalette::Highlight, QColor(Highlight));
    palette.setColor(QPalette::HighlightedText, QColor(HighlightedText));
    // Must come after the calls above, because setColor without a group writes the active,
    // inactive and disabled groups at once and would overwrite these. A factor of 160 divides the
    // brightness by 1.6, so text of 220 per channel becomes about 137 when disabled.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(Text).darker(160));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(Text).darker(160));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(Text).darker(160));
    return palette;
}

// Fills itself with the built-in styles on first access, which is why the code reaches it through
// Registry(). Names are compared without regard to case.
struct TStyleRegistry {
    QList<TApplicationStyle> Styles;
    QString Active;
    bool Initialised = false;

    TStyleRegistry& Ready() {
        if (!Initialised) {
            Initialised = true;
            Styles = TStyleManager::BuiltInStyles();
            // Only the name is recorded; no palette is applied. This fits as long as the first
            // built-in style is the plain "Windows" one.
            Active = Styles.first().Name;
        }
        return *this;
    }
    // The pointer refers to an element of Styles, so it is valid only until the list is changed.
    // Null when the name is unknown.
    const TApplicationStyle* Find(const QString& Name) const {
        for (const TApplicationStyle& style : Styles)
            if (style.Name.compare(Name, Qt::CaseInsensitive) == 0) return &style;
        return nullptr;
    }
};

TStyleRegistry& Registry() {
    static TStyleRegistry registry;
    return registry.Ready();
}

// Reads a style file; false when it is not one (no readable "Style"/"Name").
bool ReadStyleFile(const QString& FileName, TApplicationStyle& Style) {
    if (!QFileInfo(FileName).isFile()) return false;
    QSettings file(FileName, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) return false;
    Style.Name = file.value(QStringLiteral("Style/Name")).toString().trimmed();
    if (Style.Name.isEmpty()) return false;
    Style.StyleSheet = file.value(QStringLiteral("Style/StyleSheet")).toString();
    Style.Palette = StandardPalette();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    file.beginGroup(QStringLiteral("Palette"));
    for (const QString& key : file.childKeys()) {
        bool known = false;
        // keyToValue matches the enum's own spelling, such as "WindowText".
        const int role = roles.keyToValue(key.toLatin1().constData(), &known);
        const QColor color(file.value(key).toString().trimmed());
        // NColorRoles is the enum's count and has a key of its own, so that name would pass as
        // known although it is no usable role. Unknown names and unreadable colours are skipped
        // without rejecting the file.
        if (!known || !color.isValid() || role >= QPalette::NColorRoles) continue;
        // Sets the role for all three colour groups, disabled included, so a style file cannot
        // give disabled text a colour of its own.
        Style.Palette.setColor(QPalette::ColorRole(role), color);
    }
    file.endGroup();
    return true;
}

// ---- forms of both lists ------------------------------------------------------

template <class TAction>
void ForEveryForm(const std::unique_ptr<TFormList>& List, TAction Action) {
    if (!List) return;
    for (const QPointer<QObject>& entry : *List)
        if (auto* form = qobject_cast<TFormZELBaseClass*>(entry.data())) Action(form);
}

}  // namespace

// ---------------------------------------------------------------------------
// TStyleManager
// ---------------------------------------------------------------------------

QStringList TStyleManager::StyleNames() {
    QStringList names;
    for (const TApplicationStyle& style : Registry().Styles) names.append(style.Name);
    return names;
}

// Returns the name as registered, whatever the case of the argument: "carbon" gives "Carbon". An
// empty result means not found, and callers test for that.
QString TStyleManager::FindStyle(const QString& Name) {
    const TApplicationStyle* style = Registry().Find(Name);
    return style ? style->Name : QString();
}

// Reads the file without registering anything. Name is overwritten in either case and is empty
// when the file is rejected.
bool TStyleManager::IsValidStyle(const QString& FileName, QString& Name) {
    TApplicationStyle style;
    const bool valid = ReadStyleFile(FileName, style);
    Name = style.Name;
    return valid;
}

void TStyleManager::LoadFromFile(const QString& FileName) {
    TApplicationStyle style;
    if (!ReadStyleFile(FileName, style)) throw std::runtime_error("not a valid style file");
    RegisterStyle(style);
}

// A style with the same name is replaced in place, so names stay unique and the order of
// StyleNames is kept. Replacing the active style does not repaint anything; its new palette shows
// only after TrySetStyle.
void TStyleManager::RegisterStyle(const TApplicationStyle& Style) {
    TStyleRegistry& registry = Registry();
    for (TApplicationStyle& style : registry.Styles) {
        if (style.Name.compare(Style.Name, Qt::CaseInsensitive) == 0) {
            style = Style;
            return;
        }
    }
    registry.Styles.append(Style);
}

QString TStyleManager::ActiveStyleName() { return Registry().Active; }

// An unknown name changes nothing and returns false.
bool TStyleManager::TrySetStyle(const QString& Name) {
    TStyleRegistry& registry = Registry();
    const TApplicationStyle* style = registry.Find(Name);
    if (!style) return false;
    // Set before the palette, so code reacting to the palette change already sees the new name in
    // ActiveStyleName and StyleActive.
    registry.Active = style->Name;
    QApplication::setPalette(style->Palette);
    // The style sheet is set even when empty, which clears the one left by the previous style.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(style->StyleSheet);
    return true;
}

// "Windows" has to stay first: the registry takes the first entry as the active style at start,
// and StyleActive treats that name as unstyled.
QList<TApplicationStyle> TStyleManager::BuiltInStyles() {
    return {
        {QStringLiteral("Windows"), StandardPalette(), QString()},
        {QStringLiteral("Carbon"), MakePalette("#2d2d30", "#dcdcdc", "#1e1e1e", "#3a3a3d", "#5f7f9f", "#ffffff"),
         QString()},
        {QStringLiteral("Glow"), MakePalette("#1b1d23", "#e6e6e6", "#121419", "#262a33", "#2aa3d6", "#000000"),
         QString()},
        {QStringLiteral("Jet"), MakePalette("#161616", "#d0d0d0", "#0c0c0c", "#242424", "#3d6fb0", "#ffffff"),
         QString()},
        {QStringLiteral("Amakrits"), MakePalette("#2b2a27", "#e0d8c8", "#201f1c", "#3a3833", "#b07a2a", "#000000"),
         QString()},
        {QStringLiteral("Charcoal Dark Slate"),
         MakePalette("#2f3437", "#d6dade", "#25292c", "#3c4246", "#6a8899", "#ffffff"), QString()},
    };
}

// Replaces the whole registry and applies the first style. With an empty list no name is active,
// and the palette last applied stays in place.
void TStyleManager::SetStyles(const QList<TApplicationStyle>& Styles) {
    TStyleRegistry& registry = Registry();
    registry.Styles = Styles;
    registry.Active.clear();
    if (!Styles.isEmpty()) TrySetStyle(Styles.first().Name);
}

// A TColor holds red in its lowest byte and blue in the third, the reverse of the usual hex
// notation. 0xB2B200 therefore becomes red 0, green 178, blue 178, and 0x0000FF is pure red.
QColor ToQColor(TColor Color) {
    const uint32_t rgb = uint32_t(ColorToRGBValue(Color));
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

bool StyleActive() {
    return TStyleManager::ActiveStyleName().compare(QStringLiteral("Windows"), Qt::CaseInsensitive) != 0;
}

// ---------------------------------------------------------------------------
// Theme colours and pens
// ---------------------------------------------------------------------------

const QList<TThemeColorKey>& ThemeColorKeys() {
    static const QList<TThemeColorKey> keys{
        {"CmdColor_UnSelected", &ThemeColor_CmdColor_UnSelected, TColor(0x808000)},
        {"CmdColor_Selected_Normal", &ThemeColor_CmdColor_Selected_Normal, TColor(0x0000FF)},
        {"CmdColor_Selected_DurationZero", &ThemeColor_CmdColor_Selected_DurationZero, TColor(0xFF00FF)},
        {"clAudioGraphicData_Master", &ThemeColor_clAudioGraphicData_Master, TColor(0x808080)},
        {"clAudioGraphicData_Channels", &ThemeColor_clAudioGraphicData_Channels, TColor(0x808080)},
        {"clStreamingMedia_Duration", &ThemeColor_clStreamingMedia_Duration, clHighlight},
        {"clFont_InTrack", &ThemeColor_clFont_InTrack, clWindowText},
        {"clFont_InHeaderPanel", &ThemeColor_clFont_InHeaderPanel, clWindowText},
        {"clFont_InTrackShadow", &ThemeColor_clFont_InTrackShadow, clBtnShadow},
        {"clFont_InHeaderPanelShadow", &ThemeColor_clFont_InHeaderPanelShadow, clBtnShadow},
        {"clFont_InHeaderPanelShadowSurround", &ThemeColor_clFont_InHeaderPanelShadowSurround, clNone},
        {"clFont_InHeaderPanelSubtrack", &ThemeColor_clFont_InHeaderPanelSubtrack, clWindowText},
        {"clFont_InHeaderPanelSubtrackHighlighted", &ThemeColor_clFont_InHeaderPanelSubtrackHighlighted, std::nullopt},
        {"clLocator", &ThemeColor_clLocator, TColor(0x808000)},
    };
    return keys;
}

void FreeCommandColorPens() {
    ThemePen_AudioMaster.reset();
    ThemePen_Selected.reset();
    ThemePen_AudioChannels.reset();
    ThemePen_UnSelectedStrong.reset();
    ThemePen_SelectedStrong.reset();
}

// The pens hold copies of the colours, so this must run again after a theme colour changes. The
// normal and strong pens of selected items share one colour and differ only in alpha, 128 against
// 196 of 255.
void CreateCommandColorPens() {
    FreeCommandColorPens();
    auto pen = [](TColor Color, uint8_t Alpha) {
        return std::make_unique<QPen>(QColor::fromRgba(ColorToAlphaColor(ColorToRGBValue(Color), Alpha)), 1.0);
    };
    ThemePen_AudioMaster = pen(ThemeColor_clAudioGraphicData_Master, 128);
    ThemePen_Selected = pen(ThemeColor_CmdColor_Selected_Normal, 128);
    ThemePen_AudioChannels = pen(ThemeColor_clAudioGraphicData_Channels, 128);
    ThemePen_UnSelectedStrong = pen(ThemeColor_CmdColor_UnSelected, 196);
    ThemePen_SelectedStrong = pen(ThemeColor_CmdColor_Selected_Normal, 196);
}

// ---------------------------------------------------------------------------
// Shadows and transparency of all windows
// ---------------------------------------------------------------------------

void SetShowFormWindowShadows(bool Value) {
    if (Value == ShowFormWindowShadows) return;
    ShowFormWindowShadows = Value;
    GlobalIni_WriteBool(kGlobalSettings, QStringLiteral("ShowZELFormWindowShadows"), Value);
    auto apply = [Value](TFormZELBaseClass* Form) { Form->SetShowWindowShadow(Value); };
    ForEveryForm(GlobalFormList, apply);
    ForEveryForm(GlobalDialogList, apply);
}

void AllFormsNeedShadowUpdate() {
    auto mark = [](TFormZELBaseClass* Form) { Form->SetNeedsAdaptShadowForm(); };
    ForEveryForm(GlobalFormList, mark);
    ForEveryForm(GlobalDialogList, mark);
}

// Only visible windows of the dialog list are changed; forms in GlobalFormList are left alone.
// Nothing happens when DialogTransparencySetting returns false.
void ApplyDialogTransparencyToAllForms() {
    int transparency = 255;
    if (!DialogTransparencySetting(transparency)) return;
    ForEveryForm(GlobalDialogList, [transparency](TFormZELBaseClass* Form) {
        if (Form->isVisible()) SetFormAlphaBlendValue(Form, transparency, nullptr);
    });
}

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

bool ActivateApplicationStyle(const QString& Name) {
    try {
        if (!TStyleManager::FindStyle(Name).isEmpty()) {
            ApplicationStyleName = Name;
        } else {
            if (ApplicationStyleName.isEmpty()) ApplicationStyleName = QStringLiteral("Glow");
            if (TStyleManager::FindStyle(ApplicationStyleName).isEmpty()) {
                const QStringList names = TStyleManager::StyleNames();
                // value(0) yields an empty string when no style is registered, where first() would
                // not be allowed.
                ApplicationStyleName = names.value(0);
                if (ApplicationStyleName != Name)
                    Log(QStringLiteral("Styles: Stylename [") + Name + QStringLiteral("] not found -> adjusted to [") +
                        ApplicationStyleName + QStringLiteral("]"));
            }
        }
        if (TStyleManager::ActiveStyleName().compare(ApplicationStyleName, Qt::CaseInsensitive) == 0) {
            Log(QStringLiteral("Styles: Activate [") + ApplicationStyleName + QStringLiteral("]: OK (unchanged)"));
        } else {
            if (!ApplicationFormClosed) {
                ApplicationStyleChanged = true;
                CallIfSet(WindowLayerServices().ResetActiveThemeName);
            }
            Log(QStringLiteral("Styles: Activate [") + ApplicationStyleName + QStringLiteral("]: OK"));
        }
        return true;
    } catch (...) {
        Log(QStringLiteral("Styles: Activate [") + Name + QStringLiteral("] exception: ") +
            ExceptionText(std::current_exception()));
        return false;
    }
}

namespace {

void LoadUserStyles() {
    TFindFile finder;
    finder.Directory = Path_Styles;
    finder.Filter = QStringLiteral("*.vsf");
    finder.Recurse = false;
    finder.Execute();
    const QStringList& files = finder.Files();
    Log(QStringLiteral("Styles... found ") + QString::number(files.size()) + QStringLiteral(" user styles in: ") +
        Path_Styles + QStringLiteral("..."));

    int i = 0;
    // Each file has its own try block, so one that throws is logged and the rest are still loaded.
    for (const QString& file : files) {
        ++i;
        const QString prefix = QStringLiteral("Styles... checking style ") + QString::number(i) + QStringLiteral(": (");
        try {
            Log(prefix + file + QStringLiteral(")..."));
            QString name;
            if (!TStyleManager::IsValidStyle(file, name)) {
                Log(prefix + name + QStringLiteral(")...INVALID -> ignoring"));
                continue;
            }
            Log(prefix + name + QStringLiteral(")...VALID"));
            // RegisterStyle would replace a style of the same name, so this check is what protects
            // the built-in ones. Of two user files with the same name, the first one found wins.
            if (!TStyleManager::FindStyle(name).isEmpty()) {
                Log(prefix + name + QStringLiteral(")...VALID but already installed -> ignoring"));
                continue;
            }
            Log(QStringLiteral("Styles... loading style(") + file + QStringLiteral(")..."));
            TStyleManager::LoadFromFile(file);
            Log(QStringLiteral("Styles... loading style(") + file + QStringLiteral(")...DONE"));
        } catch (...) {
            Log(QStringLiteral("Styles... TStyleManager.LoadFromFile(") + file + QStringLiteral(") exception: ") +
                ExceptionText(std::current_exception()));
        }
    }
}

uint8_t ReadByteSetting(const QString& Key, uint8_t Default) {
    // Clamping comes before the narrowing cast: 300 becomes 255 rather than wrapping round to 44,
    // and -5 becomes 0.
    return uint8_t(std::clamp(GlobalIni_ReadInteger(kGlobalSettings, Key, Default), 0, 255));
}

}  // namespace

void InitializeStyles() {
    Log(QStringLiteral("Initializing Styles..."));
    // Must precede ActivateApplicationStyle, otherwise a saved user style would not be found and
    // the choice would fall back to another one.
    LoadUserStyles();

    ActivateApplicationStyle(
        GlobalIni_ReadString(kGlobalSettings, QStringLiteral("Application_Style"), QStringLiteral("Carbon")));
    // On a first start the registry reports "Windows" while the default choice is "Carbon", so the
    // style is applied here. If "Windows" was saved, the names match and the step is skipped.
    if (TStyleManager::ActiveStyleName().compare(ApplicationStyleName, Qt::CaseInsensitive) != 0) {
        const QString setting =
            QStringLiteral("Styles... setting style: ") + ApplicationStyleName + QStringLiteral("...");
        Log(setting);
        TStyleManager::SetStyle(ApplicationStyleName);
        Log(setting + QStringLiteral("DONE"));
    }

    GlobalShadowSettings.Alpha = ReadByteSetting(QStringLiteral("Global_Shadow_Alpha"), GlobalShadowSettings.Alpha);
    GlobalShadowSettings.Rounding =
        ReadByteSetting(QStringLiteral("Global_Shadow_Rounding"), GlobalShadowSettings.Rounding);
    GlobalShadowSettings.Width = ReadByteSetting(QStringLiteral("Global_Shadow_Width"), GlobalShadowSettings.Width);

    // Each variable's own value serves as the default where the table has none. The pens are built
    // only after this loop, since they copy the colours.
    for (const TThemeColorKey& key : ThemeColorKeys())
        *key.Value = GlobalIni_ReadInteger(kGlobalSettings, QLatin1String(key.Key), key.Default.value_or(*key.Value));
    CreateCommandColorPens();
    Log(QStringLiteral("Initializing Styles...DONE"));
}

// Call it only after InitializeStyles; before that the style name is empty and most theme colours
// are 0, and these would overwrite the saved settings. After a fallback the replacement style is
// what gets saved.
void SaveStyleSettings() {
    GlobalIni_WriteString(kGlobalSettings, QStringLiteral("Application_Style"), ApplicationStyleName);
    GlobalIni_WriteInteger(kGlobalSettings, QStringLiteral("Global_Shadow_Alpha"), GlobalShadowSettings.Alpha);
    GlobalIni_WriteInteger(kGlobalSettings, QStringLiteral("Global_Shadow_Rounding"), GlobalShadowSettings.Rounding);
    GlobalIni_WriteInteger(kGlobalSettings, QStringLiteral("Global_Shadow_Width"), GlobalShadowSettings.Width);
    for (const TThemeColorKey& key : ThemeColorKeys())
        GlobalIni_WriteInteger(kGlobalSettings, QLatin1String(key.Key), *key.Value);
}
