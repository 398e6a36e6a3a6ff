/*
 * Builds the menus of the main window, fills them and keeps their entries in step with the state
 * of the program. The constructor makes what the menu bar and tab strip need at once, while the
 * timeline's context menus and the caption-bar and tool-button popups are built on first request.
 * Popup asks MenuOfKind for a menu, stores the clicked track and command, and shows the menu;
 * handlers on aboutToShow then set titles, checks and enabled states from the active control and
 * its project. Theme, style, window and history menus are emptied and refilled from their lists.
 * Many updates find an item by its caption or by a property set on it, so captions, tool tips and
 * tags are part of the logic.
 */
#include "mainwindow/Form_MehrspurEditor_Menus.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_ZEL.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_Components.h"
#include "foundation/forms/ZEL_ThemeManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/WindowManager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "services/AudioServices.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/VisualOutputServices.h"
#include "services/VisualTrackServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>

#include <exception>

namespace {

// The form a Windows-menu entry stands for: also what the action states
// read to check the entries of the windows that show.
const char* const kMenuFormProperty = "Tag";
// Marks the entries that Update_WindowSubMenus adds to the Windows menu, so the next rebuild
// removes just those and leaves the fixed entries alone.
const char* const kWindowSubMenuProperty = "ZEL_WindowSubMenu";
// Holds, on a caption-bar popup, the main menu it is filled from each time it opens.
const char* const kMenuSourceProperty = "ZEL_MenuSource";

// Compares without shortcut text, mnemonic marks and case, so an item "Copy\tCtrl+C" matches the
// caption "copy".
bool sameCaption(const QAction* Item, const QString& Caption) {
    return MenuItemCaption(Item).compare(Caption, Qt::CaseInsensitive) == 0;
}

// Every item of Menu and its submenus.
void collectMenuItems(QMenu* Menu, QList<QAction*>& Items) {
    // Depth first: a submenu's own entry comes before the items inside it, so captions within
    // "Area" are found as well.
    for (QAction* item : Menu->actions()) {
        Items.append(item);
        if (item->menu()) collectMenuItems(item->menu(), Items);
    }
}

// Sets the check on each checkable item with this caption, in submenus too. A menu without such an
// item is left unchanged. setChecked does not emit triggered, so the click handlers do not run
// from here.
void setCheckedByCaption(QMenu* Menu, const QString& Caption, bool Checked) {
    QList<QAction*> items;
    collectMenuItems(Menu, items);
    for (QAction* item : items)
        if (item->isCheckable() && sameCaption(item, Caption)) item->setChecked(Checked);
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

void AddToProjectHistoryList(QStringList& History, const QString& FileName) {
    // An empty name, as of a project not yet saved to a file, never enters the list.
    if (FileName.isEmpty()) return;
    // The oldest file stands first and the newest last. Removing an equal name before adding moves
    // a reopened file to the end: A, B, C plus "b" gives A, C, b. Doing this before the trimming
    // below also means that reopening a listed file in a full list pushes out no other entry.
    History.removeIf([&](const QString& Entry) { return Entry.compare(FileName, Qt::CaseInsensitive) == 0; });
    while (History.size() >= cProjectHistoryMax) History.removeFirst();
    // The loop above has left room for one entry, so the list never grows past cProjectHistoryMax
    // here.
    History.append(FileName);
}

// Gives the caption as the user reads it, without shortcut and mnemonic marks: "Save &&
// E&xit\tCtrl+Q" becomes "Save & Exit". A null item gives an empty string, so callers may compare
// without a test of their own.
QString MenuItemCaption(const QAction* Item) {
    if (!Item) return {};
    QString caption = Item->text();
    const qsizetype tab = caption.indexOf(QLatin1Char('\t'));
    if (tab >= 0) caption.truncate(tab);
    // A doubled ampersand stands for a literal one. It is parked as a control character while the
    // single marks are removed, since the removal would otherwise take both of its characters.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// Paints one menu row from left to right: 18 pixels for the check mark, a square as high as the
// row for the icon, then the text. A return of false means nothing was painted, which is the case
// for separators and without a painter. In a plain row of 200 by 22 pixels at 0,0 the icon square
// covers 18 to 39 and the text 40 to 195.
bool MenuItemAdvancedDrawItem(QPainter* Painter, const QStyleOptionMenuItem& Option, const QWidget* /*Menu*/) {
    if (!Painter || Option.menuItemType == QStyleOptionMenuItem::Separator) return false;
    const bool enabled = Option.state & QStyle::State_Enabled;
    const bool hot = Option.state & QStyle::State_Selected;
    const QPalette& pal = Option.palette;
    Painter->save();
    // A disabled row keeps the plain background even under the mouse, which matches the text
    // colour chosen further down.
    Painter->fillRect(Option.rect, hot && enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Window));

    QRect r = Option.rect;
    // A submenu row gives up 16 pixels at the right for its arrow, other rows 4 as a margin. The
    // positions that follow are all taken from this narrowed rectangle.
    r.setWidth(r.width() - (Option.menuItemType == QStyleOptionMenuItem::SubMenu ? 16 : 4));
    const int checkWidth = 18;
    if (Option.checkType != QStyleOptionMenuItem::NotCheckable && Option.checked) {
        // The check mark in the text colour of the item's state.
        const QColor mark = enabled ? pal.color(hot ? QPalette::HighlightedText : QPalette::WindowText)
                                    : pal.color(QPalette::Disabled, QPalette::WindowText);
        // The tick is drawn around the centre of the check column. For a row 22 pixels high at 0,0
        // the centre is 9,11 and the line runs from 4,11 over 7,14 up to 13,7.
        const QPointF c(r.left() + checkWidth / 2.0, r.top() + r.height() / 2.0);
        QPen pen(mark, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        Painter->setPen(pen);
        Painter->setRenderHint(QPainter::Antialiasing, true);
        const QPointF tick[] = {c + QPointF(-5, 0), c + QPointF(-2, 3), c + QPointF(4, -4)};
        Painter->drawPolyline(tick, 3);
        Painter->setRenderHint(QPainter::Antialiasing, false);
    }
    const QRect imageArea(r.left() + checkWidth, r.top(), r.height(), r.height());
    if (!Option.icon.isNull()) {
        // Leaves two pixels free on each side, so a 22 pixel row asks for an 18 pixel icon. The
        // lower bound of 1 keeps the size valid in very flat rows.
        const int side = std::max(1, std::min(imageArea.width(), imageArea.height()) - 4);
        const QPixmap image = Option.icon.pixmap(QSize(side, side), enabled ? QIcon::Normal : QIcon::Disabled);
        // The pixmap may be smaller than asked for, and on a scaled display it has more device
        // pixels than logical ones. Centring therefore uses its logical size, not the requested
        // side.
        const QSize shown = image.deviceIndependentSize().toSize();
        Painter->drawPixmap(imageArea.left() + (imageArea.width() - shown.width()) / 2,
                            imageArea.top() + (imageArea.height() - shown.height()) / 2, image);
    }

    QColor textColor = pal.color(QPalette::WindowText);
    if (!enabled)
        textColor = pal.color(QPalette::Disabled, QPalette::WindowText);
    else if (hot)
        textColor = pal.color(QPalette::HighlightedText);
    Painter->setPen(textColor);
    Painter->setFont(Option.font);
    QString caption = Option.text;
    QString shortCut;
    // Text after the tab is the shortcut and goes to the right edge, so "Copy\tCtrl+C" is drawn as
    // two separate pieces.
    if (const qsizetype tab = caption.indexOf(QLatin1Char('\t')); tab >= 0) {
        shortCut = caption.mid(tab + 1);
        caption.truncate(tab);
    }
    // The width is held at zero or more, because a narrow row can end before the icon square does.
    const QRect textArea(imageArea.right() + 1, r.top(), std::max(0, r.right() - imageArea.right()), r.height());
    // TextShowMnemonic underlines the letter after an ampersand and draws a doubled one as a
    // single character. The shortcut below is drawn without that flag, so its characters appear as
    // they are.
    Painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    if (!shortCut.isEmpty())
        Painter->drawText(textArea.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          shortCut);
    if (Option.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The submenu arrow in the 16 pixels kept free at the right.
        const QPointF c(r.right() + 8.5, r.top() + r.height() / 2.0);
        // The arrow is a filled triangle 4 pixels wide and 8 high, pointing right, in the colour
        // of the row's text.
        const QPointF arrow[] = {c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)};
        Painter->setRenderHint(QPainter::Antialiasing, true);
        Painter->setPen(Qt::NoPen);
        Painter->setBrush(textColor);
        Painter->drawPolygon(arrow, 3);
    }
    // Takes back pen, brush, font and render hints together, so the next row starts with the
    // painter as the caller set it up.
    Painter->restore();
    return true;
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TMainWindowMenus::TMainWindowMenus(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    // The context menus of the timeline wait for their first use: none of
    // their items gives an action its only place in the window, so every
    // key works without them.
    CreateMainMenuItems();
    // The handlers and the history update need the menus that CreateMainMenuItems makes, above all
    // the three history menus and their action, so that call has to stay first.
    AttachOpenHandlers();
    Update_ProjectHistoryMenus();
}

// The menus are children of the window and go with it.
TMainWindowMenus::~TMainWindowMenus() = default;

// Makes a popup owned by the window. A title becomes its first item, without a handler, and the
// open handlers later rewrite that item through actions().first(). Menus that are emptied and
// refilled pass an empty title, as the title row would be removed with the rest.
QMenu* TMainWindowMenus::NewPopup(const char* Name, const QString& Title) {
    auto* menu = new TZELPopupMenu(FWindow);
    menu->setObjectName(QString::fromLatin1(Name));
    if (!Title.isEmpty()) AddItem(menu, Title, {}, nullptr);
    // The list of popups may not exist yet; the menu then works without being entered there.
    if (TExPopupList* list = GlobalPopupList()) list->Add(menu);
    SetMenuOwnerDraw(menu);
    return menu;
}

// The new item belongs to Menu and is returned so that callers can chain setCheckable or keep the
// pointer. A shortcut written after a tab in the caption is display text and registers no key.
QAction* TMainWindowMenus::AddItem(QMenu* Menu, const QString& Caption, std::function<void()> Handler,
                                   const char* Name) {
    QAction* item = Menu->addAction(Caption);
    if (Name) item->setObjectName(QString::fromLatin1(Name));
    // An empty handler leaves the item without a reaction, which is how titles are made. The extra
    // lambda drops the checked flag that triggered passes along.
    if (Handler) connect(item, &QAction::triggered, this, [Handler] { Handler(); });
    return item;
}

// Makes an item for an action that is known by its object name only. The name is looked up again
// at each click and each opening, so no pointer is kept to an action that may appear or vanish
// later.
QAction* TMainWindowMenus::AddNamedActionItem(QMenu* Menu, const QString& Caption, const char* ActionName) {
    const QString name = QString::fromLatin1(ActionName);
    QAction* item = AddItem(Menu, Caption, [this, name] {
        if (QAction* action = FWindow->findChild<QAction*>(name)) action->trigger();
    });
    // The action may come later: the item shows while it exists.
    connect(Menu, &QMenu::aboutToShow, item, [this, item, name] {
        QAction* action = FWindow->findChild<QAction*>(name);
        // The search runs through all children of the window, and the menus are among them. The
        // second test keeps the item from counting itself as the action it stands for.
        item->setVisible(action != nullptr && action != item);
    });
    // Sets the state for the time before the first opening; from then on the handler above
    // refreshes it.
    item->setVisible(FWindow->findChild<QAction*>(name) != nullptr);
    return item;
}

TMehrSpurControl* TMainWindowMenus::Control() const { return FWindow->ActiveMehrSpurControl(); }

// The track the context menu was opened for comes first. Once Popup has cleared it, or if it was
// never set, the control's own PopupSpur is used. The result is null when there is neither, and
// callers pass it on as it is.
TCustomSpurControl* TMainWindowMenus::PopupTrack() const {
    if (FPopupTrack) return FPopupTrack;
    TMehrSpurControl* control = Control();
    return control ? control->PopupSpur.data() : nullptr;
}

// Adds the items for copying and deleting. UpdateCommandPopupItems recognises them by caption, so
// a changed text here must be changed there too or the item loses its enabled state.
void TMainWindowMenus::AddClipboardItems(QMenu* Menu) {
    using namespace MainWindowEdit;
    QAction* saveMacro = FWindow->EditActions()->Action_Edit_SaveAsMacro;
    Menu->addSeparator();
    AddItem(Menu, QStringLiteral("Save as macro..."), [saveMacro] { saveMacro->trigger(); });
    // Control() is asked at click time, not while building, because the menus are built once and
    // the active project can change between two openings.
    AddItem(Menu, QStringLiteral("Cut\tCtrl+X"), [this] { Edit_Cut(Control()); });
    AddItem(Menu, QStringLiteral("Copy\tCtrl+C"), [this] { Edit_Copy(Control()); });
    AddItem(Menu, QStringLiteral("Paste\tCtrl+V"), [this] { Edit_Paste(Control()); });
    AddItem(Menu, QStringLiteral("Delete\tDel"), [this] { Edit_Delete(Control()); });
}

// Adds the mode and area items that the four track menus share. The checkable ones get their check
// from PopupMenu_TrackPopup, which finds them by caption.
void TMainWindowMenus::AddTrackItems(QMenu* Menu) {
    TMainWindowModes* modes = FWindow->Modes();
    TMainWindowView* view = FWindow->View();
    AddItem(Menu, QStringLiteral("Normal editing"), [modes] { modes->SetEditMode(SBM_Normal); })->setCheckable(true);
    AddItem(Menu, QStringLiteral("Rectangle select"), [modes] {
        modes->SetEditMode(SBM_SelectRect);
    })->setCheckable(true);
    QMenu* area = Menu->addMenu(QStringLiteral("Area"));
    AddItem(area, QStringLiteral("Create new..."), [modes] {
        modes->Action_Area_CreateWithTheMouse->trigger();
    })->setCheckable(true);
    // The items trigger the window's existing actions, so a click here takes the same path as the
    // main menu.
    const auto trigger = [](QAction* Action) { return [Action] { Action->trigger(); }; };
    AddItem(area, QStringLiteral("Mark all"), trigger(view->Action_Area_EntireProject));
    AddItem(area, QStringLiteral("Start to zero"), trigger(view->Action_Area_StartTo0));
    AddItem(area, QStringLiteral("End to project length"), trigger(view->Action_Area_EndToEndOfProject));
    AddItem(area, QStringLiteral("End to locator"), trigger(view->Action_Area_EndToLocator));
    AddItem(area, QStringLiteral("Start to locator"), trigger(view->Action_Area_StartToLocator));
    AddItem(area, QStringLiteral("Unmark"), trigger(view->Action_Area_Remove));
    Menu->addSeparator();
}

void TMainWindowMenus::AddCommandItems(QMenu* Menu, const QString& EditCaption) {
    using namespace MainWindowEdit;
    QAction* edit = FWindow->EditActions()->Action_Edit_EditActualCommand;
    // If the wanted caption is the text of the edit action, the action itself goes into the menu
    // and brings its enabled state with it. Any other caption gets an item of its own that calls
    // the edit function directly.
    if (EditCaption == edit->text())
        Menu->addAction(edit);
    else
        AddItem(Menu, EditCaption, [this] { EditActualCommand(Control()); });
    AddItem(Menu, QStringLiteral("Unselect"), [this] { MenuItem_UnmarkCommand(); });
    // The check means that the selection can be ungrouped; UpdateCommandPopupItems sets it at each
    // opening.
    AddItem(Menu, QStringLiteral("Group\tG"), [this] { Edit_GroupUnGroup(Control()); })->setCheckable(true);
    AddItem(Menu, QStringLiteral("Total UnGroup\tCtrl+G"), [this] { Edit_TotalUngroup(Control()); });
    Menu->addSeparator();
}

// Adds the height and selection items of a track header. The same menu serves all tracks of one
// kind, so each handler asks PopupTrack() when it is clicked instead of keeping a track.
void TMainWindowMenus::AddHeaderItems(QMenu* Menu, const QString& OwnClassCaption) {
    TMainWindowSelection* selection = FWindow->Selection();
    const auto height = [this, selection](TPredefinedTrackHeight Kind) {
        return [this, selection, Kind] { selection->TrackToPredefinedHeight(PopupTrack(), Kind); };
    };
    AddItem(Menu, QStringLiteral("minimum size"), height(pth_Minimum));
    AddItem(Menu, QStringLiteral("zuzezuvo size"), height(pth_Zuzezuvo));
    AddItem(Menu, QStringLiteral("big size"), height(pth_Big));
    AddItem(Menu, QStringLiteral("fit to window"),
            [this, selection] { selection->TracksToFitPanelsWindow(PopupTrack()); });
    Menu->addSeparator();
    AddItem(Menu, QStringLiteral("(un)select track"), [this, selection] { selection->SelectTrack(PopupTrack()); });
    AddItem(Menu, QStringLiteral("(un)select all tracks"),
            [this, selection] { selection->SelectAllTracks(PopupTrack()); });
    // Headers of kinds without a "select all of this kind" entry pass an empty caption and get no
    // such item.
    if (!OwnClassCaption.isEmpty())
        AddItem(Menu, OwnClassCaption, [this, selection] { selection->SelectAllTracksOfSelfClass(PopupTrack()); });
    Menu->addSeparator();
    Menu->addAction(FWindow->EditActions()->Action_Tracks_ConfigureFromHeader);
}

// Zooms and scrolls to the limits of a command; the view finds the command itself, so no state of
// this class is needed.
void TMainWindowMenus::AddViewSubMenu(QMenu* Menu) {
    TMainWindowView* view = FWindow->View();
    QMenu* sub = Menu->addMenu(QStringLiteral("View"));
    AddItem(sub, QStringLiteral("Fit to window"), [view] { view->ZoomCommandToWindow(); });
    AddItem(sub, QStringLiteral("Zoom to start"), [view] { view->ZoomCommandToFirstSecond(); });
    AddItem(sub, QStringLiteral("Zoom to end"), [view] { view->ZoomCommandToLastSecond(); });
    AddItem(sub, QStringLiteral("Scroll to start"), [view] { view->ScrollToCommandStart(); });
    AddItem(sub, QStringLiteral("Scroll to end"), [view] { view->ScrollToCommandEnd(); });
}

// Builds all context menus in one go and connects their open handlers at the end. The test at the
// top makes repeated calls harmless: a second run would create the menus and connect the handlers
// twice.
void TMainWindowMenus::BuildContextMenus() {
    if (ContextMenusBuilt()) return;
    TMainWindowModes* modes = FWindow->Modes();
    const auto trigger = [](QAction* Action) { return [Action] { Action->trigger(); }; };

    PopupMenu_CustomSpur = NewPopup("PopupMenu_CustomSpur", QStringLiteral("- Locator-track -"));
    AddTrackItems(PopupMenu_CustomSpur);
    AddClipboardItems(PopupMenu_CustomSpur);

    PopupMenu_WaveSpur = NewPopup("PopupMenu_WaveSpur", QStringLiteral("- Wave-track -"));
    AddTrackItems(PopupMenu_WaveSpur);
    AddItem(PopupMenu_WaveSpur, QStringLiteral("Insert Sample..."), trigger(modes->Action_EditMode_Wave_InsertSample));
    AddItem(PopupMenu_WaveSpur, QStringLiteral("Insert Volume-points"),
            trigger(modes->Action_EditMode_Wave_InsertVolumePoints))
        ->setCheckable(true);
    // This item shows only while the export action exists in the window.
    AddNamedActionItem(PopupMenu_WaveSpur, QStringLiteral("Export wave-tracks as wave-file..."),
                       "Action_Project_Export_WavetracksAsWaveFile");
    AddClipboardItems(PopupMenu_WaveSpur);

    PopupMenu_ControlSpur = NewPopup("PopupMenu_ControlSpur", QStringLiteral("- Control-track -"));
    AddTrackItems(PopupMenu_ControlSpur);
    // Adds the action itself, so text, check and enabled state are those of the mode action.
    PopupMenu_ControlSpur->addAction(modes->Action_EditMode_InsertControlCommands);
    AddClipboardItems(PopupMenu_ControlSpur);

    PopupMenu_MirevoSpur = NewPopup("PopupMenu_MirevoSpur", QStringLiteral("- mirevo-track -"));
    AddTrackItems(PopupMenu_MirevoSpur);
    AddItem(PopupMenu_MirevoSpur, QStringLiteral("Insert a single command"),
            trigger(modes->Action_EditMode_mirevo_InsertSingleCommand));
    AddItem(PopupMenu_MirevoSpur, QStringLiteral("Insert all commands (complete status)"),
            trigger(modes->Action_EditMode_mirevo_InsertCompleteStatusOfCommands));
    AddClipboardItems(PopupMenu_MirevoSpur);

    PopupMenu_HeaderPanel_CustomSpur =
        NewPopup("PopupMenu_HeaderPanel_CustomSpur", QStringLiteral("- Locator-track-header -"));
    AddHeaderItems(PopupMenu_HeaderPanel_CustomSpur, {});
    PopupMenu_HeaderPanel_WaveSpur =
        NewPopup("PopupMenu_HeaderPanel_WaveSpur", QStringLiteral("- Wave-track-header -"));
    AddHeaderItems(PopupMenu_HeaderPanel_WaveSpur, QStringLiteral("(un)select all wave-tracks"));
    PopupMenu_HeaderPanel_ControlSpur =
        NewPopup("PopupMenu_HeaderPanel_ControlSpur", QStringLiteral("- Control-track header -"));
    AddHeaderItems(PopupMenu_HeaderPanel_ControlSpur, {});
    PopupMenu_HeaderPanel_MirevoSpur =
        NewPopup("PopupMenu_HeaderPanel_MirevoSpur", QStringLiteral("- mirevo-track-header -"));
    AddHeaderItems(PopupMenu_HeaderPanel_MirevoSpur, QStringLiteral("(un)select all mirevo-tracks"));
    // The camera of the track's scene device.
    TMainWindowScreen* screen = FWindow->Screen();
    PopupMenu_HeaderPanel_MirevoSpur->addSeparator();
    // A camera item that was not created is null and is skipped.
    for (QAction* camera : {screen->MI_HeaderPanel_Camera_ControlledByUser,
                            screen->MI_HeaderPanel_Camera_SynchronizedToProject, screen->MI_HeaderPanel_Camera_Free,
                            screen->MI_HeaderPanel_Camera_InitialPosition, screen->MI_HeaderPanel_Camera_Actual})
        if (camera) PopupMenu_HeaderPanel_MirevoSpur->addAction(camera);

    PopupMenu_WaveReferenceCommand = NewPopup("PopupMenu_WaveReferenceCommand", QStringLiteral("- Wave-reference- "));
    // Its title item runs the open handler again.
    connect(PopupMenu_WaveReferenceCommand->actions().first(), &QAction::triggered, this,
            [this] { PopupMenu_WaveReferenceCommandPopup(); });
    TMainWindowEditActions* edit = FWindow->EditActions();
    AddCommandItems(PopupMenu_WaveReferenceCommand, QStringLiteral("Edit..."));
    // These are the shared edit actions, not copies. A state set on them through this menu is the
    // state they have wherever else they appear.
    PopupMenu_WaveReferenceCommand->addAction(edit->Action_WRCommand_Splitatlocator);
    PopupMenu_WaveReferenceCommand->addAction(edit->Action_WRCommand_AutoFadeDown);
    AddViewSubMenu(PopupMenu_WaveReferenceCommand);
    PopupMenu_WaveReferenceCommand->addAction(edit->Action_Edit_Refresh_Grphicdata_Audio);
    AddClipboardItems(PopupMenu_WaveReferenceCommand);

    PopupMenu_WaveVolumeCommand = NewPopup("PopupMenu_WaveVolumeCommand", QStringLiteral("- Volume-point -"));
    AddCommandItems(PopupMenu_WaveVolumeCommand, QStringLiteral("Edit.."));
    AddClipboardItems(PopupMenu_WaveVolumeCommand);

    PopupMenu_ControlCommand = NewPopup("PopupMenu_ControlCommand", QStringLiteral("- Control command - "));
    AddCommandItems(PopupMenu_ControlCommand, QStringLiteral("Edit..."));
    AddClipboardItems(PopupMenu_ControlCommand);

    PopupMenu_Mirevo_SetStatusCommand =
        NewPopup("PopupMenu_Mirevo_SetStatusCommand", QStringLiteral("- Set-status command - "));
    AddCommandItems(PopupMenu_Mirevo_SetStatusCommand, QStringLiteral("Edit..."));
    AddClipboardItems(PopupMenu_Mirevo_SetStatusCommand);

    PopupMenu_Mirevo_LoadImageCommand =
        NewPopup("PopupMenu_Mirevo_LoadImageCommand", QStringLiteral("- Load-object command - "));
    QMenu* load = PopupMenu_Mirevo_LoadImageCommand;
    AddCommandItems(load, QStringLiteral("Edit..."));
    // The streaming items are kept in fields because their open handler shows or hides them one by
    // one, depending on the command.
    MenuItem_streamingMEDIA_Line = load->addSeparator();
    MenuItem_streamingMEDIA_Line->setObjectName(QStringLiteral("MenuItem_streamingMEDIA_Line"));
    MenuItem_streamingMEDIA_Titel =
        AddItem(load, QStringLiteral("- streamingMEDIA:"), {}, "MenuItem_streamingMEDIA_Titel");
    // Serves as a heading inside the menu, so it cannot be clicked.
    MenuItem_streamingMEDIA_Titel->setEnabled(false);
    // The number goes unchanged to MediaPlayFromOrSplitAtLocator: 0 plays with a cut at the front,
    // 1 with a cut at the end, -1 without a cut, 2 splits with a cut and 3 splits with a blend.
    const auto media = [this](int Mode) { return [this, Mode] { streamingMEDIA_PlayFromOrSplitAtLocator(Mode); }; };
    MenuItem_streamingMEDIA_PlayFromLocator_CutFront =
        AddItem(load, QStringLiteral("Play from locator - cut@front"), media(0),
                "MenuItem_streamingMEDIA_PlayFromLocator_CutFront");
    MenuItem_streamingMEDIA_PlayFromLocator_CutEnd =
        AddItem(load, QStringLiteral("Play from locator - cut@end"), media(1),
                "MenuItem_streamingMEDIA_PlayFromLocator_CutEnd");
    MenuItem_streamingMEDIA_PlayFromLocator_NoCut = AddItem(load, QStringLiteral("Play from locator - no cut"),
                                                            media(-1), "MenuItem_streamingMEDIA_PlayFromLocator_NoCut");
    MenuItem_streamingMEDIA_SplitAtLocator_Cut =
        AddItem(load, QStringLiteral("Split at locator - cut"), media(2), "MenuItem_streamingMEDIA_SplitAtLocator_Cut");
    MenuItem_streamingMEDIA_SplitAtLocator_Blend =
        AddItem(load, QStringLiteral("Split at locator - blend using fade-out time"), media(3),
                "MenuItem_streamingMEDIA_SplitAtLocator_Blend");
    load->addSeparator();
    load->addAction(edit->Action_LoadObject_Reload);
    load->addAction(edit->Action_LoadObject_RebuildImages);
    // Items of their own: their state follows the command's streams, the
    // shared edit actions stay as the main menu has them.
    MI_LOC_RefreshAudioGraphicdata = AddItem(
        load, edit->Action_Edit_Refresh_Grphicdata_Audio->text(),
        [edit] { edit->Action_Edit_Refresh_Grphicdata_Audio->trigger(); }, "MI_LOC_RefreshAudioGraphicdata");
    MI_LOC_RefreshVideoGraphicdata = AddItem(
        load, edit->Action_Edit_Refresh_Grphicdata_Video->text(),
        [edit] { edit->Action_Edit_Refresh_Grphicdata_Video->trigger(); }, "MI_LOC_RefreshVideoGraphicdata");
    AddClipboardItems(load);

    // Runs a handler just before its menu shows, so the items are up to date when they become
    // visible.
    const auto on = [this](QMenu* Menu, std::function<void()> Handler) {
        connect(Menu, &QMenu::aboutToShow, this, [Handler] { Handler(); });
    };
    on(PopupMenu_WaveReferenceCommand, [this] { PopupMenu_WaveReferenceCommandPopup(); });
    for (QMenu* menu : {PopupMenu_ControlCommand, PopupMenu_Mirevo_SetStatusCommand, PopupMenu_WaveVolumeCommand})
        on(menu, [this, menu] { PopupMenu_ZuzezuvoCommandPopup(menu); });
    on(PopupMenu_Mirevo_LoadImageCommand, [this] { PopupMenu_Mirevo_LoadImageCommandPopup(); });
    // The menu is captured by value, so each connection updates the menu it was made for.
    for (QMenu* menu : {PopupMenu_CustomSpur, PopupMenu_WaveSpur, PopupMenu_ControlSpur, PopupMenu_MirevoSpur})
        on(menu, [this, menu] { PopupMenu_TrackPopup(menu); });
    for (QMenu* menu : {PopupMenu_HeaderPanel_CustomSpur, PopupMenu_HeaderPanel_WaveSpur,
                        PopupMenu_HeaderPanel_ControlSpur, PopupMenu_HeaderPanel_MirevoSpur})
        on(menu, [this, menu] { PopupMenu_HeaderPanel_Popup(menu); });
    // The visual header then names its track and sets its camera items.
    on(PopupMenu_HeaderPanel_MirevoSpur, [this] {
        // This is the second handler on the same signal. Qt runs them in the order of connection,
        // so the general header update is done before this one.
        TCustomSpurControl* track = PopupTrack();
        if (!track || !Control()) return;
        const QString title = FWindow->Screen()->PrepareHeaderPanelCameraItems(track->Address());
        // An empty title means there is nothing to show for this track, and the first item keeps
        // the text it has.
        if (!title.isEmpty()) PopupMenu_HeaderPanel_MirevoSpur->actions().first()->setText(title);
    });
}

void TMainWindowMenus::CreateMainMenuItems() {
    // The project history: a submenu of the project menu, a copy in the tab
    // strip's menu and a popup of its own.
    MI_Project_ProjectHistory = new QMenu(QStringLiteral("Re-open"), FWindow->MI_Main_Project);
    MI_Project_ProjectHistory->setObjectName(QStringLiteral("MI_Project_ProjectHistory"));
    Action_Project_ProjectHistory = MI_Project_ProjectHistory->menuAction();
    Action_Project_ProjectHistory->setObjectName(QStringLiteral("Action_Project_ProjectHistory"));
    MarkAsNoOpAction(Action_Project_ProjectHistory);
    // The history goes in front of the second entry, so it becomes the second one itself. With
    // fewer than two entries value(1) is null, and inserting before null appends the menu.
    const QList<QAction*> projectItems = FWindow->MI_Main_Project->actions();
    FWindow->MI_Main_Project->insertMenu(projectItems.value(1), MI_Project_ProjectHistory);
    // Has no title item, because Update_ProjectHistoryMenus removes all items of this menu at each
    // refill.
    PopupMenu_ProjectHistory = NewPopup("PopupMenu_ProjectHistory", {});

    QMenuBar* bar = FWindow->MainMenu;
    QMenu* help = FWindow->findChild<QMenu*>(QStringLiteral("MI_Main_Help"));
    // Theme and Style are both inserted before Help, which gives the order Theme, Style, Help.
    // Without a Help menu both go to the end of the bar.
    QAction* before = help ? help->menuAction() : nullptr;
    MI_Main_ApplicationTheme = new QMenu(QStringLiteral("Theme"), bar);
    MI_Main_ApplicationTheme->setObjectName(QStringLiteral("MI_Main_ApplicationTheme"));
    bar->insertMenu(before, MI_Main_ApplicationTheme);
    MI_Main_ApplicationStyle = new QMenu(QStringLiteral("Style"), bar);
    MI_Main_ApplicationStyle->setObjectName(QStringLiteral("MI_Main_ApplicationStyle"));
    bar->insertMenu(before, MI_Main_ApplicationStyle);
    // Hides only the entry in the bar. The menu itself stays usable, for instance as the source of
    // the caption-bar popup.
    MI_Main_ApplicationStyle->menuAction()->setVisible(false);

    // The tab strip and the empty start sheet.
    PopupMenu_PageControl_Dateien = NewPopup("PopupMenu_PageControl_Dateien", {});
    PopupMenu_PageControl_Dateien->addAction(FWindow->Action_Project_Open);
    // Stays empty here; Update_ProjectHistoryMenus fills it together with the two other history
    // menus.
    MI_PCD_ReOpenProject = PopupMenu_PageControl_Dateien->addMenu(QStringLiteral("Re-open"));
    MI_PCD_ReOpenProject->setObjectName(QStringLiteral("MI_PCD_ReOpenProject"));
    PopupMenu_PageControl_Dateien->addAction(FWindow->Action_Project_Close);
    PopupMenu_PageControl_Dateien->addSeparator();
    // The settings action is taken only if it exists at this moment, whereas the named items below
    // look for theirs again at each opening.
    if (QAction* settings = FWindow->findChild<QAction*>(QStringLiteral("Action_Project_ProjectSettings")))
        PopupMenu_PageControl_Dateien->addAction(settings);
    AddNamedActionItem(PopupMenu_PageControl_Dateien, QStringLiteral("Global settings..."),
                       "Action_Project_GlobalSettings");
    AddNamedActionItem(PopupMenu_PageControl_Dateien, QStringLiteral("Show project in explorer"),
                       "Action_Project_ShowProjectInExplorer");
    PopupMenu_PageControl_Dateien->addSeparator();
    AddNamedActionItem(PopupMenu_PageControl_Dateien, QStringLiteral("Exit"), "Action_Project_Exit");
    FWindow->SetPopupMenu(PopupMenu_PageControl_Dateien, false);

    // Comes after Theme and Style were inserted, so that the loop reaches them as well.
    for (QAction* item : bar->actions())
        if (item->menu()) SetMenuOwnerDraw(item->menu());
}

// Builds the popups for the caption bar and the tool buttons once. It needs the Theme and Style
// menus from the constructor, since the caption-bar table takes them as sources.
void TMainWindowMenus::BuildMenuButtonMenus() {
    if (MenuButtonMenusBuilt()) return;
    CreateCaptionBarMenus();
    CreateToolButtonMenus();
}

// Each row of the table gives the field to fill, the object name, the button text, the main menu
// to copy from and whether the button shows. The popups start empty and get their items when they
// open.
void TMainWindowMenus::CreateCaptionBarMenus() {
    struct TCaptionMenu {
        QMenu** Target;
        const char* Name;
        const char* Caption;
        QMenu* Source;
        bool Visible;
    };
    const TCaptionMenu menus[] = {
        {&PopupActionBar_MainMenu_Project, "PopupActionBar_MainMenu_Project", "Project", FWindow->MI_Main_Project,
         true},
        {&PopupActionBar_MainMenu_Playback, "PopupActionBar_MainMenu_Playback", "Playback", FWindow->MI_Main_Playback,
         true},
        {&PopupActionBar_MainMenu_Edit, "PopupActionBar_MainMenu_Edit", "Edit", FWindow->MI_Main_Edit, true},
        {&PopupActionBar_MainMenu_Modes, "PopupActionBar_MainMenu_Modes", "Modes", FWindow->MI_Main_Modes, true},
        {&PopupActionBar_MainMenu_Tracks, "PopupActionBar_MainMenu_Tracks", "Tracks", FWindow->MI_Main_Tracks, true},
        {&PopupActionBar_MainMenu_Screen, "PopupActionBar_MainMenu_Screen", "Screen", FWindow->MI_Main_Screen, true},
        {&PopupActionBar_MainMenu_Windows, "PopupActionBar_MainMenu_Windows", "Windows", FWindow->MI_Main_Windows,
         true},
        {&PopupActionBar_MainMenu_Theme, "PopupActionBar_MainMenu_Theme", "Theme", MI_Main_ApplicationTheme, true},
        {&PopupActionBar_MainMenu_Style, "PopupActionBar_MainMenu_Style", "Style", MI_Main_ApplicationStyle, false},
        {&PopupActionBar_MainMenu_Help, "PopupActionBar_MainMenu_Help", "Help",
         FWindow->findChild<QMenu*>(QStringLiteral("MI_Main_Help")), true},
    };
    Panel_CaptionMenuButtons = new QWidget(FWindow);
    Panel_CaptionMenuButtons->setObjectName(QStringLiteral("Panel_CaptionMenuButtons"));
    auto* row = new QHBoxLayout(Panel_CaptionMenuButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const TCaptionMenu& m : menus) {
        QMenu* menu = NewPopup(m.Name, {});
        // The source travels with the popup as a property, so one handler can serve all of them.
        // It is null if the window has no Help menu, and the handler then leaves that popup as it
        // is.
        menu->setProperty(kMenuSourceProperty, QVariant::fromValue<QObject*>(m.Source));
        *m.Target = menu;
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { PopupActionBar_MainMenu_Popup(menu); });
        auto* button = new QToolButton(Panel_CaptionMenuButtons);
        button->setText(QString::fromLatin1(m.Caption));
        button->setAutoRaise(true);
        // A click opens the menu at once, since the button has no action of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setMenu(menu);
        button->setVisible(m.Visible);
        row->addWidget(button);
    }
    // The window keeps the system's title bar and shows the main menu bar,
    // so the caption-bar buttons stay hidden; their menus work all the same.
    Panel_CaptionMenuButtons->hide();
}

// The source menus are found by object name when the popup opens, not here, so they need not exist
// yet when the buttons get their menus. If no menu has that name, the popup gets no items.
void TMainWindowMenus::CreateToolButtonMenus() {
    struct TDropDown {
        QMenu** Target;
        const char* Name;
        const char* Source;
    };
    const TDropDown menus[] = {
        {&PopupMenu_Tracks_ZoomFunctions, "PopupMenu_Tracks_ZoomFunctions", "MI_Tracks_Zoom"},
        {&PopupMenu_Tracks_ScrollFunctions, "PopupMenu_Tracks_ScrollFunctions", "MI_Tracks_Scroll"},
        {&PopupMenu_Tracks_SelectFunctions, "PopupMenu_Tracks_SelectFunctions", "MI_Tracks_Select"},
        {&PopupMenu_Tracks_SizeFunctions, "PopupMenu_Tracks_SizeFunctions", "MI_Tracks_Size"},
        {&PopupMenu_Tracks_AreaFunctions, "PopupMenu_Tracks_AreaFunctions", "MI_Tracks_Area"},
        {&PopupMenu_Edit_InsertCommandsFunctions, "PopupMenu_Edit_InsertCommandsFunctions", "MI_Edit_Commands_Insert"},
        {&PopupMenu_Edit_SelectCommandsFunctions, "PopupMenu_Edit_SelectCommandsFunctions", "MI_Edit_Commands_Select"},
        {&PopupMenu_Edit_GroupCommandsFunctions, "PopupMenu_Edit_GroupCommandsFunctions", "MI_Edit_Commands_Group"},
    };
    for (const TDropDown& d : menus) {
        QMenu* menu = NewPopup(d.Name, {});
        *d.Target = menu;
        const QString source = QString::fromLatin1(d.Source);
        // Filled once, the source's submenus laid out flat.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, source] {
            if (QMenu* from = FWindow->findChild<QMenu*>(source)) {
                CopyMenuItems(menu, from->menuAction(), true, true, false);
                SetMenuOwnerDraw(menu);
            }
        });
    }
}

void TMainWindowMenus::AttachOpenHandlers() {
    // The window submenus follow the forms that exist now.
    connect(FWindow->MI_Main_Windows, &QMenu::aboutToShow, this, [this] { Update_WindowSubMenus(); });
}

// ---------------------------------------------------------------------------
// Context menus
// ---------------------------------------------------------------------------

QMenu* TMainWindowMenus::MenuOfKind(TPopupMenuKind Kind) {
    // The first request for a real kind builds all context menus. pmkNone asks for nothing, so it
    // does not set off the build.
    if (Kind != pmkNone) BuildContextMenus();
    switch (Kind) {
        case pmkCustomSpur:
            return PopupMenu_CustomSpur;
        case pmkHeaderPanel_CustomSpur:
            return PopupMenu_HeaderPanel_CustomSpur;
        case pmkWaveSpur:
            return PopupMenu_WaveSpur;
        case pmkHeaderPanel_WaveSpur:
            return PopupMenu_HeaderPanel_WaveSpur;
        case pmkWaveReferenceCommand:
            return PopupMenu_WaveReferenceCommand;
        case pmkWaveVolumeCommand:
            return PopupMenu_WaveVolumeCommand;
        case pmkControlSpur:
            return PopupMenu_ControlSpur;
        case pmkHeaderPanel_ControlSpur:
            return PopupMenu_HeaderPanel_ControlSpur;
        case pmkControlCommand:
            return PopupMenu_ControlCommand;
        case pmkMirevoSpur:
            return PopupMenu_MirevoSpur;
        case pmkHeaderPanel_MirevoSpur:
            return PopupMenu_HeaderPanel_MirevoSpur;
        case pmkMirevo_LoadImageCommand:
            return PopupMenu_Mirevo_LoadImageCommand;
        case pmkMirevo_SetStatusCommand:
            return PopupMenu_Mirevo_SetStatusCommand;
        case pmkNone:
            break;
    }
    return nullptr;
}

// Holds the clicked track and command for the handlers while a popup is open; two null pointers
// clear them.
void TMainWindowMenus::SetPopupComponent(TCustomSpurControl* Track, TCustomCommand* Command) {
    FPopupTrack = Track;
    FPopupCommand = Command;
}

// Shows the context menu of one kind at a screen position. It returns false, with nothing shown,
// if the kind has no menu or no control is active.
bool TMainWindowMenus::Popup(TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command,
                             const QPoint& GlobalPos) {
    // The cast holds because all menus that MenuOfKind returns are made by NewPopup as
    // TZELPopupMenu.
    auto* menu = static_cast<TZELPopupMenu*>(MenuOfKind(Kind));
    if (!menu || !Control()) return false;
    // Must come before the menu opens, because the open handlers already read the track and the
    // command.
    SetPopupComponent(Track, Command);
    // Clears both pointers however the method is left, so no later call works with a track or
    // command that may be gone by then.
    const auto done = qScopeGuard([this] { SetPopupComponent(nullptr, nullptr); });
    menu->Popup(GlobalPos.x(), GlobalPos.y());
    return true;
}

// Sets the title and the common items of a context menu from the project's command list. Only the
// top level of the menu is visited. Without an active project or its manager the items keep the
// state of the last opening.
void TMainWindowMenus::UpdateCommandPopupItems(QMenu* Menu) {
    TMehrSpurControl* control = Control();
    TMehrSpurProjekt* project = control ? control->MehrSpurProjektPtr() : nullptr;
    TCommandListmanager* manager = project ? project->CommandListManager() : nullptr;
    if (!Menu || !manager) return;
    const QList<QAction*> items = Menu->actions();
    // Puts the description of the clicked command into the title item. Track menus opened without
    // a command keep their fixed title.
    if (FPopupCommand && !items.isEmpty())
        items.first()->setText(QStringLiteral("- ") + FPopupCommand->CommandDescription(false) + QStringLiteral(" -"));
    TCustomCommand* actual = manager->ActualCommand();
    // Both answers hold for all items, so they are asked once before the loop. Without the file
    // manager they are false, and the clipboard items are switched off.
    const bool canCopy = GlobalMehrspurProjektDateiManager && GlobalMehrspurProjektDateiManager->CanCopy(project);
    const bool canPaste = GlobalMehrspurProjektDateiManager && GlobalMehrspurProjektDateiManager->CanPaste(project);
    for (QAction* item : items) {
        // Shortcuts are cut off and case is ignored here, so the texts compared below have to be
        // in lower case: "Paste\tCtrl+V" is found as "paste".
        const QString caption = MenuItemCaption(item).toLower();
        if (caption == QLatin1String("edit...")) {
            // Editing needs an actual command that is also selected; being the actual one is not
            // enough.
            item->setEnabled(actual && actual->Selected());
        } else if (caption == QLatin1String("group")) {
            // Ungrouping has priority: if it is possible, the item is checked and enabled whether
            // or not grouping is possible too. The item is greyed out only if neither can be done.
            const bool ungroup = manager->CanUnGroup();
            item->setEnabled(ungroup || manager->CanGroup());
            item->setChecked(ungroup);
        } else if (caption == QLatin1String("save as macro...") || caption == QLatin1String("copy") ||
                   caption == QLatin1String("cut") || caption == QLatin1String("delete")) {
            item->setEnabled(canCopy);
        } else if (caption == QLatin1String("paste")) {
            item->setEnabled(canPaste);
        }
    }
}

// Prepares the menu of a wave reference, both when it opens and when its title item is clicked.
// Items with a condition of their own are set first, then the common ones.
void TMainWindowMenus::PopupMenu_WaveReferenceCommandPopup() {
    TMehrSpurControl* control = Control();
    TCommandListmanager* manager =
        control && control->MehrSpurProjektPtr() ? control->MehrSpurProjektPtr()->CommandListManager() : nullptr;
    if (!manager) return;
    // Makes sure the menu exists when this method is called without the menu having been opened
    // before.
    BuildContextMenus();
    TCustomCommand* actual = manager->ActualCommand();
    for (QAction* item : PopupMenu_WaveReferenceCommand->actions()) {
        if (sameCaption(item, QStringLiteral("Split at locator")))
            item->setEnabled(CanSplitActual_Command(control));
        else if (sameCaption(item, QStringLiteral("Auto volume reduction")))
            item->setEnabled(actual && actual == manager->SelectedCommand());
        else if (sameCaption(item, QStringLiteral("Refresh audio graphicdata")))
            // On wherever the audio engine can rebuild the cache.
            item->setEnabled(bool(AudioServices().RefreshAudioGraphicData));
    }
    UpdateCommandPopupItems(PopupMenu_WaveReferenceCommand);
}

void TMainWindowMenus::PopupMenu_ZuzezuvoCommandPopup(QMenu* Menu) { UpdateCommandPopupItems(Menu); }

// Prepares the menu of a load command. The same menu serves commands that load an object and those
// that load a modifier image; the streaming items are shown only for the first kind.
void TMainWindowMenus::PopupMenu_Mirevo_LoadImageCommandPopup() {
    BuildContextMenus();
    QMenu* menu = PopupMenu_Mirevo_LoadImageCommand;
    TMehrSpurControl* control = Control();
    TCommandListmanager* manager =
        control && control->MehrSpurProjektPtr() ? control->MehrSpurProjektPtr()->CommandListManager() : nullptr;
    TCustomCommand* actual = manager ? manager->ActualCommand() : nullptr;
    // Without an actual command the result is empty. loadObject below is then false, and all
    // streaming and refresh items go off.
    const std::optional<TLoadObjectCommandInfo> command =
        actual
            ? CallOr(VisualTrackServices().LoadObjectCommand, std::optional<TLoadObjectCommandInfo>{}, control, actual)
            : std::nullopt;
    const bool loadObject = command && !command->ModifierImage;
    // This title remains only if no popup command is set; otherwise UpdateCommandPopupItems at the
    // end writes the command's description over it.
    if (command)
        menu->actions().first()->setText(command->ModifierImage ? QStringLiteral("- Load-modifier-image command -")
                                                                : QStringLiteral("- Load-object command -"));
    MenuItem_streamingMEDIA_Line->setVisible(loadObject);
    MenuItem_streamingMEDIA_Titel->setVisible(loadObject);
    MenuItem_streamingMEDIA_Titel->setEnabled(false);
    const int64_t locator = control ? control->Locator() : 0;
    // Both ends count as inside. For a command from 1000 to 5000 the items are enabled with the
    // locator at 1000 and at 5000, and disabled at 5001.
    const bool atLocator = loadObject && command->MinPosition <= locator && locator <= command->MaxPosition;
    for (QAction* item : {MenuItem_streamingMEDIA_PlayFromLocator_CutFront,
                          MenuItem_streamingMEDIA_PlayFromLocator_CutEnd, MenuItem_streamingMEDIA_PlayFromLocator_NoCut,
                          MenuItem_streamingMEDIA_SplitAtLocator_Cut, MenuItem_streamingMEDIA_SplitAtLocator_Blend}) {
        // Visibility follows the kind of command, the enabled state follows the locator. Moving
        // the locator out of the command thus greys the items but leaves them in place.
        item->setVisible(loadObject);
        item->setEnabled(atLocator);
    }
    // A refresh also needs the engine that rebuilds the cache.
    TMainWindowEditActions* edit = FWindow->EditActions();
    MI_LOC_RefreshAudioGraphicdata->setEnabled(loadObject && command->HasAudioStream &&
                                               edit->Action_Edit_Refresh_Grphicdata_Audio->isEnabled());
    MI_LOC_RefreshVideoGraphicdata->setEnabled(loadObject && command->HasVideoStream &&
                                               edit->Action_Edit_Refresh_Grphicdata_Video->isEnabled());
    UpdateCommandPopupItems(menu);
}

// Updates the common items and then shows the current editing mode. The mode has one value, so at
// most one of the four entries is checked; in a mode not listed here none is. A menu that lacks
// one of the entries is unaffected by that line.
void TMainWindowMenus::PopupMenu_TrackPopup(QMenu* Menu) {
    UpdateCommandPopupItems(Menu);
    TMehrSpurControl* control = Control();
    if (!control || !Menu) return;
    const TSBMModus mode = control->SpurBearbeitungsModus();
    setCheckedByCaption(Menu, QStringLiteral("Normal editing"), mode == SBM_Normal);
    setCheckedByCaption(Menu, QStringLiteral("Create new..."), mode == SBM_MarkArea);
    setCheckedByCaption(Menu, QStringLiteral("Rectangle select"), mode == SBM_SelectRect);
    setCheckedByCaption(Menu, QStringLiteral("Insert Volume-points"), mode == SBM_InsertWaveVolumePoints);
}

void TMainWindowMenus::PopupMenu_HeaderPanel_Popup(QMenu* Menu) {
    TMehrSpurControl* control = Control();
    if (!control || !Menu) return;
    const QList<QAction*> items = Menu->actions();
    // Searches from the end, where AddHeaderItems puts the track configuration, and stops at the
    // first match.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (MenuItemCaption(items.at(i)).contains(QStringLiteral("Add / Remove"))) {
            // Off while locked, and while no track configuration window exists.
            items.at(i)->setEnabled(control->SpurBearbeitungsModus() != SBM_Locked &&
                                    ToolWindowsServices().ConfigureTracks);
            break;
        }
}

void TMainWindowMenus::MenuItem_UnmarkCommand() {
    TMehrSpurControl* control = Control();
    TCommandListmanager* manager =
        control && control->MehrSpurProjektPtr() ? control->MehrSpurProjektPtr()->CommandListManager() : nullptr;
    TCustomCommand* actual = manager ? manager->ActualCommand() : nullptr;
    // Leaves before anything is drawn again. An actual command can only have come from an existing
    // control, so control is not null below.
    if (!actual) return;
    actual->SetSelected(false);
    control->Invalidate_Tracks(false, false, nullptr, false);
}

// Cuts or splits the actual command at the locator. It returns false if there is no project, the
// timeline is locked, access to the command list is refused, or the command has no media data;
// otherwise it returns the result of the operation.
bool TMainWindowMenus::streamingMEDIA_PlayFromOrSplitAtLocator(int Mode) {
    TMehrSpurControl* control = Control();
    TCommandListmanager* manager =
        control && control->MehrSpurProjektPtr() ? control->MehrSpurProjektPtr()->CommandListManager() : nullptr;
    if (!manager || control->SpurBearbeitungsModus() == SBM_Locked) return false;
    // Access is requested before the actual command is read and is held by this object until the
    // method ends, so reading, changing and redrawing all happen under it.
    TCommandAccess access(manager, true);
    if (!access.Granted()) return false;
    TCustomCommand* actual = manager->ActualCommand();
    if (!actual) return false;
    const std::optional<TMediaLocatorCommand> command =
        CallOr(VisualTrackServices().MediaLocatorCommand, std::optional<TMediaLocatorCommand>{}, control, actual);
    if (!command) return false;
    const bool done = MediaPlayFromOrSplitAtLocator(Mode, command->Values, command->FadeOut, command->FadeLength,
                                                    control->Locator(), command->Actions);
    // The tracks are redrawn whatever the result was, since done is only passed on to the caller.
    control->Invalidate_Tracks(false, false, nullptr, false);
    return done;
}

// ---------------------------------------------------------------------------
// Caption-bar menus
// ---------------------------------------------------------------------------

void TMainWindowMenus::PopupActionBar_MainMenu_Popup(QMenu* Menu) {
    if (!Menu) return;
    auto* source = qobject_cast<QMenu*>(Menu->property(kMenuSourceProperty).value<QObject*>());
    // Without a source the popup stays as it is.
    if (!source) return;
    if (Menu == PopupActionBar_MainMenu_Windows) {
        // Copying does not open the source menu, so its aboutToShow does not fire. The window
        // entries have to be renewed here before they are copied.
        Update_WindowSubMenus();
        CopyMenuItems(Menu, source->menuAction(), true, false, true);
    } else if (Menu == PopupActionBar_MainMenu_Theme) {
        CopyMenuItems(Menu, source->menuAction(), true, false, true);
        // Comes after the copying, because the method also sets the checks on the items of this
        // popup.
        UpdateThemeMenuChecks();
    } else {
        CopyMenuItems(Menu, source->menuAction(), true, true, true);
    }
    SetMenuOwnerDraw(Menu);
}

// ---------------------------------------------------------------------------
// Theme and style
// ---------------------------------------------------------------------------

void TMainWindowMenus::Update_ApplicationThemeSubMenu() {
    QMenu* menu = MI_Main_ApplicationTheme;
    // actions() returns a list of its own, so items can be removed from the menu during the loop.
    // deleteLater keeps an item alive if its own click is still being handled.
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    const QStringList themes = CallOr(WindowLayerServices().ThemeNames, QStringList());
    // The tag tells the kinds of entry apart: 0 is a theme, 1 is anything else. The tool tip holds
    // the theme name, which MI_ThemeClick and UpdateThemeMenuChecks read back.
    const auto add = [this, menu](const QString& Caption, int Tag) {
        QAction* item = menu->addAction(Caption);
        item->setToolTip(Caption);
        SetMenuTag(item, Tag);
        connect(item, &QAction::triggered, this, [this, item] { MI_ThemeClick(item); });
        return item;
    };
    for (const QString& theme : themes) add(theme, 0)->setCheckable(true);
    SetMenuTag(menu->addSeparator(), 1);
    // This entry opens the settings and is no theme, so the tool tip that add has just set is
    // emptied again.
    add(QStringLiteral("Edit..."), 1)->setToolTip(QString());
    SetMenuOwnerDraw(menu);
    UpdateThemeMenuChecks();
}

void TMainWindowMenus::UpdateThemeMenuChecks() {
    // Until a theme is chosen the default theme is in effect.
    QString active = CallOr(WindowLayerServices().ActiveThemeName, QString());
    if (active.isEmpty()) active = QLatin1String(cTheme_Carbon);
    // The caption-bar popup does not exist until BuildMenuButtonMenus has run, so a null menu
    // counts as one without items.
    for (QMenu* menu : {MI_Main_ApplicationTheme, PopupActionBar_MainMenu_Theme})
        for (QAction* item : menu ? menu->actions() : QList<QAction*>())
            if (!item->isSeparator() && MenuTag(item) == 0)
                item->setChecked(!active.isEmpty() && item->toolTip().compare(active, Qt::CaseInsensitive) == 0);
}

void TMainWindowMenus::MI_ThemeClick(QAction* Item) {
    if (!Item) return;
    if (MenuTag(Item) == 0) {
        // A click on a checkable item changes only that item's own check. The update that follows
        // unchecks the former theme, and it checks the active one again if that was the item
        // clicked.
        CallIfSet(WindowLayerServices().ActivateTheme, Item->toolTip());
        UpdateThemeMenuChecks();
    } else {
        CallIfSet(MainWindowServices().ShowGlobalSettings, QStringLiteral("TabSheet_EditorSettings_Appearance"));
    }
}

void TMainWindowMenus::Build_ApplicationStyleSubMenu() {
    QMenu* menu = MI_Main_ApplicationStyle;
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    for (const QString& name : TStyleManager::StyleNames()) {
        // The text of the default style gets an addition, so the plain name is kept in the tool
        // tip: "Glow" shows as "Glow (default)" and is still activated and compared as "Glow".
        const bool standard = name.compare(QStringLiteral("Glow"), Qt::CaseInsensitive) == 0;
        QAction* item = menu->addAction(standard ? name + QStringLiteral(" (default)") : name);
        item->setToolTip(name);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { MI_Main_ApplicationStyleClick(item); });
    }
    SetMenuOwnerDraw(menu);
    UpdateStyleMenuChecks();
}

void TMainWindowMenus::UpdateStyleMenuChecks() {
    const QString active = TStyleManager::ActiveStyleName();
    for (QMenu* menu : {MI_Main_ApplicationStyle, PopupActionBar_MainMenu_Style})
        for (QAction* item : menu ? menu->actions() : QList<QAction*>())
            if (!item->isSeparator())
                item->setChecked(!active.isEmpty() && item->toolTip().compare(active, Qt::CaseInsensitive) == 0);
}

void TMainWindowMenus::MI_Main_ApplicationStyleClick(QAction* Item) {
    // Ignores clicks that arrive while a style change is still under way, so that one change does
    // not start inside another.
    if (!Item || FWindow->MainPass().StyleChangeInProgress) return;
    try {
        // The active style is not activated a second time. An exception from the change is shown
        // as a hint text and goes no further, so the checks are corrected after a failure too.
        if (Item->toolTip().compare(TStyleManager::ActiveStyleName(), Qt::CaseInsensitive) != 0)
            ActivateApplicationStyle(Item->toolTip());
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("Set style exception: ") + QString::fromLocal8Bit(e.what()));
    }
    UpdateStyleMenuChecks();
}

// ---------------------------------------------------------------------------
// Window submenus
// ---------------------------------------------------------------------------

QWidget* TMainWindowMenus::FormOfItem(const QAction* Item) {
    return Item ? qobject_cast<QWidget*>(Item->property(kMenuFormProperty).value<QObject*>()) : nullptr;
}

// Rebuilds the window entries of the Windows menu: one submenu per form, with items to show and
// hide it, and to dock and undock it if it is a tools window.
void TMainWindowMenus::Update_WindowSubMenus() {
    QMenu* windows = FWindow->MI_Main_Windows;
    if (!windows) return;
    for (QAction* item : windows->actions())
        if (item->property(kWindowSubMenuProperty).toBool()) {
            windows->removeAction(item);
            // A submenu owns its entry in the parent menu, so deleting the submenu removes both.
            // The separator has no submenu and is deleted itself.
            if (QMenu* sub = item->menu())
                sub->deleteLater();
            else
                item->deleteLater();
        }
    // The main window comes first. Entries of the global list that are already gone or are no
    // widgets are skipped, and a form listed twice gets one submenu.
    QList<QWidget*> forms{FWindow};
    if (GlobalFormList)
        for (const QPointer<QObject>& entry : *GlobalFormList)
            if (auto* form = qobject_cast<QWidget*>(entry.data()); form && !forms.contains(form)) forms.append(form);
    windows->addSeparator()->setProperty(kWindowSubMenuProperty, true);
    for (QWidget* form : forms) {
        // Ampersands are taken out of window titles, since the menu would read them as mnemonic
        // marks.
        const QString caption = form == FWindow ? QStringLiteral("Multitrack Editor")
                                                : form->windowTitle().replace(QLatin1Char('&'), QString());
        auto* sub = new QMenu(caption, windows);
        sub->menuAction()->setProperty(kWindowSubMenuProperty, true);
        QAction* entry = sub->menuAction();
        entry->setProperty(kMenuFormProperty, QVariant::fromValue<QObject*>(form));
        // The property holds a plain pointer that does not clear itself, so it is emptied when the
        // form is destroyed. With the entry as context, the connection ends when the entry is
        // deleted in the next rebuild.
        connect(form, &QObject::destroyed, entry, [entry] { entry->setProperty(kMenuFormProperty, QVariant()); });
        // The handlers get the item, not the form, and look the form up through FormOfItem. A
        // click after the form has gone therefore finds null and does nothing.
        const auto add = [this, sub, form](const QString& Text, void (TMainWindowMenus::*Handler)(QAction*)) {
            QAction* item = sub->addAction(Text);
            item->setProperty(kMenuFormProperty, QVariant::fromValue<QObject*>(form));
            // A form that goes leaves its items without a form.
            connect(form, &QObject::destroyed, item, [item] { item->setProperty(kMenuFormProperty, QVariant()); });
            connect(item, &QAction::triggered, this, [this, item, Handler] { (this->*Handler)(item); });
        };
        add(QStringLiteral("Activate / Show [") + caption + QLatin1Char(']'),
            &TMainWindowMenus::MI_WindowActivateClick);
        add(QStringLiteral("Hide [") + caption + QLatin1Char(']'), &TMainWindowMenus::MI_WindowHideClick);
        // Only tools windows can be docked, so other forms get just the first two items.
        if (dynamic_cast<TFormZELToolsWindow*>(form)) {
            sub->addSeparator();
            add(QStringLiteral("Dock [") + caption + QStringLiteral("] to Tools"),
                &TMainWindowMenus::MI_WindowDockClick);
            add(QStringLiteral("Un-Dock [") + caption + QStringLiteral("] from Tools"),
                &TMainWindowMenus::MI_WindowUndockClick);
        }
        windows->addMenu(sub);
    }
    SetMenuOwnerDraw(windows);
}

void TMainWindowMenus::MI_WindowActivateClick(QAction* Item) {
    QWidget* form = FormOfItem(Item);
    if (form && FWindow->WindowManager()) FWindow->WindowManager()->Activate_AForm(form, true, false);
}

void TMainWindowMenus::MI_WindowDockClick(QAction* Item) {
    // A widget that is not a TFormZEL gives null here and is left alone, as is an item whose form
    // is gone.
    auto* form = dynamic_cast<TFormZEL*>(FormOfItem(Item));
    if (!form || !FWindow->WindowManager()) return;
    FWindow->WindowManager()->Activate_AForm(form, false, false);
    // Takes back a minimised or maximised state before the form is put into the container.
    form->setWindowState(Qt::WindowNoState);
    CallIfSet(ToolWindowsServices().DockIntoToolsContainer, form);
}

// Turns a docked form into a window of its own at the same place on the screen, then activates it.
// A form that already is a window is only activated.
void TMainWindowMenus::MI_WindowUndockClick(QAction* Item) {
    auto* form = dynamic_cast<TFormZEL*>(FormOfItem(Item));
    if (!form || !FWindow->WindowManager()) return;
    if (!form->isWindow()) {
        // The position has to be read while the form still sits in its container, because its
        // coordinates are relative to that parent. It is applied again once the parent has been
        // removed.
        const QRect screenRect(form->mapToGlobal(QPoint(0, 0)), form->size());
        form->hide();
        form->setParent(nullptr, form->windowFlags() | Qt::Window);
        form->setGeometry(screenRect);
        // Changing the parent hides a widget in Qt, so it has to be shown again.
        form->show();
    }
    FWindow->WindowManager()->Activate_AForm(form, false, false);
}

void TMainWindowMenus::MI_WindowHideClick(QAction* Item) {
    auto* form = dynamic_cast<TFormZEL*>(FormOfItem(Item));
    if (!form || !form->isVisible()) return;
    // The output form is not hidden while the visual output runs in full screen.
    if (form->objectName() == QLatin1String("FormMirevoOutput") && VisualOutputInFullScreen()) return;
    // A docked form has no window of its own to minimise, so it is hidden. A separate window is
    // only minimised and stays reachable.
    if (!form->isWindow()) form->setVisible(false);
    // Adds the minimised flag to the present state, so a maximised window keeps that flag for when
    // it is restored.
    form->setWindowState(form->windowState() | Qt::WindowMinimized);
}

// ---------------------------------------------------------------------------
// Scene devices
// ---------------------------------------------------------------------------

int TMainWindowMenus::SceneDeviceOfCaption(const QString& Caption) {
    const QString caption = Caption;
    if (!caption.startsWith(QStringLiteral("Dev["))) return -1;
    const qsizetype close = caption.indexOf(QLatin1Char(']'));
    // "Dev[" and at least one digit stand before the "]".
    if (close < 5) return -1;
    bool ok = false;
    const int number = caption.mid(4, close - 4).toInt(&ok);
    return ok && number >= 0 && number < 300 ? number : -1;
}

bool TMainWindowMenus::MI_SceneDeviceClick(QAction* Item) {
    const int device = Item ? SceneDeviceOfCaption(MenuItemCaption(Item)) : -1;
    // Returns false without touching the output if the item names no device or nothing is
    // registered to switch it.
    if (device < 0 || !VisualOutputServices().SetActiveSceneDevice) return false;
    VisualOutputServices().SetActiveSceneDevice(device);
    CallIfSet(MainWindowServices().RedrawTracks);
    return true;
}

// ---------------------------------------------------------------------------
// Project history
// ---------------------------------------------------------------------------

void TMainWindowMenus::AddToProjectHistory(const QString& FileName) {
    AddToProjectHistoryList(FWindow->ProjectHistoryList, FileName);
    // Adding the file that is already the newest leaves the list equal to the one in the menus,
    // which saves the rebuild.
    if (FWindow->ProjectHistoryList != FHistoryInMenus) Update_ProjectHistoryMenus();
}

void TMainWindowMenus::Update_ProjectHistoryMenus() {
    const QStringList& history = FWindow->ProjectHistoryList;
    // Remembers which list the menus show, for the comparison in AddToProjectHistory.
    FHistoryInMenus = history;
    // The main menu entry stays visible but greyed out while there is nothing to open.
    Action_Project_ProjectHistory->setEnabled(!history.isEmpty());
    for (QMenu* menu : {MI_Project_ProjectHistory, PopupMenu_ProjectHistory, MI_PCD_ReOpenProject}) {
        for (QAction* item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    // The style's icons are read from its images: only for a list that has entries.
    QIcon projectIcon;
    QIcon otherIcon;
    if (!history.isEmpty()) {
        QStyle* style = FWindow->style();
        projectIcon = style->standardIcon(QStyle::SP_FileDialogDetailedView);
        otherIcon = style->standardIcon(QStyle::SP_FileIcon);
    }
    // Runs backwards through the list, so the newest file gets number 1: A, B, C appears as 1 C, 2
    // B, 3 A.
    for (qsizetype i = history.size() - 1, number = 1; i >= 0; --i, ++number) {
        const QString file = history.at(i);
        for (QMenu* menu : {MI_Project_ProjectHistory, PopupMenu_ProjectHistory, MI_PCD_ReOpenProject}) {
            QAction* item =
                menu->addAction(QString::number(number) + QStringLiteral("   ") + QFileInfo(file).fileName());
            // The text shows only the file name, so the full path goes into the tool tip, where
            // files of the same name can be told apart.
            item->setToolTip(file);
            item->setIcon(IsProjectFile(file, true) ? projectIcon : otherIcon);
            // The path is captured by value, so a click still opens the right file after the
            // history list has changed.
            connect(item, &QAction::triggered, FWindow, [this, file] { FWindow->OpenProjectFile(file); });
        }
    }
    for (QMenu* menu : {MI_Project_ProjectHistory, PopupMenu_ProjectHistory, MI_PCD_ReOpenProject})
        SetMenuOwnerDraw(menu);
}
