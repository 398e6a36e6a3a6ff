/*
 * Loads, saves and lists the colour and window themes of the program. The settings live in globals
 * and in services of other modules, while a theme object holds little more than a name: loading
 * fills the globals from an ini file or a built-in table, saving writes their current values out.
 * The manager owns the themes in a list sorted by name without duplicates, built-in ones entered
 * first. ActivateTheme finds a theme there and loads it; a successful load reports back through
 * SetActiveThemeName, which stores the name for the next start. The manager's ActivateTheme and
 * SaveTheme turn exceptions into a log entry and false.
 */
#include "foundation/forms/ZEL_ThemeManager.h"

#include "foundation/FindFile.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "foundation/forms/Global_Styles.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/TransportServices.h"

#include <algorithm>
#include <stdexcept>

// Null until it is assigned; the code here neither creates nor frees the manager.
TZEL_ThemeManager* GlobalThemeManager = nullptr;

namespace {

const QString kThemeSection = QStringLiteral("Global Settings");
const QString kThemeLogSource = QStringLiteral("Global");

void logTheme(const QString& Text) { GlobalApplicationHintText(Text, true, kThemeLogSource); }

// Shadow and transparency values of a theme lie in 0..255 whatever a file
// says.
uint8_t themeByte(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }

// Name is what a theme name is compared with, Style goes to SetApplicationStyleName, and
// UnSelected is the one colour that differs between the built-in themes.
struct TBuiltInTheme {
    const char* Name;
    const char* Style;
    TColor UnSelected;
};

// In the order in which a name is compared when a theme is loaded.
const TBuiltInTheme kBuiltInThemes[] = {
    {cTheme_Glow, "Glow", TColor(0x808000)},
    {cTheme_Jet, "Jet", TColor(0x808000)},
    {cTheme_CharcoalDarkSlate, "Charcoal Dark Slate", TColor(0xC0C0C0)},
    {cTheme_Amakrits, "Amakrits", TColor(0x808000)},
    {cTheme_Carbon, "Carbon", TColor(0x808000)},
};

// Every theme setting back to its default.
void resetThemeDefaults() {
    // A key without a default of its own gets the same fallback colour that LoadTheme uses for a
    // key absent from the file.
    for (const TThemeColorKey& key : ThemeColorKeys()) *key.Value = key.Default.value_or(TColor(0xB2B200));
    SetShowFormWindowShadows(true);
    SetGlobalShadowAlpha(100);
    SetGlobalShadowRounding(16);
    SetGlobalShadowWidth(8);
    THintWindowShadow hint;
    // The hint window shadow is reset only if the service reports one; hint itself serves just for
    // that question.
    if (CallOr(ToolWindowsServices().HintWindowShadow, false, hint))
        CallIfSet(ToolWindowsServices().SetHintWindowShadow, THintWindowShadow{});
    CallIfSet(TransportServices().SetThemeTransparency, 255, 255);
}

// The last path element without its extension; empty for a name that
// cannot be the bare name of a file in the Themes folder.
QString bareThemeName(const QString& Name) {
    // Without a separator both searches give -1 and mid(0) keeps the whole name. A path such as
    // "a/b\Blue.ini" is cut after the last separator of either kind, leaving "Blue.ini".
    QString bare = Name.mid(std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = bare.lastIndexOf(QLatin1Char('.'));
    // Cuts from the last dot on, so "My.Theme.ini" becomes "My.Theme", but "My.Theme" becomes
    // "My". A dot at the start is left for the check below: ".ini" stays as it is and is rejected
    // there, and ".." shrinks to "." and is rejected too.
    if (dot > 0) bare.truncate(dot);
    bare = bare.trimmed();
    if (bare.isEmpty() || bare.startsWith(QLatin1Char('.'))) return QString();
    for (const QChar c : bare)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QString();
    return bare;
}

}  // namespace

// ---------------------------------------------------------------------------
// TZEL_ThemeManager_Theme
// ---------------------------------------------------------------------------

TZEL_ThemeManager_Theme::TZEL_ThemeManager_Theme(TZEL_ThemeManager* ParentManager) : FParentManager(ParentManager) {}

// Accepts a full path, a file name or a bare name. Because the last extension is cut, a bare name
// that contains a dot has to be passed with ".ini" appended.
void TZEL_ThemeManager_Theme::SetName(const QString& Value) {
    QString name = GetFileNameOnly(Value);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    FName = name;
}

bool TZEL_ThemeManager_Theme::SetApplicationStyleName(const QString& Value) { return ActivateApplicationStyle(Value); }

// Tries the theme's file first and the built-in table second. Returns true if either supplied the
// settings; exceptions are logged and give false.
bool TZEL_ThemeManager_Theme::LoadTheme() {
    bool loaded = false;
    try {
        const QString fileName = TZEL_ThemeManager::ThemeFileName(FName);
        if (!FInternal && !FName.isEmpty() && GlobalFileExists(fileName)) {
            TQMXIniFile file(fileName);
            // A file without the section would otherwise pass as a theme made up of defaults, so
            // it is refused and reported.
            if (!file.SectionExists(kThemeSection))
                logTheme(QStringLiteral("Theme file [") + fileName +
                         QStringLiteral("] holds no theme settings (damaged?): not loaded"));
            else if (SetApplicationStyleName(
                         file.ReadString(kThemeSection, QStringLiteral("Application_Style"), ApplicationStyleName))) {
                // The style is activated before any setting is taken, so a file whose style cannot
                // be activated leaves colours and shadows as they were. A missing style entry
                // keeps the current style.
                for (const TThemeColorKey& key : ThemeColorKeys())
                    *key.Value =
                        file.ReadInteger(kThemeSection, QLatin1String(key.Key), key.Default.value_or(TColor(0xB2B200)));
                // Unlike the colours, a missing shadow entry keeps the value in force at the
                // moment, not a default.
                SetShowFormWindowShadows(
                    file.ReadBool(kThemeSection, QStringLiteral("Global_Shadow_Enabled"), ShowFormWindowShadows));
                // Clamped before it is narrowed to a byte: 300 in the file becomes 255 and -5
                // becomes 0, where a plain cast would wrap 300 to 44.
                SetGlobalShadowAlpha(themeByte(
                    file.ReadInteger(kThemeSection, QStringLiteral("Global_Shadow_Alpha"), GetGlobalShadowAlpha())));
                SetGlobalShadowRounding(themeByte(file.ReadInteger(
                    kThemeSection, QStringLiteral("Global_Shadow_Rounding"), GetGlobalShadowRounding())));
                SetGlobalShadowWidth(themeByte(
                    file.ReadInteger(kThemeSection, QStringLiteral("Global_Shadow_Width"), GetGlobalShadowWidth())));
                THintWindowShadow hint;
                // The service first fills hint with its current values, which then stand in for
                // missing entries. If it yields false, the entries are ignored.
                if (CallOr(ToolWindowsServices().HintWindowShadow, false, hint)) {
                    hint.Enabled =
                        file.ReadBool(kThemeSection, QStringLiteral("HintWindow_Shadow_Enabled"), hint.Enabled);
                    hint.Alpha = themeByte(
                        file.ReadInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Alpha"), hint.Alpha));
                    hint.Rounding = themeByte(
                        file.ReadInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Rounding"), hint.Rounding));
                    hint.Width = themeByte(
                        file.ReadInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Width"), hint.Width));
                    CallIfSet(ToolWindowsServices().SetHintWindowShadow, hint);
                }
                int dialogs = 255;
                int hintWindow = 255;
                if (CallOr(TransportServices().ThemeTransparency, false, dialogs, hintWindow))
                    CallIfSet(
                        TransportServices().SetThemeTransparency,
                        themeByte(file.ReadInteger(kThemeSection, QStringLiteral("Transparency_Dialogs"), dialogs)),
                        themeByte(
                            file.ReadInteger(kThemeSection, QStringLiteral("Transparency_HintWindow"), hintWindow)));
                loaded = true;
            }
        }
        if (!loaded) {
            // Reached by built-in themes and by file themes that failed to load; the latter find
            // no match here unless they bear a built-in name.
            for (const TBuiltInTheme& theme : kBuiltInThemes) {
                if (FName.compare(QLatin1String(theme.Name), Qt::CaseInsensitive) != 0) continue;
                if (SetApplicationStyleName(QLatin1String(theme.Style))) {
                    resetThemeDefaults();
                    // Set after resetThemeDefaults, which writes through every pointer in
                    // ThemeColorKeys and could overwrite these colours in the other order.
                    ThemeColor_CmdColor_UnSelected = theme.UnSelected;
                    ThemeColor_CmdColor_Selected_Normal = TColor(0x0000FF);
                    ThemeColor_CmdColor_Selected_DurationZero = TColor(0xFF00FF);
                    loaded = true;
                }
                // The name matched, so the search ends here whether or not the style could be
                // activated.
                break;
            }
        }
        // This refresh also runs when nothing was loaded, so pens, shadows and transparency match
        // the globals in either case.
        CreateCommandColorPens();
        AllFormsNeedShadowUpdate();
        ApplyDialogTransparencyToAllForms();
        // A theme without a manager can be loaded too; it just does not become the active one. The
        // theme has to stay in the manager's list until LoadTheme is done, because rebuilding the
        // list would free it in the middle of the call.
        if (loaded && FParentManager) FParentManager->SetActiveThemeName(FName);
        CallIfSet(MainWindowServices().ThemeLoaded);
    } catch (...) {
        loaded = false;
        logTheme(QStringLiteral("TZEL_ThemeManager_Theme.LoadTheme(") + FName + QStringLiteral(") exception: ") +
                 ExceptionText(std::current_exception()));
    }
    return loaded;
}

bool TZEL_ThemeManager_Theme::SaveTheme() {
    // Built-in themes have no file, so there is nothing to write and the call counts as a success.
    if (FInternal || FName.isEmpty()) return true;
    // Failures are thrown here, unlike in LoadTheme; the manager's SaveTheme catches and logs
    // them.
    if (!GlobalForceDirectories(Path_Themes)) throw std::runtime_error("the Themes folder cannot be created");
    const QString fileName = TZEL_ThemeManager::ThemeFileName(FName);
    {
        TQMXIniFile file(fileName);
        file.WriteString(kThemeSection, QStringLiteral("Application_Style"), ApplicationStyleName);
        // Writes the live colour values, so saving captures whatever is in force now, no matter
        // which theme it came from.
        for (const TThemeColorKey& key : ThemeColorKeys())
            file.WriteInteger(kThemeSection, QLatin1String(key.Key), *key.Value);
        file.WriteBool(kThemeSection, QStringLiteral("Global_Shadow_Enabled"), ShowFormWindowShadows);
        file.WriteInteger(kThemeSection, QStringLiteral("Global_Shadow_Alpha"), GetGlobalShadowAlpha());
        file.WriteInteger(kThemeSection, QStringLiteral("Global_Shadow_Rounding"), GetGlobalShadowRounding());
        file.WriteInteger(kThemeSection, QStringLiteral("Global_Shadow_Width"), GetGlobalShadowWidth());
        THintWindowShadow hint;
        // Entries of a service that supplies no values are left out; LoadTheme then falls back to
        // the values current at that time.
        if (CallOr(ToolWindowsServices().HintWindowShadow, false, hint)) {
            file.WriteBool(kThemeSection, QStringLiteral("HintWindow_Shadow_Enabled"), hint.Enabled);
            file.WriteInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Alpha"), themeByte(hint.Alpha));
            file.WriteInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Rounding"), themeByte(hint.Rounding));
            file.WriteInteger(kThemeSection, QStringLiteral("HintWindow_Shadow_Width"), themeByte(hint.Width));
        }
        int dialogs = 255;
        int hintWindow = 255;
        if (CallOr(TransportServices().ThemeTransparency, false, dialogs, hintWindow)) {
            file.WriteInteger(kThemeSection, QStringLiteral("Transparency_Dialogs"), themeByte(dialogs));
            file.WriteInteger(kThemeSection, QStringLiteral("Transparency_HintWindow"), themeByte(hintWindow));
        }
        // Throwing here keeps the manager from listing or activating a theme that was not written.
        if (!file.UpdateFile()) throw std::runtime_error("the theme file cannot be written");
    }
    return true;
}

// ---------------------------------------------------------------------------
// TZEL_ThemeManager
// ---------------------------------------------------------------------------

TZEL_ThemeManager::TZEL_ThemeManager() {
    // Only the stored name is read; no style or colour changes until LoadTheme runs.
    FActiveThemeName = GlobalIni_ReadString(kThemeSection, QStringLiteral("Application_Theme"), QString());
    UpdateThemesList();
}

TZEL_ThemeManager::~TZEL_ThemeManager() = default;

// No separator is inserted, so Path_Themes has to end with one.
QString TZEL_ThemeManager::ThemeFileName(const QString& Name) { return Path_Themes + Name + QStringLiteral(".ini"); }

// The returned pointer belongs to the list and is valid until UpdateThemesList rebuilds it.
TZEL_ThemeManager_Theme* TZEL_ThemeManager::Find(const QString& Name) const {
    for (const auto& theme : FThemesList)
        if (theme->Name().compare(Name, Qt::CaseInsensitive) == 0) return theme.get();
    return nullptr;
}

// Takes ownership in either case: a theme with an empty or already listed name is destroyed and
// false returned. Theme must not be null.
bool TZEL_ThemeManager::Add(std::unique_ptr<TZEL_ThemeManager_Theme> Theme) {
    if (Theme->Name().isEmpty() || Find(Theme->Name())) return false;
    // Needs the list sorted by this same case-insensitive comparison, which holds as long as
    // entries come in through here. With "Blue" and "Red" listed, "green" goes between them.
    const auto place = std::upper_bound(FThemesList.begin(), FThemesList.end(), Theme->Name(),
                                        [](const QString& Name, const std::unique_ptr<TZEL_ThemeManager_Theme>& T) {
                                            return Name.compare(T->Name(), Qt::CaseInsensitive) < 0;
                                        });
    FThemesList.insert(place, std::move(Theme));
    return true;
}

bool TZEL_ThemeManager::UpdateThemesList() {
    // Frees all theme objects, so pointers from Find must not be kept across this call.
    FThemesList.clear();
    // Entered before the files, so a file with a built-in name is turned away by Add as a
    // duplicate and the built-in theme stays.
    for (const char* name : {cTheme_Carbon, cTheme_Glow, cTheme_Jet, cTheme_Amakrits, cTheme_CharcoalDarkSlate}) {
        auto theme = std::make_unique<TZEL_ThemeManager_Theme>(this);
        theme->FInternal = true;
        theme->SetName(QLatin1String(name));
        Add(std::move(theme));
    }
    TFindFile finder;
    finder.Directory = Path_Themes;
    finder.Filter = QStringLiteral("*.ini");
    finder.Recurse = true;
    finder.Execute();
    for (const QString& file : finder.Files()) {
        auto theme = std::make_unique<TZEL_ThemeManager_Theme>(this);
        theme->SetName(file);
        Add(std::move(theme));
    }
    CallIfSet(MainWindowServices().Update_ApplicationThemeSubMenu);
    return true;
}

bool TZEL_ThemeManager::ApplyThemesToStrings(QStringList& Strings) {
    // Rebuilds the list first, so files added or removed since the last scan are reflected.
    UpdateThemesList();
    Strings.clear();
    for (const auto& theme : FThemesList) Strings.append(theme->Name());
    return true;
}

// Index is a place in the sorted list and can shift when a theme is added or the list rebuilt;
// outside the range the name is empty.
QString TZEL_ThemeManager::GetTheme(int Index) const {
    if (Index < 0 || Index >= ThemesCount()) return QString();
    return FThemesList[size_t(Index)]->Name();
}

void TZEL_ThemeManager::SetActiveThemeName(const QString& Value) {
    // Names differing just in case count as equal, so neither the ini file nor the menu is touched
    // for them.
    if (Value.compare(FActiveThemeName, Qt::CaseInsensitive) == 0) return;
    FActiveThemeName = Value;
    GlobalIni_WriteString(kThemeSection, QStringLiteral("Application_Theme"), Value);
    CallIfSet(MainWindowServices().Update_ApplicationThemeSubMenu);
}

bool TZEL_ThemeManager::ActivateTheme(const QString& ThemeName) {
    if (ThemeName.isEmpty()) return false;
    try {
        // Cleared so that loading the already active theme again passes the equality check in
        // SetActiveThemeName and is stored and shown anew.
        FActiveThemeName.clear();
        TZEL_ThemeManager_Theme* theme = Find(ThemeName);
        return theme && theme->LoadTheme();
    } catch (...) {
        logTheme(QStringLiteral("TZEL_ThemeManager.ActivateTheme(") + ThemeName + QStringLiteral(") exception: ") +
                 ExceptionText(std::current_exception()));
        return false;
    }
}

bool TZEL_ThemeManager::SaveTheme(const QString& ThemeName) {
    if (ThemeName.isEmpty()) return false;
    // Worked out before the try block because the log entry in the handler needs it as well.
    const QString name = bareThemeName(ThemeName);
    try {
        if (name.isEmpty()) throw std::runtime_error("not a theme name");
        if (TZEL_ThemeManager_Theme* theme = Find(name)) {
            theme->SaveTheme();
        } else {
            auto created = std::make_unique<TZEL_ThemeManager_Theme>(this);
            // The extension is added for SetName to cut off again. Without it a name such as
            // "My.Theme" would lose its ".Theme".
            created->SetName(name + QStringLiteral(".ini"));
            // Saved before it is added, so a failed write leaves the list unchanged.
            created->SaveTheme();
            Add(std::move(created));
        }
        SetActiveThemeName(name);
        // Needed although SetActiveThemeName does the same: that one returns early when the name
        // is already active, and the list may have grown.
        CallIfSet(MainWindowServices().Update_ApplicationThemeSubMenu);
        return true;
    } catch (...) {
        logTheme(QStringLiteral("TZEL_ThemeManager.SaveTheme(") + (name.isEmpty() ? ThemeName : name) +
                 QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
}
