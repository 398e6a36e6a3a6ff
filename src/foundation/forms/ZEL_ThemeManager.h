#pragma once
// Colour themes: a named set of appearance settings (the application style,
// the theme colours of the timeline, the window shadows and the dialog and
// hint-window transparency). The manager lists the built-in themes and the
// theme files of the Themes folder, activates a theme by name, saves the
// current appearance as a theme file and remembers the active theme's name
// in "Global Settings"/"Application_Theme".
//
// A theme file is an INI file "<Themes folder><name>.ini" whose section
// "Global Settings" holds the same keys under which the global settings keep
// the current appearance.
//
// Main thread only.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TZEL_ThemeManager;

// The built-in themes; their names begin with "> ".
inline constexpr const char* cTheme_Carbon = "> ZEL Carbon (default)";
inline constexpr const char* cTheme_Glow = "> ZEL Glow";
inline constexpr const char* cTheme_Jet = "> ZEL Jet";
inline constexpr const char* cTheme_Amakrits = "> ZEL Amakrits";
inline constexpr const char* cTheme_CharcoalDarkSlate = "> ZEL Charcoal Dark Slate";

class TZEL_ThemeManager_Theme {
public:
    explicit TZEL_ThemeManager_Theme(TZEL_ThemeManager* ParentManager);

    // Applies the theme; true when it was applied (the manager then makes it
    // the active theme).
    bool LoadTheme();
    // Writes the current appearance into the theme's file (nothing for a
    // built-in theme). True unless writing failed.
    bool SaveTheme();
    // The last path element of Value without its extension.
    void SetName(const QString& Value);
    const QString& Name() const { return FName; }
    // Activates the application style of that name; true when it reports
    // success.
    bool SetApplicationStyleName(const QString& Value);

    // A built-in theme without a file.
    bool FInternal = false;

private:
    TZEL_ThemeManager* FParentManager;
    QString FName;
};

class TZEL_ThemeManager {
public:
    // Reads the active name from the global settings and lists the themes.
    TZEL_ThemeManager();
    ~TZEL_ThemeManager();
    TZEL_ThemeManager(const TZEL_ThemeManager&) = delete;
    TZEL_ThemeManager& operator=(const TZEL_ThemeManager&) = delete;

    // The built-in themes, then the theme files of the Themes folder and its
    // sub folders (a name listed already is left out); the main window
    // rebuilds its theme menu. True.
    bool UpdateThemesList();
    // UpdateThemesList, then the names in list order. True.
    bool ApplyThemesToStrings(QStringList& Strings);
    // True when the theme was found and applied.
    bool ActivateTheme(const QString& ThemeName);
    // Saves the current appearance as the theme ThemeName (its bare name:
    // folders and extension are dropped, so the file always lies in the
    // Themes folder) and makes it the active theme. False for a name that
    // cannot be a file name, or when writing failed.
    bool SaveTheme(const QString& ThemeName);
    void ActiveThemeNameReset() { SetActiveThemeName(QString()); }

    const QString& ActiveThemeName() const { return FActiveThemeName; }
    // Stores a changed name (compared without case) in the global settings;
    // the main window rebuilds its theme menu.
    void SetActiveThemeName(const QString& Value);
    int ThemesCount() const { return int(FThemesList.size()); }
    // The name at Index; empty out of range.
    QString GetTheme(int Index) const;

    // "<Themes folder><Name>.ini".
    static QString ThemeFileName(const QString& Name);

private:
    friend class TZEL_ThemeManager_Theme;
    TZEL_ThemeManager_Theme* Find(const QString& Name) const;
    // Inserts in sorted place; false (and nothing added) for a listed name.
    bool Add(std::unique_ptr<TZEL_ThemeManager_Theme> Theme);

    std::vector<std::unique_ptr<TZEL_ThemeManager_Theme>> FThemesList;
    QString FActiveThemeName;
};

// The program's theme manager; created while the global settings load and
// owned by src/app.
extern TZEL_ThemeManager* GlobalThemeManager;
