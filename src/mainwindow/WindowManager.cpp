/*
 * Stores the place, state and docking of the application's windows in numbered INI layout files,
 * puts them back, and offers a fixed standard arrangement and shortcuts that bring single windows
 * to the front. A save turns each rectangle into fractions of its screen's work area, and a
 * restore turns the fractions back on whatever screens exist then, so both sides must agree on the
 * keys and on wmFractionRect. When a layout cannot be used, the restore falls back to the standard
 * arrangement. FBusy keeps save and restore out of each other, WindowLayoutState is 4 while a save
 * or the standard arrangement runs, and the helpers on top work on forms found through
 * GlobalFormList.
 */
#include "mainwindow/WindowManager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "mainwindow/Form_ZELToolsContainer.h"
#include "mainwindow/MainWindow_Log.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/ToolWindowsServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

const QString cWmGlobalSection = QStringLiteral("Global Settings");
const QString cWmLogPrefix = QStringLiteral("ZEL windowmanager: ");

// The same section name is used in two places: in the layout file it holds the entries of the
// forms, in the global INI the "Comment" and "Stored" values of a user layout. Number 2 gives
// "WindowSettingsNr2", number -1 gives "WindowSettingsNr-1".
QString wmSection(int Nr) { return QStringLiteral("WindowSettingsNr") + QString::number(Nr); }

bool wmOutputFullScreen() { return VisualOutputInFullScreen(); }

int wmRound(double Value) { return int(std::nearbyint(Value)); }

// Index of the screen that holds the centre of Rect (the nearest one when
// none holds it); 0 without screens.
int wmScreenIndexOf(const QRect& Rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* screen = NearestScreen(Rect.center());
    // The cast only fits the pointer to the element type of the list; nothing is changed through
    // it. A null screen is not in the list, so indexOf answers -1 and the result is 0.
    const int index = screens.indexOf(const_cast<QScreen*>(screen));
    return index < 0 ? 0 : index;
}

// An index outside the list gives the first screen, so null comes back only when there is no
// screen at all.
QScreen* wmScreen(int Index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return nullptr;
    return Index >= 0 && Index < screens.size() ? screens.at(Index) : screens.first();
}

// Without a screen a fixed rectangle stands in, so that callers still have a base with a width and
// height to take fractions of.
QRect wmWorkArea(int Index) {
    const QScreen* screen = wmScreen(Index);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The rectangle of a form in its normal state, frame included. A shown
// floating form has the frame its window has now: the form itself learns
// its frame only when the window system moves the window, and a window
// manager that frames the window anew where it stands (back from a full
// screen without a frame) moves nothing, so that the form went on without
// one and its window came back lower and smaller at the next start.
QRect wmNormalRect(const QWidget* Form) {
    const QRect frame = Form->frameGeometry(), client = Form->geometry();
    // Both rectangles count their right and bottom pixel as inside, so plain differences give the
    // frame widths: a frame from x = 100 around a client area from x = 108 has a left margin of 8.
    QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                     frame.bottom() - client.bottom());
    if (const QWindow* window = Form->windowHandle(); window && Form->isWindow() && window->isVisible())
        margins = window->frameMargins();
    // In these states geometry() is the rectangle of the state, not the one the window returns to,
    // so the normal geometry is taken. Where that is not valid, the current client area below has
    // to do.
    if (Form->isMaximized() || Form->isMinimized() || Form->isFullScreen()) {
        const QRect normal = Form->normalGeometry();
        if (normal.isValid()) return normal.marginsAdded(margins);
    }
    return client.marginsAdded(margins);
}

// Rect moved (and shrunk where it is larger) onto the work area of the
// screen nearest to its centre, so that a layout saved on a larger screen or
// with a frame outside the screen comes back whole.
QRect wmFitOnScreen(const QRect& Rect) {
    const QScreen* screen = NearestScreen(Rect.center());
    if (!screen) return Rect;
    const QRect area = screen->availableGeometry();
    // The size is cut first. After that the rectangle is nowhere larger than the area, so moving
    // it back from one edge cannot push it over the opposite one. On a screen from 0 to 1919 a
    // window 400 wide at x = 1800 ends at 2199, is moved to end at 1919 and so starts at 1520.
    QRect fitted(Rect.topLeft(), QSize(std::min(Rect.width(), area.width()), std::min(Rect.height(), area.height())));
    if (fitted.right() > area.right()) fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom()) fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left()) fitted.moveLeft(area.left());
    if (fitted.top() < area.top()) fitted.moveTop(area.top());
    return fitted;
}

// The client rectangle that puts the frame of Form on Rect, kept on the
// screen: a form that cannot be as small as asked grows to the right and
// down, and moves back where that leaves the screen.
QRect wmClientRectOnScreen(const QWidget* Form, const QRect& Rect, const QMargins& Margins) {
    // The form's own minimum can be zero while its layout needs more, so the larger of both counts
    // in each direction.
    QSize minimum = Form->minimumSize();
    if (Form->layout()) minimum = minimum.expandedTo(Form->layout()->totalMinimumSize());
    QRect frame = Rect;
    // Rect is an outer rectangle and the minimum a client size, so the margins are added to the
    // minimum before the two are compared. They come off again only after the frame was fitted,
    // which keeps the title bar on the screen too.
    frame.setSize(frame.size().expandedTo(minimum.grownBy(Margins)));
    return wmFitOnScreen(frame).marginsRemoved(Margins);
}

// Sets the outer rectangle (frame included) of a floating form, kept on the
// screen; the frame is the one of the form's own window, also before its
// first show.
// The frame of a window is known only once the window manager has framed it:
// before its first show the margins answer none, so the client area takes the
// whole rectangle and the title bar and the lower border land outside it.
// At the window's first expose, when the margins are known, the client area
// is placed again, unless the window was maximized or moved elsewhere on the
// screen in between.
void wmSetFrameRect(QWidget* Form, const QRect& Rect) {
    // Asking for the id creates the native window of a form that was not shown yet. Without it
    // windowHandle() would be null here, and the frame could be neither read nor corrected later.
    Form->winId();
    QWindow* window = Form->windowHandle();
    Form->setGeometry(wmClientRectOnScreen(Form, Rect, window ? window->frameMargins() : QMargins()));
    // A window that is already on the screen has its real margins, so the first placement was
    // right. Without a native window there is nothing to wait for.
    if (!window || (Form->isVisible() && window->isExposed())) return;
    // Read back after the placement, so that the later step can tell a window still standing where
    // it was put from one that was moved in between.
    const QPoint clientPos = Form->geometry().topLeft();
    RunAtFirstExpose(Form, "wmFrameFitter", [Form, Rect, clientPos] {
        QWindow* shown = Form->windowHandle();
        const QRect frame = Form->frameGeometry();
        const QScreen* screen = NearestScreen(frame.center());
        // A window whose frame sticks out of the work area is placed again even when its position
        // changed, because leaving it there would keep part of the frame out of reach.
        const bool offScreen = screen && !screen->availableGeometry().contains(frame);
        if (!shown || Form->windowState() != Qt::WindowNoState ||
            (Form->geometry().topLeft() != clientPos && !offScreen))
            return;
        const QRect client = wmClientRectOnScreen(Form, Rect, shown->frameMargins());
        if (client != Form->geometry()) Form->setGeometry(client);
    });
}

// Border styles as stored: 0 none, 2 sizeable, 5 sizeable tool window.
int wmBorderStyle(const QWidget* Form) {
    // The frameless flag is tested first, so a tool window without a frame is stored as 0 and not
    // as 5.
    const Qt::WindowFlags flags = Form->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint)) return 0;
    return (flags & Qt::WindowType_Mask) == Qt::Tool ? 5 : 2;
}

// Only 0 against everything else matters here: 2 and 5 both just mean a frame, and the window type
// stays as it is. The early return spares a form that already fits the change of flags, which
// would hide it.
void wmApplyBorderStyle(QWidget* Form, int Style) {
    const bool frameless = Style == 0;
    if (Form->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless) return;
    // Changing a window flag hides the widget in Qt, so the visibility has to be read before the
    // change and the form shown again after it. A hidden form stays hidden.
    const bool visible = Form->isVisible();
    Form->setWindowFlag(Qt::FramelessWindowHint, frameless);
    if (visible) Form->show();
}

bool wmStayOnTop(const QWidget* Form) { return Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// Works like wmApplyBorderStyle: no change of flags where the form already is as asked, and a
// visible form is shown again because the change hides it.
void wmApplyStayOnTop(QWidget* Form, bool StayOnTop) {
    if (wmStayOnTop(Form) == StayOnTop) return;
    const bool visible = Form->isVisible();
    Form->setWindowFlag(Qt::WindowStaysOnTopHint, StayOnTop);
    if (visible) Form->show();
}

int wmWindowState(const QWidget* Form) {
    // A window can be minimized and maximized at the same time in Qt. Minimized is asked first, so
    // such a window is stored as 1.
    if (Form->isMinimized()) return 1;
    if (Form->isMaximized()) return 2;
    return 0;
}

// Sizeable forms take the stored size; the others keep theirs.
bool wmSizeable(const QWidget* Form) { return wmBorderStyle(Form) != 1 && wmBorderStyle(Form) != 3; }

// RF and BF are the right and bottom edges as fractions of Base, not a width and a height. QRect
// counts its last pixel as inside, hence the -1: on a base 1920 wide from 0, a form up to 0.6 ends
// at 1151 and a neighbour from 0.6 starts at 1152, without gap or overlap.
QRect wmFractionRect(const QWidget* Form, const QRect& Base, double LF, double TF, double RF, double BF) {
    QRect r(Base.left() + wmRound(Base.width() * LF), Base.top() + wmRound(Base.height() * TF), 0, 0);
    if (wmSizeable(Form)) {
        r.setRight(Base.left() + wmRound(Base.width() * RF) - 1);
        r.setBottom(Base.top() + wmRound(Base.height() * BF) - 1);
    } else {
        r.setSize(Form->frameGeometry().size());
    }
    return r;
}

// The docked form's parent name as the layout keeps it: the page control
// that holds its page, else its parent's.
QString wmDockedTo(const QWidget* Form) {
    // The empty name means "floating"; the restore decides by it whether a form is placed or
    // docked.
    if (Form->isWindow()) return QString();
    for (const QWidget* above = Form->parentWidget(); above && !above->isWindow(); above = above->parentWidget())
        if (qobject_cast<const QTabWidget*>(above)) return above->objectName();
    const QWidget* parent = Form->parentWidget();
    if (!parent) return QString();
    // A parent without a name would store an empty string, which reads as floating, so the name of
    // the widget above it is taken instead.
    if (parent->objectName().isEmpty() && parent->parentWidget()) return parent->parentWidget()->objectName();
    return parent->objectName();
}

// Shown as the layout keeps it: a docked form counts as shown unless it was
// hidden itself (its page need not be the active one).
bool wmIsShown(const QWidget* Form) { return Form->isWindow() ? Form->isVisible() : !Form->isHidden(); }

// A docked form's page becomes the active page of its page control.
void wmShowDockedPage(QWidget* Form) {
    // page follows the walk upwards until it is the widget the page control itself knows. For
    // form, page, stack, page control it moves from the form to the page, stays there at the stack
    // and is then looked up in the control. A form that is a page itself is kept from the start.
    QWidget* page = Form;
    for (QWidget* above = Form->parentWidget(); above && !above->isWindow(); above = above->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(above)) {
            if (tabs->indexOf(page) >= 0) tabs->setCurrentWidget(page);
            // Only the nearest page control is switched; one further out keeps its active page.
            return;
        }
        // Below the page control the pages sit in its stack.
        if (!qobject_cast<QTabWidget*>(above->parentWidget())) page = above;
    }
}

// The object name is put directly in front of each key, as in "FormExplorerLeft". Renaming a form
// therefore cuts it off from its stored entries, and for the main window it makes existing layout
// files count as unusable.
QString wmKeyPrefix(const QWidget* Form) { return Form->objectName(); }

}  // namespace

// The actions have to exist before the captions are updated, since the update goes through both
// action arrays without a check for null. The main window is the QObject parent and deletes the
// manager.
TWindowManager::TWindowManager(QWidget* MainWindow) : QObject(MainWindow), FMainWindow(MainWindow) {
    setObjectName(QStringLiteral("WindowManager"));
    CreateActions();
    UpdateUserWindowLayoutCaptions();
}

// The parts are joined without a separator, so Path_Configuration has to end with one. Number 1
// gives "WindowConfiguration1.ini", number -2 "WindowConfiguration-2.ini".
QString TWindowManager::LayoutFileName(int Nr) {
    return Path_Configuration + QStringLiteral("WindowConfiguration") + QString::number(Nr) + QStringLiteral(".ini");
}

// Layout -1 has a twin -2 for the time the visual output runs in full screen, so that an
// arrangement saved there does not overwrite the one for normal work. Other numbers pass
// unchanged.
int TWindowManager::EffectiveLayoutNr(int Nr) { return Nr == -1 && wmOutputFullScreen() ? -2 : Nr; }

// The main window is found even when it is not in the list. The entries are guarded pointers: one
// whose form was deleted yields null, fails the cast and is passed over. The first form with the
// name wins, and null means there is none.
QWidget* TWindowManager::FormByName(const QString& Name) const {
    if (FMainWindow && FMainWindow->objectName() == Name) return FMainWindow;
    if (!GlobalFormList) return nullptr;
    for (const QPointer<QObject>& entry : *GlobalFormList)
        if (auto* form = qobject_cast<QWidget*>(entry.data()); form && form->objectName() == Name) return form;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

void TWindowManager::CreateActions() {
    // The action belongs to the main window, or to the manager when there is none, and is deleted
    // with it. An empty key list leaves it without a shortcut.
    const auto make = [this](const char* Name, const QString& Caption, const QString& Hint,
                             const QList<QKeySequence>& Keys = {}) {
        auto* action = new QAction(Caption, FMainWindow ? static_cast<QObject*>(FMainWindow) : this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setStatusTip(Hint);
        action->setToolTip(Hint);
        if (!Keys.isEmpty()) action->setShortcuts(Keys);
        return action;
    };
    Action_WindowManagerZuzezuvo = make("Action_WindowManagerZuzezuvo", QStringLiteral("...zuzezuvo arrangement"),
                                        QStringLiteral("Restores the standard-layout of the windows"));
    connect(Action_WindowManagerZuzezuvo, &QAction::triggered, this,
            [this] { WindowManager_ArrangeWindows_Zuzezuvo(); });
    // One key for each user layout, in order. The list has to grow together with
    // cWindowManagerUserLayouts, since missing entries would be filled with zero and not with a
    // key.
    static const Qt::Key digits[cWindowManagerUserLayouts] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5};
    for (int i = 0; i < cWindowManagerUserLayouts; ++i) {
        const QString caption = QStringLiteral("User %1").arg(i + 1);
        // The names are kept in variables because make takes a plain char pointer, which must stay
        // valid during the call.
        const QByteArray activateName = QStringLiteral("Action_WindowManager_Activate_User%1").arg(i + 1).toLatin1();
        const QByteArray saveName = QStringLiteral("Action_WindowManager_Save_User%1").arg(i + 1).toLatin1();
        QAction* activate = make(activateName.constData(), caption, QStringLiteral("Restores saved window-layout"),
                                 {QKeySequence(Qt::CTRL | digits[i])});
        QAction* save = make(saveName.constData(), caption, QStringLiteral("Save window-layout"),
                             {QKeySequence(Qt::CTRL | Qt::SHIFT | digits[i])});
        // The tag is the layout number and counts from 1, while the arrays count from 0. The two
        // slots read it back from the action they are given.
        activate->setProperty("Tag", i + 1);
        save->setProperty("Tag", i + 1);
        // Stays disabled until UpdateUserWindowLayoutCaptions finds the layout marked as stored;
        // the save action is usable from the start.
        activate->setEnabled(false);
        connect(activate, &QAction::triggered, this, [this, activate] { WindowManager_Activate_User(activate); });
        connect(save, &QAction::triggered, this, [this, save] { WindowManager_SaveUserWindows(save); });
        Action_WindowManager_Activate_User[size_t(i)] = activate;
        Action_WindowManager_Save_User[size_t(i)] = save;
    }
    Action_Windows_Stayontop = make("Action_Windows_Stayontop", QStringLiteral("Stay on top"),
                                    QStringLiteral("If checked, this window will stay above all the others"));
    Action_Windows_Stayontop->setVisible(false);
    Action_Windows_Stayontop->setEnabled(false);
    connect(Action_Windows_Stayontop, &QAction::triggered, this, [this] { Windows_Stayontop(); });

    Action_ShortCut_ActivateMirevoOutputwindow =
        make("Action_ShortCut_ActivateMirevoOutputwindow", QStringLiteral("Activate screen"), {}, {Qt::Key_F4});
    // F5, and Esc as the second shortcut. The keyboard dispatcher sees a key
    // before any shortcut: in presenter mode (and while a typed ID is being
    // cleared) it takes F5 and Esc itself, so this action only runs when the
    // dispatcher left the key alone.
    Action_ShortCut_ActivateMultitrackEditor =
        make("Action_ShortCut_ActivateMultitrackEditor", QStringLiteral("Activate MultitrackEditor"), {},
             {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_Escape)});
    Action_ShortCut_ActivateExplorer =
        make("Action_ShortCut_ActivateExplorer", QStringLiteral("Activate Explorer"), {}, {Qt::Key_F6});
    Action_ShortCut_ActivateControlCenter =
        make("Action_ShortCut_ActivateControlCenter", QStringLiteral("Activate Control-center"), {},
             {Qt::CTRL | Qt::Key_F6});
    Action_ShortCut_ActivateCurveEditor = make("Action_ShortCut_ActivateCurveEditor",
                                               QStringLiteral("Activate CurveEditor"), {}, {Qt::CTRL | Qt::Key_F7});
    Action_ShortCut_ActivateToolsWindow =
        make("Action_ShortCut_ActivateToolsWindow", QStringLiteral("Activate ToolsWindow"), {}, {Qt::Key_F8});
    connect(Action_ShortCut_ActivateMirevoOutputwindow, &QAction::triggered, this,
            [this] { Activate_MirevoOutputwindow(); });
    connect(Action_ShortCut_ActivateMultitrackEditor, &QAction::triggered, this, [this] { Activate_MainForm(); });
    connect(Action_ShortCut_ActivateExplorer, &QAction::triggered, this, [this] { Activate_Explorer(); });
    connect(Action_ShortCut_ActivateControlCenter, &QAction::triggered, this, [this] { Activate_ControlCenter(); });
    connect(Action_ShortCut_ActivateToolsWindow, &QAction::triggered, this, [this] { Activate_ToolsWindow(); });
    Action_Windows_WaveEditor =
        make("Action_Windows_WaveEditor", QStringLiteral("Wave editor"), QStringLiteral("Shows the wave editor"), {});
    Action_Windows_WaveEditor->setEnabled(bool(MainWindowServices().ShowWaveEditor));
    connect(Action_Windows_WaveEditor, &QAction::triggered, this,
            [] { CallIfSet(MainWindowServices().ShowWaveEditor); });
}

// The menu belongs to Parent, but the actions in it do not: adding them only refers to them, so
// deleting the menu leaves them and their shortcuts in place.
QMenu* TWindowManager::CreateWindowsMenu(QWidget* Parent) {
    auto* menu = new QMenu(QStringLiteral("Windows"), Parent);
    menu->setObjectName(QStringLiteral("MI_Main_Windows"));
    menu->addAction(Action_WindowManagerZuzezuvo);
    for (QAction* action : Action_WindowManager_Activate_User) menu->addAction(action);
    QMenu* saveMenu = menu->addMenu(QStringLiteral("Save windows"));
    saveMenu->setObjectName(QStringLiteral("MI_Windows_SaveWindows"));
    for (QAction* action : Action_WindowManager_Save_User) saveMenu->addAction(action);
    menu->addSeparator();
    menu->addAction(Action_ShortCut_ActivateMirevoOutputwindow);
    menu->addAction(Action_ShortCut_ActivateMultitrackEditor);
    menu->addAction(Action_ShortCut_ActivateExplorer);
    menu->addAction(Action_ShortCut_ActivateControlCenter);
    menu->addAction(Action_ShortCut_ActivateCurveEditor);
    menu->addAction(Action_ShortCut_ActivateToolsWindow);
    menu->addAction(Action_Windows_WaveEditor);
    menu->addAction(Action_Windows_Stayontop);
    // The hook can be set after the actions were made, so the entry is checked again each time the
    // menu opens.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { Action_Windows_WaveEditor->setEnabled(bool(MainWindowServices().ShowWaveEditor)); });
    return menu;
}

// Works from the global INI alone and does not look at the layout files. It is called at the start
// and after each successful save of a user layout, which is how a first save enables the matching
// activate action. Without a stored name the caption for layout 3 is "- [User 3]".
void TWindowManager::UpdateUserWindowLayoutCaptions() {
    for (int n = 1; n <= cWindowManagerUserLayouts; ++n) {
        const QString comment =
            GlobalIni_ReadString(wmSection(n), QStringLiteral("Comment"), QStringLiteral("[User %1]").arg(n));
        const bool stored = GlobalIni_ReadBool(wmSection(n), QStringLiteral("Stored"), false);
        QAction* activate = Action_WindowManager_Activate_User[size_t(n - 1)];
        QAction* save = Action_WindowManager_Save_User[size_t(n - 1)];
        activate->setEnabled(stored);
        activate->setText(QStringLiteral("- ") + comment);
        save->setText(QStringLiteral("- ") + comment);
    }
}

// The flags are only ever set here: ".SCREEN_ONLY" and ".SCREEN_ONLY=1" turn one on,
// ".SCREEN_ONLY=0" leaves it as it was. As only the restore during start-up looks at them, they
// have to be set before it.
void TWindowManager::SetCommandLineSwitches(const QStringList& Arguments) {
    for (const QString& argument : Arguments) {
        if (argument.compare(QStringLiteral(".SCREEN_MAXIMIZE"), Qt::CaseInsensitive) == 0) FSwitchMaximize = true;
        if (argument.startsWith(QStringLiteral(".SCREEN_ONLY=1"), Qt::CaseInsensitive) ||
            argument.compare(QStringLiteral(".SCREEN_ONLY"), Qt::CaseInsensitive) == 0)
            FSwitchScreenOnly = true;
        if (argument.startsWith(QStringLiteral(".SCREEN_HIDE=1"), Qt::CaseInsensitive) ||
            argument.compare(QStringLiteral(".SCREEN_HIDE"), Qt::CaseInsensitive) == 0)
            FSwitchHide = true;
    }
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

bool TWindowManager::AskLayoutName(QString& Name) {
    // Name goes in as the suggestion and comes out as the answer. When the hook is set it replaces
    // the dialog completely; when the dialog is cancelled, Name keeps its old value and the answer
    // is false.
    if (OnAskLayoutName) return OnAskLayoutName(Name);
    bool ok = false;
    const QString entered =
        QInputDialog::getText(FMainWindow, QStringLiteral("Saving window-arrangement"),
                              QStringLiteral("Enter name for window-arrangement"), QLineEdit::Normal, Name, &ok);
    if (ok) Name = entered;
    return ok;
}

bool TWindowManager::WindowManager_SaveWindowSettings(int Nr) {
    // The question for the name can run an event loop of its own, in which another save or a
    // restore may be asked for. FBusy turns both away until this one is done.
    if (FBusy) return false;
    // Without the access the save is refused before any state was touched. The object is held to
    // the end of the method, as it is destroyed after the two guards below.
    const TPlaybackAccess playback(false, 0);
    if (!playback) return false;
    FBusy = true;
    const auto release = qScopeGuard([this] { FBusy = false; });
    if (!GlobalMediaManager || WindowLayoutState.load() == 4) return false;
    WindowLayoutState.store(4);
    // From here on the state goes back to 0 on each way out: after success, failure and cancelling
    // alike.
    const auto idle = qScopeGuard([] { WindowLayoutState.store(0); });

    if (Nr < 0) CallIfSet(MainWindowServices().RefreshScreenOnly);
    Nr = EffectiveLayoutNr(Nr);
    const QString nrText = QString::number(Nr);
    MainWindowHintText(cWmLogPrefix + QStringLiteral("Saving window positions(") + nrText + QStringLiteral(")..."));

    const QString fileName = LayoutFileName(Nr);
    // The new content goes to a file of its own that replaces the layout
    // file only when it was written whole.
    const QString newFileName = fileName + QStringLiteral(".new");
    bool ok = false;
    try {
        QString comment;
        // Only user layouts have a name to ask for. Cancelling is not an error, so the answer is
        // true; at this point nothing has been written and the old layout stands.
        if (Nr > 0) {
            comment = GlobalIni_ReadString(wmSection(Nr), QStringLiteral("Comment"), QStringLiteral("User ") + nrText);
            if (!AskLayoutName(comment)) {
                MainWindowHintText(cWmLogPrefix + QStringLiteral("Saving window positions(") + nrText +
                                   QStringLiteral(") cancelled"));
                return true;
            }
        }
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        // QFile::copy does not overwrite, so a file left from an interrupted save would make the
        // copy below fail.
        QFile::remove(newFileName);
        const bool existed = QFileInfo::exists(fileName);
        // Starting from the old content keeps the entries of forms that do not exist at the
        // moment, and lets the INI object tell at the end whether anything differs.
        if (existed && !QFile::copy(fileName, newFileName)) throw std::runtime_error("cannot copy the layout file");
        bool unchanged = false;
        {
            // The INI object lives in a block of its own, so that it is gone before its file is
            // removed or renamed below.
            TQMXIniFile ini(newFileName);
            const QString section = wmSection(Nr);
            const QWidget* lastActive = LastActivatedForm.data();
            if (GlobalFormList) {
                for (const QPointer<QObject>& entry : *GlobalFormList) {
                    auto* form = qobject_cast<QWidget*>(entry.data());
                    // A form without a name would write its keys without a prefix, and several
                    // such forms would overwrite each other.
                    if (!form || form->objectName().isEmpty()) continue;
                    const QString n = wmKeyPrefix(form);
                    // The normal rectangle is stored even for a maximized or minimized form; the
                    // state is kept beside it, so the form can later go back to its old size.
                    const QRect rect = wmNormalRect(form);
                    const int monitor = wmScreenIndexOf(rect);
                    const QRect work = wmWorkArea(monitor);
                    ini.WriteBool(section, n + QStringLiteral("Stored"), true);
                    ini.WriteInteger(section, n + QStringLiteral("State"), wmWindowState(form));
                    ini.WriteBool(section, n + QStringLiteral("IsVisible"), wmIsShown(form));
                    ini.WriteInteger(section, n + QStringLiteral("Borderstyle"), wmBorderStyle(form));
                    ini.WriteBool(section, n + QStringLiteral("Maximized_Horizontal"), false);
                    ini.WriteBool(section, n + QStringLiteral("Maximized_Vertical"), false);
                    ini.WriteInteger(section, n + QStringLiteral("Monitor"), monitor);
                    // Positions are relative to the work area of the form's own screen: on one
                    // that starts at x = 1920 and is 1920 wide, a form at x = 2880 is stored as
                    // 0.5. The lower limit of 1 prevents a division by zero.
                    ini.WriteFloat(section, n + QStringLiteral("Left"),
                                   double(rect.left() - work.left()) / std::max(1, work.width()));
                    ini.WriteFloat(section, n + QStringLiteral("Top"),
                                   double(rect.top() - work.top()) / std::max(1, work.height()));
                    // The key holds the right edge, not a width, and "Height" the bottom edge in
                    // the same way. A form from 480 to 1439 on a work area 1920 wide from 0 is
                    // stored as 0.25 and 1440 / 1920 = 0.75; wmFractionRect gives 1440 - 1 = 1439
                    // again. Storing a real width here would break every restore.
                    ini.WriteFloat(section, n + QStringLiteral("Width"),
                                   double(rect.right() + 1 - work.left()) / std::max(1, work.width()));
                    ini.WriteFloat(section, n + QStringLiteral("Height"),
                                   double(rect.bottom() + 1 - work.top()) / std::max(1, work.height()));
                    ini.WriteInteger(section, n + QStringLiteral("FormStyle"), wmStayOnTop(form) ? 3 : 0);
                    ini.WriteString(section, n + QStringLiteral("DockedTo"), wmDockedTo(form));
                    ini.WriteBool(section, n + QStringLiteral("Active"), form == lastActive);
                }
            }
            ini.WriteInteger(section, QStringLiteral("FormZELToolsContainerActivePage"),
                             CallOr(ToolWindowsServices().ToolsContainerActivePage, 0));
            // The windows stand as the file has them (a save right after
            // they were restored): nothing is written and flushed to disk.
            unchanged = existed && !ini.Changed();
            // The exception leads to the handler below, which deletes the new file and leaves the
            // previous layout untouched.
            if (!unchanged && !ini.UpdateFile()) throw std::runtime_error("the layout file cannot be written");
        }
        if (unchanged) {
            QFile::remove(newFileName);
        } else {
            std::error_code error;
            // This rename replaces an existing file, which QFile::rename would refuse. The error
            // code is turned into an exception, so that this failure ends in the same clean-up as
            // the others.
            std::filesystem::rename(newFileName.toStdString(), fileName.toStdString(), error);
            if (error) throw std::runtime_error(error.message());
        }
        // The user layout counts as stored only once its file is in place.
        if (Nr > 0) {
            GlobalIni_WriteBool(wmSection(Nr), QStringLiteral("Stored"), true);
            GlobalIni_WriteString(wmSection(Nr), QStringLiteral("Comment"), comment);
            UpdateUserWindowLayoutCaptions();
        }
        ok = true;
    } catch (const std::exception& e) {
        MainWindowHintText(cWmLogPrefix + QStringLiteral("Saving window positions(") + nrText +
                           QStringLiteral(") Exception: ") + QString::fromLocal8Bit(e.what()));
        if (QFileInfo(newFileName).isFile()) QFile::remove(newFileName);
        MainWindowHintText(cWmLogPrefix + QStringLiteral("-> Keeping the previous file: ") + fileName);
    }
    MainWindowHintText(cWmLogPrefix + QStringLiteral("Saving window positions(") + nrText +
                       (ok ? QStringLiteral(") OK") : QStringLiteral(") FAILED")));
    return ok;
}

void TWindowManager::WindowManager_SaveUserWindows(QObject* Sender) {
    // A missing sender or a missing tag gives 0, which lies outside the range from 1 and does
    // nothing.
    const int tag = Sender ? Sender->property("Tag").toInt() : 0;
    if (tag >= 1 && tag <= cWindowManagerUserLayouts) WindowManager_SaveWindowSettings(tag);
}

void TWindowManager::WindowManager_Activate_User(QObject* Sender) {
    const int tag = Sender ? Sender->property("Tag").toInt() : 0;
    if (tag >= 1 && tag <= cWindowManagerUserLayouts) WindowManager_RestoreWindowSettings(tag);
}

// ---------------------------------------------------------------------------
// Restoring
// ---------------------------------------------------------------------------

bool TWindowManager::WindowManager_RestoreWindowSettings(int Nr) {
    if (FBusy || !GlobalMediaManager || WindowLayoutState.load() == 4) return false;
    FBusy = true;
    SystemMessageProcessingCounter_Change(true);
    // Read once at the beginning, so that the switches, the placement and the final redraw all go
    // by the same answer even if the flag changes during the restore.
    const bool startingUp = ApplicationFormClosed.load();
    // Nr is captured by reference on purpose: the guard has to see the effective number. A restore
    // of -1 in full screen becomes -2 below, and only then does Nr < -1 ask for the redraw. FBusy
    // is released last, so nothing can start a save or restore during the redraw.
    const auto done = qScopeGuard([this, startingUp, &Nr] {
        WindowLayoutState.store(0);
        SystemMessageProcessingCounter_Change(false);
        if (startingUp || Nr < -1) GlobalRedrawWindows(true);
        FBusy = false;
    });
    Nr = EffectiveLayoutNr(Nr);
    const bool fullScreen = wmOutputFullScreen();
    const QString nrText = QString::number(Nr);
    MainWindowHintText(cWmLogPrefix + QStringLiteral("Restoring window positions(") + nrText + QStringLiteral(")..."));

    // The switches hold only for the restore of the start-up.
    const bool maximize = startingUp && FSwitchMaximize;
    const bool screenOnly = startingUp && FSwitchScreenOnly;
    const bool hideScreen = startingUp && FSwitchHide;
    QWidget* output = OutputWindow();
    bool ok = false;
    if (!LayoutUsable(Nr, fullScreen)) {
        // A layout file that is missing or damaged (its section, the main or
        // the output window's entries gone) would leave windows hidden: the
        // standard arrangement shows every window instead. A damaged file is
        // kept aside.
        const QString file = LayoutFileName(Nr);
        QString note = QStringLiteral("missing");
        if (QFileInfo::exists(file)) {
            const QString aside = file + QStringLiteral(".damaged");
            // QFile::rename does not replace an existing file, so an older damaged copy has to go
            // first. Only the latest one is kept.
            QFile::remove(aside);
            note = QFile::rename(file, aside) ? QStringLiteral("damaged, kept as ") + aside : QStringLiteral("damaged");
        }
        MainWindowHintText(cWmLogPrefix + QStringLiteral("Restoring window positions(") + nrText +
                           QStringLiteral("): the layout file ") + file + QStringLiteral(" is ") + note +
                           QStringLiteral(" -> standard arrangement"));
        WindowLayoutState.store(0);
        // The arrangement leaves WindowLayoutState at 3 when it is called directly. Called from
        // here it ends at 0, because the guard above resets it on return.
        WindowManager_ArrangeWindows_Zuzezuvo();
        MainWindowHintText(cWmLogPrefix + QStringLiteral("Restoring window positions(") + nrText +
                           QStringLiteral(") OK"));
        return true;
    }
    try {
        TQMXIniFile ini(LayoutFileName(Nr));
        const QString section = wmSection(Nr);
        // The forms are copied out of the global list first: docking and showing them runs other
        // code that could alter that list during the loop, and the later activation needs the same
        // order again.
        QList<QWidget*> forms;
        if (GlobalFormList)
            for (const QPointer<QObject>& entry : *GlobalFormList)
                if (auto* form = qobject_cast<QWidget*>(entry.data()); form && !form->objectName().isEmpty())
                    forms << form;

        // Runs parallel to forms: each way through the loop below must append exactly one value,
        // also before a continue, or the activation would read the entry of another form.
        QList<bool> restoredOrVisible;
        for (QWidget* form : forms) {
            const QString n = wmKeyPrefix(form);
            bool restore = ini.ReadBool(section, n + QStringLiteral("Stored"), false);
            // Where the entry is missing, a tool window stays as visible as it is now, while other
            // forms are shown.
            bool visible = ini.ReadBool(section, n + QStringLiteral("IsVisible"),
                                        qobject_cast<TFormZELToolsWindow*>(form) ? form->isVisible() : true);
            if (fullScreen && form == output) {
                // The renderer keeps the full-screen output where it is.
                restoredOrVisible << true;
                continue;
            }
            if (!restore) {
                // A form the layout does not know is left alone, but it can still be activated
                // below if it is visible.
                restoredOrVisible << form->isVisible();
                continue;
            }
            // The default -1 stands for neither minimized nor maximized, so the form comes up in
            // its normal state.
            int state = ini.ReadInteger(section, n + QStringLiteral("State"), -1);
            if (maximize && form == output) state = 2;
            const int border = ini.ReadInteger(section, n + QStringLiteral("Borderstyle"), wmBorderStyle(form));
            int monitor = ini.ReadInteger(section, n + QStringLiteral("Monitor"), 0);
            // A screen that is no longer connected is replaced by the first one. The fractions
            // then apply to that screen's work area.
            if (monitor < 0 || monitor >= QGuiApplication::screens().size()) monitor = 0;
            QRect work = wmWorkArea(monitor);
            const double lf = ini.ReadFloat(section, n + QStringLiteral("Left"), 0);
            const double tf = ini.ReadFloat(section, n + QStringLiteral("Top"), 0);
            const double rf = ini.ReadFloat(section, n + QStringLiteral("Width"), 1);
            const double bf = ini.ReadFloat(section, n + QStringLiteral("Height"), 1);
            wmApplyStayOnTop(form,
                             ini.ReadInteger(section, n + QStringLiteral("FormStyle"), wmStayOnTop(form) ? 3 : 0) == 3);
            // Only whether the name is empty matters here; the form always goes into the tools
            // container, whatever name was stored. A tool window without the entry counts as
            // docked.
            const QString dockedTo = ini.ReadString(
                section, n + QStringLiteral("DockedTo"),
                qobject_cast<TFormZELToolsWindow*>(form) ? QStringLiteral("PageControl_ToolsWindow") : QString());
            QRect rect = wmFractionRect(form, work, lf, tf, rf, bf);

            // In full screen no window is placed onto a monitor the renderer uses.
            if (!startingUp && fullScreen && form != output) {
                const auto& rendered = RendererServices().MonitorIsRendered;
                const int onMonitor = wmScreenIndexOf(rect);
                // Without the hook no monitor counts as rendered, and the form stays where it was
                // stored.
                if (CallOr(rendered, false, onMonitor)) {
                    int free = -1;
                    for (int i = 0; i < QGuiApplication::screens().size() && free < 0; ++i)
                        if (!CallOr(rendered, false, i)) free = i;
                    if (free < 0) {
                        visible = false;
                    } else {
                        // The same fractions are applied to the first free monitor, so the form
                        // keeps its relative place: a left edge of 0.6 lies 768 pixels in on a
                        // screen 1280 wide. When each monitor is rendered the form is hidden
                        // instead.
                        work = wmWorkArea(free);
                        rect = wmFractionRect(form, work, lf, tf, rf, bf);
                    }
                }
            }

            if (dockedTo.isEmpty()) {
                // A docked form floats again.
                if (!form->isWindow()) form->setParent(nullptr, Qt::Window);
                // The order decides when both switches are given: the output window is first
                // picked as the only visible one and then hidden as well.
                if (screenOnly) visible = form == output;
                if (hideScreen && form == output) visible = false;
                // The frame is changed before the form is placed, because the margins used for the
                // placement depend on it.
                wmApplyBorderStyle(form, border);
                // The rectangle has to be set in the normal state, as it is the one the form
                // returns to after being maximized or minimized. The stored state therefore
                // follows only after it.
                if (form->isMaximized() || form->isMinimized()) form->setWindowState(Qt::WindowNoState);
                wmSetFrameRect(form, rect);
                if (visible) {
                    if (state == 1)
                        form->setWindowState(Qt::WindowMinimized);
                    else if (state == 2)
                        form->setWindowState(Qt::WindowMaximized);
                }
            } else {
                wmApplyBorderStyle(form, border);
                CallIfSet(ToolWindowsServices().DockIntoToolsContainer, form);
            }
            if (auto* zel = qobject_cast<TFormZEL*>(form)) zel->NeedsCheckBoundsRect = true;
            // A docked form on a page that is not active counts as shown here; isVisible() would
            // call it hidden.
            if (wmIsShown(form) != visible) form->setVisible(visible);
            restoredOrVisible << true;
        }
        if (auto* container =
                qobject_cast<TFormZELToolsContainer*>(FormByName(QStringLiteral("FormZELToolsContainer")))) {
            container->SortPages();
            container->SetTabsVisible(true);
        }
        // The page is given as a number, whose meaning depends on the order of the pages, so it is
        // set after they were docked and sorted.
        CallIfSet(ToolWindowsServices().SetToolsContainerActivePage,
                  ini.ReadInteger(section, QStringLiteral("FormZELToolsContainerActivePage"), 0));

        // Activations from the last form to the first: the first one found
        // ends them.
        for (qsizetype i = forms.size() - 1; i >= 0; --i) {
            QWidget* form = forms.at(i);
            if (!restoredOrVisible.at(i) || !form->isVisible()) continue;
            // Without an entry the main window counts as the active one. Going backwards, the loop
            // also stops at the output window, so a form marked active but standing before it in
            // the list is not reached.
            const bool active =
                ini.ReadBool(section, wmKeyPrefix(form) + QStringLiteral("Active"), form == FMainWindow);
            if (screenOnly) {
                if (form == output) Activate_AForm(form, false, false);
                continue;
            }
            if (active || form == output) {
                Activate_AForm(form, false, false);
                break;
            }
        }
        if (output && output->isVisible() && (screenOnly || (FMainWindow && !FMainWindow->isVisible()) || fullScreen))
            output->setFocus();
        CallIfSet(MainWindowServices().RefreshScreenOnly);
        ok = true;
    } catch (const std::exception& e) {
        MainWindowHintText(cWmLogPrefix + QStringLiteral("Restoring window positions(") + nrText +
                           QStringLiteral(") Exception: ") + QString::fromLocal8Bit(e.what()));
    }
    MainWindowHintText(cWmLogPrefix + QStringLiteral("Restoring window positions(") + nrText +
                       (ok ? QStringLiteral(") OK") : QStringLiteral(") FAILED")));
    return ok;
}

bool TWindowManager::LayoutUsable(int Nr, bool FullScreen) const {
    const QString file = LayoutFileName(Nr);
    // A missing file is already unusable, as is a directory of that name.
    if (!QFileInfo(file).isFile()) return false;
    try {
        // Read from a copy: the INI object writes its file back (and puts a
        // damaged one aside), and the file itself is to be kept as it is.
        QTemporaryDir scratch;
        const QString copy = scratch.filePath(QStringLiteral("layout.ini"));
        if (!scratch.isValid() || !QFile::copy(file, copy)) return false;
        // Declared after the temporary folder and so destroyed before it: whatever the object
        // writes back still lands in the folder and disappears with it.
        const TQMXIniFile ini(copy);
        const QString section = wmSection(Nr);
        if (!ini.SectionExists(section)) return false;
        const auto stored = [&](const QWidget* Form) {
            // A window that does not exist counts as stored, since there is nothing to restore for
            // it.
            return !Form || ini.ValueExists(section, wmKeyPrefix(Form) + QStringLiteral("Stored"));
        };
        // In full screen the restore does not touch the output window, so its missing entry does
        // no harm there.
        return stored(FMainWindow) && (FullScreen || stored(OutputWindow()));
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Standard arrangement
// ---------------------------------------------------------------------------

void TWindowManager::ArrangeFormRelative(QWidget* AForm, const QRect& BaseRect, Qt::WindowState State, bool StayOnTop,
                                         double LF, double TF, double RF, double BF) {
    // Callers pass the main window and the tools container without a check; one that does not
    // exist is simply left out.
    if (!AForm) return;
    if (!AForm->isWindow()) {
        // Taking the form out of its parent turns it into a window of its own and hides it; the
        // show at the end brings it back. Its other flags are kept.
        AForm->setParent(nullptr, AForm->windowFlags() | Qt::Window);
    }
    const QRect rect = wmFractionRect(AForm, BaseRect, LF, TF, RF, BF);
    if (AForm->isMaximized() || AForm->isMinimized()) AForm->setWindowState(Qt::WindowNoState);
    // A change of the window flags makes a new native window: it comes first.
    wmApplyStayOnTop(AForm, StayOnTop);
    wmSetFrameRect(AForm, rect);
    // The state follows the rectangle, so that the rectangle remains the one the form returns to.
    if (State != Qt::WindowNoState) AForm->setWindowState(State);
    AForm->show();
}

void TWindowManager::WindowManager_ArrangeWindows_Zuzezuvo() {
    if (WindowLayoutState.load() == 4) return;
    WindowLayoutState.store(4);
    // Ends at 3 and not at 0, which tells a finished standard arrangement from the result of a
    // save.
    const auto arranged = qScopeGuard([] { WindowLayoutState.store(3); });
    const bool fullScreen = wmOutputFullScreen();
    QWidget* output = OutputWindow();
    int baseScreen = FMainWindow ? wmScreenIndexOf(FMainWindow->frameGeometry()) : 0;
    // The windows go to the first screen that does not hold the full-screen output. With a single
    // screen the main window's screen remains the base.
    if (fullScreen && output) {
        const int outputScreen = wmScreenIndexOf(output->frameGeometry());
        for (int i = 0; i < QGuiApplication::screens().size(); ++i)
            if (i != outputScreen) {
                baseScreen = i;
                break;
            }
    }
    const QRect base = wmWorkArea(baseScreen);
    // The main window takes the left 60 percent, the output the upper right and the tools
    // container the rest below it. On a work area of 1920 x 1080 from 0, 0 that is x up to 1151
    // for the main window, and from x = 1152 the output down to y = 431 and the container from y =
    // 432.
    ArrangeFormRelative(FMainWindow, base, Qt::WindowNoState, false, 0, 0, 0.6, 1.0);
    if (output && !fullScreen)
        ArrangeFormRelative(output, base, Qt::WindowNoState, wmStayOnTop(output), 0.6, 0, 1.0, 0.4);
    QWidget* container = FormByName(QStringLiteral("FormZELToolsContainer"));
    ArrangeFormRelative(container, base, Qt::WindowNoState, false, 0.6, 0.4, 1.0, 1.0);
    const auto& dock = ToolWindowsServices().DockIntoToolsContainer;
    if (GlobalFormList) {
        for (const QPointer<QObject>& entry : *GlobalFormList) {
            auto* form = qobject_cast<QWidget*>(entry.data());
            if (!form) continue;
            if (qobject_cast<TFormZELToolsWindow*>(form) && form != container) {
                // Without a tools container the tool windows take its place.
                if (dock)
                    dock(form);
                else
                    ArrangeFormRelative(form, base, Qt::WindowNoState, wmStayOnTop(form), 0.6, 0.4, 1.0, 1.0);
            }
            // Forms that were hidden are shown too, since this arrangement is also the way back
            // from a layout that cannot be used.
            if (!form->isVisible()) form->show();
            form->update();
        }
    }
    CallIfSet(ToolWindowsServices().SetToolsContainerActivePage, 0);
    if (FMainWindow) FMainWindow->show();
    CallIfSet(MainWindowServices().RefreshScreenOnly);
}

// ---------------------------------------------------------------------------
// Activation
// ---------------------------------------------------------------------------

bool TWindowManager::Activate_AForm(QWidget* AForm, bool AllowHide, bool Force) {
    if (!AForm) return false;
    bool result = false;
    try {
        QWidget* output = OutputWindow();
        const bool fullScreen = wmOutputFullScreen();
        // A maximized window that stays on top counts as active even without the focus, because it
        // already covers its screen.
        const bool countsActive =
            (AForm->isActiveWindow() && AForm->isVisible()) ||
            (AForm->isVisible() && AForm->isMaximized() && wmStayOnTop(AForm) && !AForm->isMinimized());
        // Three cases: an active form is left alone, or minimized when AllowHide is set, so that
        // the same shortcut toggles it; AllowHide together with Force minimizes in any case; Force
        // alone activates even an active form. Docked forms and the full-screen output are not
        // minimized. The result is false on this branch.
        if ((countsActive && !Force) || (AllowHide && Force)) {
            if (AllowHide && AForm->isWindow() && ((AForm->isVisible() && !AForm->isMinimized()) || Force) &&
                !(AForm == output && fullScreen))
                AForm->showMinimized();
        } else {
            const bool overlapsOutput = output && AForm != output && output->isVisible() &&
                                        AForm->frameGeometry().intersects(output->frameGeometry());
            // In full screen a form that would cover the output is neither shown nor brought back
            // from minimized. One that is already visible is still raised below.
            if (AForm == output || !fullScreen || !overlapsOutput) {
                if (!AForm->isWindow()) {
                    // For a docked form its page has to be the active one first, and the window
                    // around it has to be shown; otherwise the form stays invisible and the
                    // activation below is skipped.
                    wmShowDockedPage(AForm);
                    if (!AForm->window()->isVisible()) AForm->window()->show();
                }
                if (!AForm->isVisible()) AForm->show();
                if (AForm->isMinimized()) {
                    const auto* zel = qobject_cast<TFormZEL*>(AForm);
                    AForm->setWindowState(zel ? zel->MerkerWindowState() : Qt::WindowNoState);
                    // The remembered state can itself be minimized, in which case the form would
                    // stay down; the normal state then brings it up.
                    if (AForm->isMinimized()) AForm->setWindowState(Qt::WindowNoState);
                }
            }
            if (AForm->isVisible() && !AForm->isMinimized()) {
                // For a docked form this is the window that contains it, since only top-level
                // windows can be raised and activated.
                QWidget* window = AForm->window();
                window->raise();
                window->activateWindow();
                result = true;
            }
        }
        CallIfSet(MainWindowServices().RefreshScreenOnly);
        // Only the step from 0 to 1 is made here. The activations a restore does itself run under
        // FBusy and leave the state alone, so they do not pass for a change that came after it.
        if (WindowLayoutState.load() == 0 && !ExclusiveCommandAccessCounter_IsActive() && !FBusy)
            WindowLayoutState.store(1);
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("Activate_AForm exception: ") + QString::fromLocal8Bit(e.what()));
    }
    return result;
}

// AllowHide without Force makes each of these shortcuts a toggle: the first press brings the
// window up, a second one minimizes it while it is active. A name that finds no form passes null
// and does nothing.
void TWindowManager::Activate_MainForm() { Activate_AForm(FMainWindow, true, false); }
void TWindowManager::Activate_MirevoOutputwindow() { Activate_AForm(OutputWindow(), true, false); }
void TWindowManager::Activate_ToolsWindow() {
    Activate_AForm(FormByName(QStringLiteral("FormZELToolsContainer")), true, false);
}
void TWindowManager::Activate_Explorer() { Activate_AForm(FormByName(QStringLiteral("FormExplorer")), true, false); }
void TWindowManager::Activate_ControlCenter() {
    Activate_AForm(FormByName(QStringLiteral("FormComments")), true, false);
}

void TWindowManager::Windows_Stayontop() {
    if (FMainWindow) wmApplyStayOnTop(FMainWindow, !wmStayOnTop(FMainWindow));
}
