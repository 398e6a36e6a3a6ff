#pragma once
// The menus of the main window: the context menus of the timeline (one per
// track, header and command kind), the menu of the project tabs, the
// caption-bar menus and the tool-button drop-downs (filled from the main
// menu when they open), the theme, style and window submenus, the project
// history and the painter that draws every menu item of the program.
//
// A context-menu item runs the handler of the command group it belongs to
// (view, selection, modes, edit, split); the menu-open handlers only enable
// and check items.
//
// Main thread only.

#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "project/CustomCommand.h"
#include "services/MainWindowServices.h"
#include "services/VisualTrackServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPainter;
class QStyleOptionMenuItem;
class QWidget;
class TCustomSpurControl;
class TFormMehrspurEditor;
class TMehrSpurControl;

// Entries of a project history (oldest first): earlier entries of FileName
// (compared without case) go, the oldest go while 10 or more are left, then
// FileName is appended. An empty name changes nothing.
constexpr int cProjectHistoryMax = 10;
void AddToProjectHistoryList(QStringList& History, const QString& FileName);

// The caption of a menu item without its short-cut text and accelerator.
QString MenuItemCaption(const QAction* Item);

// Paints one menu item in the colours of the active style; false for a
// separator (left to the style).
bool MenuItemAdvancedDrawItem(QPainter* Painter, const QStyleOptionMenuItem& Option, const QWidget* Menu);

class TMainWindowMenus : public QObject {
public:
    explicit TMainWindowMenus(TFormMehrspurEditor* Window);
    ~TMainWindowMenus() override;

    // ---- context menus of the timeline ------------------------------------
    // They are built at their first use (a popup, an open handler, or this
    // call); until then the menu and item members below are null. Building
    // them again does nothing.
    void BuildContextMenus();
    bool ContextMenusBuilt() const { return PopupMenu_CustomSpur != nullptr; }
    QMenu* MenuOfKind(TPopupMenuKind Kind);
    // Opens the menu Kind at GlobalPos (runs its open handler first); true
    // when a menu was shown.
    bool Popup(TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command, const QPoint& GlobalPos);
    // The track and the command the open menu stands for (its popup
    // component); Popup sets and clears them.
    void SetPopupComponent(TCustomSpurControl* Track, TCustomCommand* Command);
    TCustomCommand* PopupCommand() const { return FPopupCommand; }

    // Menu-open handlers.
    void UpdateCommandPopupItems(QMenu* Menu);
    void PopupMenu_WaveReferenceCommandPopup();
    void PopupMenu_ZuzezuvoCommandPopup(QMenu* Menu);
    void PopupMenu_TrackPopup(QMenu* Menu);
    void PopupMenu_HeaderPanel_Popup(QMenu* Menu);
    // The load-object command menu: its header names the kind of the actual
    // command; the streaming-media items show for a load-object command and
    // apply with the locator inside it.
    void PopupMenu_Mirevo_LoadImageCommandPopup();

    // Item handlers of the command menus.
    void MenuItem_UnmarkCommand();
    // Play from / split at the locator of a load-object command; Mode -1..3.
    bool streamingMEDIA_PlayFromOrSplitAtLocator(int Mode);

    QMenu* PopupMenu_CustomSpur = nullptr;
    QMenu* PopupMenu_HeaderPanel_CustomSpur = nullptr;
    QMenu* PopupMenu_WaveSpur = nullptr;
    QMenu* PopupMenu_HeaderPanel_WaveSpur = nullptr;
    QMenu* PopupMenu_WaveReferenceCommand = nullptr;
    QMenu* PopupMenu_WaveVolumeCommand = nullptr;
    QMenu* PopupMenu_ControlSpur = nullptr;
    QMenu* PopupMenu_HeaderPanel_ControlSpur = nullptr;
    QMenu* PopupMenu_ControlCommand = nullptr;
    QMenu* PopupMenu_MirevoSpur = nullptr;
    QMenu* PopupMenu_HeaderPanel_MirevoSpur = nullptr;
    QMenu* PopupMenu_Mirevo_LoadImageCommand = nullptr;
    QAction* MenuItem_streamingMEDIA_Line = nullptr;
    QAction* MenuItem_streamingMEDIA_Titel = nullptr;
    QAction* MenuItem_streamingMEDIA_PlayFromLocator_CutFront = nullptr;
    QAction* MenuItem_streamingMEDIA_PlayFromLocator_CutEnd = nullptr;
    QAction* MenuItem_streamingMEDIA_PlayFromLocator_NoCut = nullptr;
    QAction* MenuItem_streamingMEDIA_SplitAtLocator_Cut = nullptr;
    QAction* MenuItem_streamingMEDIA_SplitAtLocator_Blend = nullptr;
    QAction* MI_LOC_RefreshAudioGraphicdata = nullptr;
    QAction* MI_LOC_RefreshVideoGraphicdata = nullptr;
    QMenu* PopupMenu_Mirevo_SetStatusCommand = nullptr;
    QMenu* PopupMenu_PageControl_Dateien = nullptr;

    // ---- main menu, caption bar and tool buttons ---------------------------
    QMenu* MI_Main_ApplicationTheme = nullptr;
    QMenu* MI_Main_ApplicationStyle = nullptr;
    QMenu* MI_Project_ProjectHistory = nullptr;
    QMenu* MI_PCD_ReOpenProject = nullptr;
    QMenu* PopupMenu_ProjectHistory = nullptr;
    QAction* Action_Project_ProjectHistory = nullptr;

    // The caption-bar menus and the tool-button drop-downs below are built at
    // their first use (this call; building again does nothing): the window
    // keeps the system's title bar, so nothing shows their buttons. Until
    // then these members are null.
    void BuildMenuButtonMenus();
    bool MenuButtonMenusBuilt() const { return Panel_CaptionMenuButtons != nullptr; }
    QMenu* PopupActionBar_MainMenu_Project = nullptr;
    QMenu* PopupActionBar_MainMenu_Playback = nullptr;
    QMenu* PopupActionBar_MainMenu_Edit = nullptr;
    QMenu* PopupActionBar_MainMenu_Modes = nullptr;
    QMenu* PopupActionBar_MainMenu_Tracks = nullptr;
    QMenu* PopupActionBar_MainMenu_Screen = nullptr;
    QMenu* PopupActionBar_MainMenu_Windows = nullptr;
    QMenu* PopupActionBar_MainMenu_Theme = nullptr;
    QMenu* PopupActionBar_MainMenu_Style = nullptr;
    QMenu* PopupActionBar_MainMenu_Help = nullptr;
    // The caption-bar buttons that open them (hidden while the window has
    // the system's title bar and its menu bar).
    QWidget* Panel_CaptionMenuButtons = nullptr;
    // Fills a caption-bar menu from its main-menu item (its open handler).
    void PopupActionBar_MainMenu_Popup(QMenu* Menu);

    QMenu* PopupMenu_Tracks_ZoomFunctions = nullptr;
    QMenu* PopupMenu_Tracks_ScrollFunctions = nullptr;
    QMenu* PopupMenu_Tracks_SelectFunctions = nullptr;
    QMenu* PopupMenu_Tracks_SizeFunctions = nullptr;
    QMenu* PopupMenu_Tracks_AreaFunctions = nullptr;
    QMenu* PopupMenu_Edit_InsertCommandsFunctions = nullptr;
    QMenu* PopupMenu_Edit_SelectCommandsFunctions = nullptr;
    QMenu* PopupMenu_Edit_GroupCommandsFunctions = nullptr;

    // ---- theme, style and window submenus ----------------------------------
    void Update_ApplicationThemeSubMenu();
    void UpdateThemeMenuChecks();
    void MI_ThemeClick(QAction* Item);
    // One item per application style (caption with " (default)" for
    // "Glow", hint the style name).
    void Build_ApplicationStyleSubMenu();
    void UpdateStyleMenuChecks();
    void MI_Main_ApplicationStyleClick(QAction* Item);
    // One submenu per form of the program's form list in the Windows menu.
    void Update_WindowSubMenus();
    void MI_WindowActivateClick(QAction* Item);
    void MI_WindowDockClick(QAction* Item);
    void MI_WindowUndockClick(QAction* Item);
    void MI_WindowHideClick(QAction* Item);
    // The form an item of the window submenus acts on (null: none).
    static QWidget* FormOfItem(const QAction* Item);

    // A cameras-menu item "Dev[<n>]...": makes scene device n (0..299) the
    // active one; other captions do nothing. True when a device was chosen.
    bool MI_SceneDeviceClick(QAction* Item);
    // The device number of such a caption, or -1.
    static int SceneDeviceOfCaption(const QString& Caption);

    // ---- project history ---------------------------------------------------
    // Adds FileName to the window's history and rebuilds the history menus
    // when the list differs from the one they show (a project opened again
    // that is already the newest entry leaves them as they are).
    void AddToProjectHistory(const QString& FileName);
    // Rebuilds the three history menus from the window's list.
    void Update_ProjectHistoryMenus();

private:
    QMenu* NewPopup(const char* Name, const QString& Title);
    QAction* AddItem(QMenu* Menu, const QString& Caption, std::function<void()> Handler, const char* Name = nullptr);
    // An item that triggers the window's action of that name when it
    // exists (it stays hidden while it does not).
    QAction* AddNamedActionItem(QMenu* Menu, const QString& Caption, const char* ActionName);
    void AddTrackItems(QMenu* Menu);
    void AddCommandItems(QMenu* Menu, const QString& EditCaption);
    void AddClipboardItems(QMenu* Menu);
    void AddHeaderItems(QMenu* Menu, const QString& OwnClassCaption);
    void AddViewSubMenu(QMenu* Menu);
    void CreateMainMenuItems();
    void CreateCaptionBarMenus();
    void CreateToolButtonMenus();
    void AttachOpenHandlers();
    TMehrSpurControl* Control() const;
    TCustomSpurControl* PopupTrack() const;

    TFormMehrspurEditor* FWindow;
    // The history list the menus were last built from.
    QStringList FHistoryInMenus;
    QPointer<TCustomSpurControl> FPopupTrack;
    TCustomCommand* FPopupCommand = nullptr;
};
