/*
 * Implements the program's Screen window, which displays the rendered picture, together with free
 * functions that do its sizing arithmetic. Window events and a periodic idle pass drive it: events
 * react at once to dragging, sizing, camera keys and clicks, while IdleAction brings buttons,
 * caption, border style, aspect ratio, cursor and paint mode back in line with the current
 * settings. Settings and commands pass through service tables of callbacks, so the window mostly
 * forwards wishes and reads the result back. Entering full screen first remembers the windowed
 * state, and leaving restores it and then defends those bounds for a few seconds against late
 * window manager answers. FFullscreen_Actually tells which of the two modes applies, and most
 * handlers test it first. FOldMausPos is shared by the move button, the camera drag and the click
 * test.
 */
#include "mainwindow/Form_MirevoOutput.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "project/OpenProjects.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

// A QPointer turns null by itself when the window is destroyed, so Instance() cannot hand out a
// dangling pointer.
QPointer<TFormMirevoOutput> g_outputWindow;

const QString cScreenLogSource = QStringLiteral("ZEL Screen");
const QString cScreenCaption = QStringLiteral("Screen");
// Clicks up to this long after the click that activated the window are
// taken as part of it; a press handled this long after the activation may
// be that click.
constexpr quint64 cActivatingClickGuardMS = 200;

void screenLog(const QString& Text) { GlobalApplicationHintText(Text, true, cScreenLogSource); }

bool screenDeviceReady() { return CallOr(RendererServices().DeviceReady, false); }
bool screenEnabled() { return CallOr(VisualOutputServices().VisualOutputEnabled, false); }
bool screenFullScreen() { return CallOr(VisualOutputServices().FullScreen, false); }

// An index outside the list, negative ones included, falls back to the first screen: with two
// screens, index 2 gives screen 0. Null is returned only when there are no screens.
QScreen* screenByIndex(int Index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return nullptr;
    return Index >= 0 && Index < screens.size() ? screens.at(Index) : screens.first();
}

// The button belongs to Parent through Qt's object tree, so callers keep the pointer without
// deleting it.
QToolButton* makeScreenButton(QWidget* Parent, const char* Name, const QString& Caption, const QString& Hint,
                              bool Checkable) {
    auto* button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Caption);
    button->setToolTip(Hint);
    button->setCheckable(Checkable);
    button->setAutoRaise(true);
    return button;
}

// The free-camera keys: the controller, its target speed while the key is
// down, its maximum and its acceleration time.
struct TCameraKey {
    int Key;
    int Controller;
    double Target;
    double Maximum;
    int AccelerationMS;
};
// Opposing keys share a controller and differ in the sign of Target. Releasing either one sets
// that controller's target to 0, even while the opposite key is still down.
constexpr TCameraKey cCameraKeys[] = {
    {Qt::Key_Shift, PositionY_Input, 10, 100, 50000},   {Qt::Key_Control, PositionY_Input, -10, 100, 50000},
    {Qt::Key_Left, PositionX_Input, -10, 100, 50000},   {Qt::Key_Right, PositionX_Input, 10, 100, 50000},
    {Qt::Key_Up, PositionZ_Input, 10, 100, 50000},      {Qt::Key_Down, PositionZ_Input, -10, 100, 50000},
    {Qt::Key_PageDown, RotationZ_Input, -50, 50, 5000}, {Qt::Key_Delete, RotationZ_Input, 50, 50, 5000},
};

// The result points into the constant table, so it stays valid and must not be freed. Null means
// the key does not steer the camera.
const TCameraKey* cameraKey(int Key) {
    for (const TCameraKey& k : cCameraKeys)
        if (k.Key == Key) return &k;
    return nullptr;
}

// Rounded to the nearest integer, ties to even.
int roundOutput(double Value) { return int(std::nearbyint(Value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Sizing rules
// ---------------------------------------------------------------------------

QRect OutputAspectSizingRect(const QRect& Proposed, int Edges, const QPoint& Cursor, double R, const QSize& Border,
                             const QRect& Area) {
    // A ratio of 0 is how KeptAspectRatio says that no ratio is to be kept, and the proposal then
    // passes unchanged.
    if (R <= 0 || Edges == oseNone) return Proposed;
    // A proposal that lies wholly outside the area is not cut, since the intersection would be
    // empty and leave no size to work with.
    const QRect cut = Proposed.intersects(Area) ? Proposed.intersected(Area) : Proposed;
    int left = cut.left(), top = cut.top(), width = cut.width(), height = cut.height();
    // These edges are exclusive, one past QRect::right() and QRect::bottom(), so that left = right
    // - w below gives exactly w pixels.
    const int right = left + width, bottom = top + height;
    const QPoint m = cut.center();
    const int bw = Border.width(), bh = Border.height();
    // At a corner the horizontal edge decides: the width leads and the height follows. The ratio
    // applies to the client area, so the border is taken off first and added back. With a 16x39
    // border and R = 16/9, a width of 656 gives 640 / R + 39 = 399.
    if (Edges & (oseLeft | oseRight)) {
        int h = roundOutput((width - bw) / R + bh);
        int w = width;
        // When the derived height does not fit, the height is capped and the width follows
        // instead. With R = 2, no border and an area of 1000x400, a width of 1000 asks for 500, is
        // capped at 400 and becomes 800 wide. A cursor in the left half means the right edge stays
        // put.
        if (h > Area.height()) {
            h = Area.height();
            w = roundOutput((h - bh) * R + bw);
            if (Cursor.x() < m.x()) left = right - w;
        }
        // A cursor in the upper half keeps the bottom edge fixed and moves the top, otherwise the
        // top stays.
        if (Cursor.y() < m.y()) top = bottom - h;
        width = w;
        height = h;
        // Shifted vertically into the area.
        if (top < Area.top())
            top = Area.top();
        else if (top + height > Area.top() + Area.height())
            top = Area.top() + Area.height() - height;
    } else {
        // Only the top or bottom edge moved, so the height leads here. With R = 2 and no border, a
        // height of 300 gives a width of 600.
        int w = roundOutput((height - bh) * R + bw);
        int h = height;
        if (w > Area.width()) {
            w = Area.width();
            h = roundOutput((w - bw) / R + bh);
            if (Cursor.y() < m.y()) top = bottom - h;
        }
        if (Cursor.x() < m.x()) left = right - w;
        width = w;
        height = h;
        // Shifting is enough at this point, because the width has already been capped to the width
        // of the area.
        if (left < Area.left())
            left = Area.left();
        else if (left + width > Area.left() + Area.width())
            left = Area.left() + Area.width() - width;
    }
    return QRect(left, top, width, height);
}

// Tests four bands of 10 pixels along the inside of the frame, and two adjoining bands combine
// into a corner. For left 100 and width 200 the left band is 100 to 109 and the right band 291 to
// 300. The window's minimum size of 100x100 keeps opposite bands from overlapping.
int OutputSizingEdgesAt(const QRect& Bounds, const QPoint& P) {
    constexpr int zone = 10;
    const int left = Bounds.left(), top = Bounds.top();
    const int right = left + Bounds.width(), bottom = top + Bounds.height();
    int edges = oseNone;
    if (left <= P.x() && P.x() < left + zone) edges |= oseLeft;
    if (right - zone < P.x() && P.x() <= right) edges |= oseRight;
    if (top <= P.y() && P.y() < top + zone) edges |= oseTop;
    if (bottom - zone < P.y() && P.y() <= bottom) edges |= oseBottom;
    return edges;
}

// Moves only the grabbed edges by Delta and then lets the other dimension follow the ratio. An R
// of 0 skips that second step, so both dimensions can change freely.
QRect OutputEdgeSizingRect(const QRect& Bounds, int Edges, const QPoint& Delta, const QPoint& Cursor, double R,
                           const QRect& Area) {
    int left = Bounds.left(), top = Bounds.top();
    int right = left + Bounds.width(), bottom = top + Bounds.height();
    if (Edges & oseLeft) left += Delta.x();
    if (Edges & oseRight) right += Delta.x();
    if (Edges & oseTop) top += Delta.y();
    if (Edges & oseBottom) bottom += Delta.y();
    // An edge counts only if it is grabbed and the mouse moved along its axis. When a corner moves
    // along both axes, the horizontal movement wins in the chain below.
    const bool horizontal = (Edges & (oseLeft | oseRight)) && Delta.x() != 0;
    const bool vertical = (Edges & (oseTop | oseBottom)) && Delta.y() != 0;
    if (R > 0 && horizontal) {
        // With R = 2 and a 400x200 rectangle at the origin, dragging the right edge by 100 makes
        // it 500 wide and 250 high. A cursor below the middle keeps the top and moves the bottom
        // to 250, one above it moves the top instead.
        const int h = roundOutput((right - left) / R);
        if (Cursor.y() > (top + bottom) / 2)
            bottom = top + h;
        else
            top = bottom - h;
    } else if (R > 0 && vertical) {
        // The same the other way round: dragging the bottom of that 400x200 rectangle to 300 gives
        // a width of 600, added on the side where the cursor is.
        const int w = roundOutput((bottom - top) * R);
        if (Cursor.x() > (left + right) / 2)
            right = left + w;
        else
            left = right - w;
    }
    return QRect(left, top, right - left, bottom - top).intersected(Area);
}

// Moves the rectangle without ever changing its size. Both sides of each comparison use QRect's
// inclusive edges, so a rectangle that ends exactly on the area's last pixel is not moved.
QRect OutputShiftInside(const QRect& Rect, const QRect& Area) {
    QRect r = Rect;
    if (r.left() < Area.left()) r.moveLeft(Area.left());
    if (r.right() > Area.right()) r.moveRight(Area.right());
    if (r.top() < Area.top()) r.moveTop(Area.top());
    if (r.bottom() > Area.bottom()) r.moveBottom(Area.bottom());
    return r;
}

// Remembers a size the program has set, so that the window system's later answer can be told from
// sizing by the user. The list is bounded: once kKept sizes wait, the oldest makes room.
void TOutputAskedSizes::Asked(const QSize& Size) {
    if (FSizes.size() >= kKept) FSizes.erase(FSizes.begin());
    FSizes.push_back(Size);
}

// A match uses up its entry and all older ones, since the window system may answer only the later
// of several requests. After asking for A, B and C, an answer of B leaves just C, and a later A
// counts as the user's own size.
bool TOutputAskedSizes::Answers(const QSize& Size) {
    const auto answered = std::find(FSizes.begin(), FSizes.end(), Size);
    if (answered == FSizes.end()) return false;
    FSizes.erase(FSizes.begin(), answered + 1);
    return true;
}

// The child panels are built hidden. Which of them shows is decided later by the idle pass, once
// the state of the renderer and the settings can be asked for.
TFormMirevoOutput::TFormMirevoOutput(QWidget* AOwner) : TFormZEL(AOwner) {
    screenLog(QStringLiteral("Creating Screen window"));
    setObjectName(QStringLiteral("FormMirevoOutput"));
    setWindowTitle(cScreenCaption);
    setMinimumSize(100, 100);
    // Without tracking, Qt reports moves only while a button is down. The sizing cursor at the
    // edges and the timer that hides the pointer both need the moves in between.
    setMouseTracking(true);
    // Qt does not erase the background before a paint. paintEvent therefore has to cover the whole
    // window itself or leave it to the renderer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    g_outputWindow = this;
    FUsesWindowManager = true;
    SetIsRenderedWindow(true);
    SetAcceptOLE_WM_DropFiles(true);
    // Drop positions arrive relative to the window, while the drop service is given screen
    // coordinates.
    OnDragDrop = [this](QWidget*, const QStringList& Files, int X, int Y) {
        ProcessDroppedFiles(Files, mapToGlobal(QPoint(X, Y)));
    };
    resize(640, 360);

    Panel_EnableScreen = new QLabel(QStringLiteral("Screen disabled"), this);
    Panel_EnableScreen->setObjectName(QStringLiteral("Panel_EnableScreen"));
    Panel_EnableScreen->setToolTip(QStringLiteral("Double click to enable the screen"));
    Panel_EnableScreen->setAlignment(Qt::AlignCenter);
    Panel_EnableScreen->setAutoFillBackground(true);
    // Mouse events pass through the label to the window, whose mouseDoubleClickEvent enables the
    // output while this panel is visible. Without it the double click promised in the hint would
    // land on the label.
    Panel_EnableScreen->setAttribute(Qt::WA_TransparentForMouseEvents);
    Panel_EnableScreen->hide();

    Panel_ScreenButtons = new QWidget(this);
    Panel_ScreenButtons->setObjectName(QStringLiteral("Panel_ScreenButtons"));
    // A window of its own: the renderer presents into this window's surface
    // and would draw over a bar painted into it. Filled, as nothing shows
    // through a window of its own.
    Panel_ScreenButtons->setAttribute(Qt::WA_NativeWindow);
    Panel_ScreenButtons->setAutoFillBackground(true);
    auto* buttons = new QHBoxLayout(Panel_ScreenButtons);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(1);
    QMXSpeedButton_ToggleInfos = makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_ToggleInfos",
                                                  QStringLiteral("i"), QStringLiteral("Show / Hide infos"), true);
    QMXSpeedButton_Fullscreen = makeScreenButton(
        Panel_ScreenButtons, "QMXSpeedButton_Fullscreen", QStringLiteral("select mode"),
        QStringLiteral("Switch to fullscreen mode (SPACE = Start / Pause, ESC or \"f\" = Back to windowed mode)"),
        true);
    QMXSpeedButton_ScreenOnly = makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_ScreenOnly", QStringLiteral("O"),
                                                 QStringLiteral("Hide all other windows except screen"), false);
    QMXSpeedButton_MoveWindow =
        makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_MoveWindow", QString(QChar(0x00B0)),
                         QStringLiteral("Move window by dragging this button..."), false);
    QMXSpeedButton_SelectFullscreenResolution =
        makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_SelectFullscreenResolution", QString(QChar(0x00F2)),
                         QStringLiteral("Select resolution for fullscreen mode"), false);
    QMXSpeedButton_AntiAliasing_Enabled = makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_AntiAliasing_Enabled",
                                                           QStringLiteral("AA"), QString(), true);
    QMXSpeedButton_ScreenSettingsDialog =
        makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_ScreenSettingsDialog", QStringLiteral("C"),
                         QStringLiteral("Open screen-settings dialog (showing Colormanagement page)..."), false);
    QMXSpeedButton_RefreshRate =
        makeScreenButton(Panel_ScreenButtons, "QMXSpeedButton_RefreshRate", QStringLiteral("(100Hz)"),
                         QStringLiteral("Fullscreen refresh rate"), false);
    QMXSpeedButton_ScreenOnly->setCheckable(true);
    buttons->addWidget(QMXSpeedButton_ToggleInfos);
    buttons->addWidget(QMXSpeedButton_AntiAliasing_Enabled);
    buttons->addWidget(QMXSpeedButton_ScreenOnly);
    buttons->addWidget(QMXSpeedButton_ScreenSettingsDialog);
    buttons->addWidget(QMXSpeedButton_MoveWindow);
    buttons->addWidget(QMXSpeedButton_Fullscreen);
    buttons->addWidget(QMXSpeedButton_SelectFullscreenResolution);
    buttons->addWidget(QMXSpeedButton_RefreshRate);
    QMXSpeedButton_RefreshRate->hide();
    // The button's mouse events go through eventFilter, which turns a drag on it into a move of
    // the whole window.
    QMXSpeedButton_MoveWindow->installEventFilter(this);
    // The pressed states of the checkable buttons follow what they show,
    // not the click.
    connect(QMXSpeedButton_ScreenOnly, &QToolButton::clicked, this, [this] {
        CallIfSet(MainWindowServices().ToggleScreenOnly);
        QMXSpeedButton_ScreenOnly->setChecked(CallOr(MainWindowServices().ScreenOnlyActive, false));
    });
    connect(QMXSpeedButton_ScreenSettingsDialog, &QToolButton::clicked, this,
            [] { CallIfSet(MainWindowServices().OpenScreenSettingsDialog); });
    PopupMenu_mirevo_AntiAliasingModes = new QMenu(this);
    PopupMenu_mirevo_AntiAliasingModes->setObjectName(QStringLiteral("PopupMenu_mirevo_AntiAliasingModes"));
    // The menu is emptied and filled anew each time it opens, so it shows the modes known at that
    // moment and entries do not pile up.
    connect(PopupMenu_mirevo_AntiAliasingModes, &QMenu::aboutToShow, this, [this] {
        PopupMenu_mirevo_AntiAliasingModes->clear();
        CallIfSet(VisualOutputServices().Build_AntiAliasingModesSubMenu, PopupMenu_mirevo_AntiAliasingModes);
    });
    connect(QMXSpeedButton_AntiAliasing_Enabled, &QToolButton::clicked, this, [this] {
        QMXSpeedButton_AntiAliasing_Enabled->setChecked(CallOr(RendererServices().AntialiasingModeWanted, 0) > 0);
        PopupMenu_mirevo_AntiAliasingModes->popup(QCursor::pos());
    });
    PopupMenu_FullscreenRefreshrates = new QMenu(this);
    PopupMenu_FullscreenRefreshrates->setObjectName(QStringLiteral("PopupMenu_FullscreenRefreshrates"));
    connect(PopupMenu_FullscreenRefreshrates, &QMenu::aboutToShow, this,
            [this] { PopupMenu_FullscreenRefreshrates->clear(); });
    connect(QMXSpeedButton_RefreshRate, &QToolButton::clicked, this,
            [this] { PopupMenu_FullscreenRefreshrates->popup(QCursor::pos()); });
    PopupMenu_FullscreenResolutions = new QMenu(this);
    PopupMenu_FullscreenResolutions->setObjectName(QStringLiteral("PopupMenu_mirevo_FullscreenResolutions"));
    connect(PopupMenu_FullscreenResolutions, &QMenu::aboutToShow, this, [this] {
        PopupMenu_FullscreenResolutions->clear();
        CallIfSet(VisualOutputServices().FillFullscreenResolutionsMenu, PopupMenu_FullscreenResolutions);
    });
    connect(QMXSpeedButton_SelectFullscreenResolution, &QToolButton::clicked, this,
            [this] { PopupMenu_FullscreenResolutions->popup(QCursor::pos()); });
    // The button is passed along as the sender because MI_InformationsClick ignores anything that
    // is not an action or a tool button.
    connect(QMXSpeedButton_ToggleInfos, &QToolButton::clicked, this,
            [this] { MI_InformationsClick(QMXSpeedButton_ToggleInfos); });
    connect(QMXSpeedButton_Fullscreen, &QToolButton::clicked, this, [this] { MI_SwapFullscreenClick(); });
    Panel_ScreenButtons->adjustSize();
    Panel_ScreenButtons->hide();

    // The context menu of the window. mouseReleaseEvent opens it after a plain right click, and
    // its entries come from the main window at that moment.
    VTHeaderPopupMenu_Screen_FromMainForm = new QMenu(this);
    VTHeaderPopupMenu_Screen_FromMainForm->setObjectName(QStringLiteral("VTHeaderPopupMenu_Screen_FromMainForm"));
    connect(VTHeaderPopupMenu_Screen_FromMainForm, &QMenu::aboutToShow, this, [this] {
        VTHeaderPopupMenu_Screen_FromMainForm->clear();
        CallIfSet(MainWindowServices().FillScreenMenu, VTHeaderPopupMenu_Screen_FromMainForm);
    });

    // Both times start at the present tick, so neither the idle pass nor the hiding of the pointer
    // begins with a waiting period of its own.
    const int64_t now = GlobalGetTickCount();
    FNextIdleTime = now;
    FNextMouseHidingtime = now;
    screenLog(QStringLiteral("Creating Screen window OK"));
}

// Null before a window has been created and again after it has been destroyed, so callers must
// test the result.
TFormMirevoOutput* TFormMirevoOutput::Instance() { return g_outputWindow.data(); }

bool TFormMirevoOutput::GetStayOnTop() const { return CallOr(VisualOutputServices().StayOnTop, false); }

// ---------------------------------------------------------------------------
// Size, screens and states
// ---------------------------------------------------------------------------

void TFormMirevoOutput::SetClientWindowSize(int AWidth, int AHeight) {
    // An unchanged size ends here, which spares the renderer a needless reinitialisation.
    if (width() == AWidth && height() == AHeight) return;
    // The right edge and the top stay where they are.
    const QRect frame = frameGeometry();
    // The left edge takes up the whole change in width. Going from 640 to 600 moves it 40 pixels
    // to the right, which leaves the right edge in place.
    move(frame.left() + (width() - AWidth), frame.top());
    resize(AWidth, AHeight);
    update();
    if (screenEnabled()) CallIfSet(RendererServices().ForceReInitialize, QStringLiteral("Screen clientsize changed"));
}

// The centre of the frame decides, so a window lying across two monitors counts for the one
// holding its middle. A screen not found in the list counts as index 0.
int TFormMirevoOutput::ScreenIndex() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* screen = NearestScreen(frameGeometry().center());
    const int index = screens.indexOf(const_cast<QScreen*>(screen));
    return index < 0 ? 0 : index;
}

void TFormMirevoOutput::PlaceOnScreen(int ScreenIndex) {
    QScreen* target = screenByIndex(ScreenIndex);
    QScreen* current = screenByIndex(this->ScreenIndex());
    // In full screen the window belongs to the screen it was sent to, so the request is dropped
    // rather than put off.
    if (!target || !current || FFullscreen_Actually) return;
    if (isMaximized() || isMinimized()) setWindowState(Qt::WindowNoState);
    const QRect from = current->availableGeometry(), to = target->availableGeometry();
    QRect frame = frameGeometry();
    // The offset from the corner of the usable area is carried over. A window at 100,50 on a
    // screen starting at 0,0 goes to 2020,50 on one starting at 1920,0.
    frame.moveTopLeft(frame.topLeft() - from.topLeft() + to.topLeft());
    // Pulled back so that it does not pass the right or bottom edge.
    if (frame.right() > to.right()) frame.moveRight(std::max(to.left() + frame.width() - 1, to.right()));
    if (frame.bottom() > to.bottom()) frame.moveBottom(std::max(to.top() + frame.height() - 1, to.bottom()));
    // Left and top are corrected last so that they win: a window larger than the target keeps its
    // upper left corner, with the caption, in view.
    frame.moveLeft(std::max(frame.left(), to.left()));
    frame.moveTop(std::max(frame.top(), to.top()));
    // The native window handle is null until the window has been created, hence the test here and
    // in the full-screen methods.
    if (windowHandle()) windowHandle()->setScreen(target);
    move(frame.topLeft());
    NeedsCheckBoundsRect = true;
}

// Does nothing once full screen is active. Switching from one full-screen mode straight to another
// therefore keeps the original windowed bounds instead of storing the full-screen ones.
void TFormMirevoOutput::RememberWindowed() {
    if (FFullscreen_Actually) return;
    FWindowed_State = windowState() & ~Qt::WindowFullScreen;
    // A maximised or minimised window stores its normal geometry. All of these are client
    // rectangles without the frame, which is what setGeometry in LeaveFullscreen expects.
    FWindowed_BoundsRect = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    FWindowed_Frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
}

void TFormMirevoOutput::EnterFullscreenRect(const QRect& Bounds, int ScreenIndex) {
    QScreen* target = screenByIndex(ScreenIndex);
    // Bounds that are invalid or equal the whole screen use true full screen. Anything else, such
    // as 3840x1080 across two monitors, becomes a borderless window of that size.
    if (!Bounds.isValid() || (target && Bounds == target->geometry())) {
        EnterFullscreen(ScreenIndex);
        return;
    }
    // This has to come before the flag is set, because RememberWindowed returns at once when the
    // flag is already true, and before the border is removed, because it stores the border style
    // too.
    RememberWindowed();
    FFullscreen_Actually = true;
    screenLog(QStringLiteral("Screen: fullscreen borderless at %1,%2 %3x%4")
                  .arg(Bounds.x())
                  .arg(Bounds.y())
                  .arg(Bounds.width())
                  .arg(Bounds.height()));
    // Changing a window flag makes Qt hide a visible window, so the show() further down is needed
    // to bring it back.
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) setWindowFlag(Qt::FramelessWindowHint, true);
    if (windowState() != Qt::WindowNoState) setWindowState(Qt::WindowNoState);
    if (target && windowHandle()) windowHandle()->setScreen(target);
    setGeometry(Bounds);
    show();
    raise();
    Panel_ScreenButtons->hide();
    UpdateCaption();
}

void TFormMirevoOutput::EnterFullscreen(int ScreenIndex) {
    QScreen* target = screenByIndex(ScreenIndex);
    // Null only when the system reports no screen at all. The window then stays windowed.
    if (!target) return;
    RememberWindowed();
    FFullscreen_Actually = true;
    screenLog(QStringLiteral("Screen: fullscreen on ") + target->name());
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) setWindowFlag(Qt::FramelessWindowHint, true);
    // Screen and geometry are set before showFullScreen, so the window is already on the wanted
    // monitor when it asks for full screen.
    if (windowHandle()) windowHandle()->setScreen(target);
    setGeometry(target->geometry());
    showFullScreen();
    // WatchScreenGeometry compares against this pointer to tell a full-screen display from a
    // screen the window has returned to.
    FFullscreenScreen = target;
    WatchScreenGeometry(target);
    Panel_ScreenButtons->hide();
    UpdateCaption();
}

// Holds at most one connection: the previous one is ended first, and a null screen just stops the
// watching. In full screen the window follows the screen's new size, for example after a change of
// display mode. Otherwise the news is taken as a chance to restore the windowed bounds.
void TFormMirevoOutput::WatchScreenGeometry(QScreen* Screen) {
    disconnect(FFullscreenScreenWatch);
    if (!Screen) return;
    FFullscreenScreenWatch = connect(Screen, &QScreen::geometryChanged, this, [this, Screen](const QRect& Geometry) {
        if (FFullscreen_Actually && FFullscreenScreen == Screen) {
            if (geometry() != Geometry) setGeometry(Geometry);
            return;
        }
        HoldReturnBounds();
    });
}

// Called when the screen's geometry changes and when the window system moves the window or changes
// its state. Each correction can cause further such events, and the limit of five within 5000 ms
// keeps this from turning into an endless contest with the window manager.
void TFormMirevoOutput::HoldReturnBounds() {
    // Only shortly after leaving full screen, a few times, and never while
    // the user drags the window.
    if (!FReturnBounds.isValid() || !FReturnSince.isValid() || FReturnSince.elapsed() > 5000 ||
        FReturnCorrections >= 5 || FFullscreen_Actually || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // A full-screen state told late by the window manager (it framed the
    // window anew for the display mode given back after it had left full
    // screen): the window asks for its normal state again and returns to
    // its bounds when that comes.
    if (windowState().testFlag(Qt::WindowFullScreen)) {
        // This counts as a correction too, so a window manager that insists on full screen ends up
        // being left alone.
        ++FReturnCorrections;
        setWindowState(Qt::WindowNoState);
        return;
    }
    // A window that is maximised or minimised by now is left so, and bounds that already match use
    // up no correction.
    if (windowState() != Qt::WindowNoState || geometry() == FReturnBounds) return;
    ++FReturnCorrections;
    setGeometry(FReturnBounds);
}

void TFormMirevoOutput::LeaveFullscreen() {
    if (!FFullscreen_Actually) return;
    // Cleared before the calls below, because the resize, move and state handlers they set off
    // read this flag.
    FFullscreen_Actually = false;
    screenLog(QStringLiteral("Screen: windowed"));
    setWindowState(Qt::WindowNoState);
    // The border comes back before the geometry is set. The flag change hides the window, and
    // showMaximized or showNormal at the end shows it again.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) != FWindowed_Frameless)
        setWindowFlag(Qt::FramelessWindowHint, FWindowed_Frameless);
    if (FWindowed_BoundsRect.isValid()) {
        if (QScreen* screen = NearestScreen(FWindowed_BoundsRect.center()); screen && windowHandle())
            windowHandle()->setScreen(screen);
        // Set even for a window that will be maximised, so that it is on its old monitor before it
        // grows.
        setGeometry(FWindowed_BoundsRect);
    }
    if (FWindowed_State & Qt::WindowMaximized)
        showMaximized();
    else
        showNormal();
    FFullscreenScreen = nullptr;
    // An empty rectangle for a maximised window switches HoldReturnBounds off, as there are no
    // bounds to defend.
    FReturnBounds = FWindowed_State & Qt::WindowMaximized ? QRect() : FWindowed_BoundsRect;
    FReturnCorrections = 0;
    // Starts the clock against which HoldReturnBounds measures its 5000 ms.
    FReturnSince.start();
    // A display mode given back is told late: the window returns to its
    // bounds once the screen it returns to has its size again.
    if (FReturnBounds.isValid()) WatchScreenGeometry(NearestScreen(FReturnBounds.center()));
    UpdateCaption();
}

void TFormMirevoOutput::MI_MaximizedClick() {
    if (FFullscreen_Actually) return;
    if (isMaximized()) {
        // Only the state changes here. The border style for the windowed state is put right by
        // ApplyBorderStyle in the next idle pass.
        showNormal();
        return;
    }
    const bool frameless = CallOr(VisualOutputServices().NoBordersIfMaximized, false);
    // The border is changed first, since the change hides the window and showMaximized then shows
    // it in its final form.
    if (windowFlags().testFlag(Qt::FramelessWindowHint) != frameless) setWindowFlag(Qt::FramelessWindowHint, frameless);
    showMaximized();
    NeedsCheckBoundsRect = true;
}

void TFormMirevoOutput::MaximizeByDoubleClick() {
    if (!screenEnabled() || !screenDeviceReady()) return;
    // Both the window's own state and the setting are asked, because the setting can already want
    // full screen before the window has switched, or still want it after.
    if (!FFullscreen_Actually && !screenFullScreen()) MI_MaximizedClick();
    // Also in full screen the arrangement counts as changed.
    if (WindowLayoutState.load() == 0) {
        // The arrangement is marked only while its state is 0, so work already under way is not
        // overwritten. Without a save service the state is set to 1 directly.
        if (MainWindowServices().RequestLayoutSave)
            MainWindowServices().RequestLayoutSave();
        else
            WindowLayoutState.store(1);
    }
}

void TFormMirevoOutput::MI_BlendoutClick() { CallIfSet(VisualOutputServices().ToggleBlendOutScreen); }

// Passes on the opposite of the current setting and leaves the window itself untouched. Without a
// ready device nothing is asked for.
void TFormMirevoOutput::MI_SwapFullscreenClick() {
    if (!screenDeviceReady()) return;
    CallIfSet(VisualOutputServices().SetFullScreen, !screenFullScreen());
}

void TFormMirevoOutput::MI_EnablemirevoClick() {
    CallIfSet(VisualOutputServices().SetVisualOutputEnabled, !screenEnabled());
}

void TFormMirevoOutput::MI_InformationsClick(QObject* Sender) {
    // Only from a menu item or a button.
    if (!qobject_cast<QAction*>(Sender) && !qobject_cast<QToolButton*>(Sender)) return;
    const bool value = !CallOr(RendererServices().InfoMode, false);
    CallIfSet(RendererServices().SetInfoMode, value);
    // The state is read back from the renderer instead of using the value just sent, so the button
    // stays true to it if the renderer did not take the change.
    QMXSpeedButton_ToggleInfos->setChecked(CallOr(RendererServices().InfoMode, false));
}

void TFormMirevoOutput::Toggle_MultiheadMode() { CallIfSet(VisualOutputServices().ToggleMultihead); }

void TFormMirevoOutput::MI_SoftedgeMasks_DefaultBrightnessClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetEdges, 0.0);
}

// For the edges a smaller offset is brighter: two calls starting from 0 give -0.02. The value is
// not limited here.
void TFormMirevoOutput::MI_SoftedgeMasks_BrighterClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetEdges,
              CallOr(VisualOutputServices().SoftedgeCorrectionOffsetEdges, 0.0) - 0.01);
}

void TFormMirevoOutput::MI_SoftedgeMasks_DarkerClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetEdges,
              CallOr(VisualOutputServices().SoftedgeCorrectionOffsetEdges, 0.0) + 0.01);
}

void TFormMirevoOutput::MI_Softedge_NonoverlappedareatodefaultbrightnessClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetCenterBrightness, 0.0);
}

// The centre offset runs the other way from the edge offset: larger is brighter, and the step is
// 1.0 instead of 0.01.
void TFormMirevoOutput::MI_Softedge_NonoverlappedareabrighterClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetCenterBrightness,
              CallOr(VisualOutputServices().SoftedgeCorrectionOffsetCenterBrightness, 0.0) + 1.0);
}

void TFormMirevoOutput::MI_Softedge_NonoverlappedareadarkerClick() {
    CallIfSet(VisualOutputServices().SetSoftedgeCorrectionOffsetCenterBrightness,
              CallOr(VisualOutputServices().SoftedgeCorrectionOffsetCenterBrightness, 0.0) - 1.0);
}

// Not a plain getter: it also brings the base class's desktop setting in line with the renderer's.
// This is why it and MonitorAreaOf are not const.
bool TFormMirevoOutput::GetAllowFullDesktop() {
    const bool value = CallOr(RendererServices().AllowFullDesktop, false);
    if (UseDesktopRect() != value) SetUseDesktopRect(value);
    return value;
}

// What the frame adds in total, both sides together. Borders of 8 pixels and a caption of 31 give
// 16x39, and a frameless window gives 0x0.
QSize TFormMirevoOutput::BorderSize() const { return frameGeometry().size() - geometry().size(); }

// The local rectangle goes in as the place asked about and comes back holding the monitor's area.
QRect TFormMirevoOutput::MonitorAreaOf(const QRect& Rect) {
    QRect area = Rect;
    GetMonitorRect(area, true, GetAllowFullDesktop());
    return area;
}

// Takes the outer rectangle including the frame, whereas setGeometry wants the client area. With a
// client offset of 8,31 and a border of 16x39, an outer 656x399 at 200,100 becomes a client area
// of 640x360 at 208,131.
void TFormMirevoOutput::SetBounds(const QRect& Outer) {
    const QPoint client = geometry().topLeft() - frameGeometry().topLeft();
    setGeometry(QRect(Outer.topLeft() + client, Outer.size() - BorderSize()));
}

// Returns the ratio to enforce, or 0 for none, which the sizing functions take as free sizing. It
// applies only to a windowed screen with an open project and the setting switched on. Writing the
// test as !(r > 0) also turns away a NaN.
double TFormMirevoOutput::KeptAspectRatio(bool CheckMaximized) const {
    const double r = CallOr(VisualOutputServices().AspectRatio, 0.0);
    if (!(r > 0) || !CallOr(VisualOutputServices().KeepAspectRatio, false)) return 0;
    if (FFullscreen_Actually || screenFullScreen()) return 0;
    if (!GlobalMehrspurProjektDateiManager || GlobalMehrspurProjektDateiManager->NoProjectOpen()) return 0;
    if (CheckMaximized && isMaximized()) return 0;
    return r;
}

bool TFormMirevoOutput::KeepsAspectRatio() const {
    return !FFullscreen_Actually && windowState() == Qt::WindowNoState && KeptAspectRatio(true) > 0;
}

// Repeats the condition under which IdleAction makes the same call, so the ratio can be applied
// between two idle passes by the same rule.
void TFormMirevoOutput::KeepAspectRatioNow() {
    if (!FFullscreen_Actually && windowState() == Qt::WindowNoState) KeepAspectRatioInIdle();
}

void TFormMirevoOutput::KeepAspectRatioInIdle() {
    const double r = KeptAspectRatio(true);
    // A difference of one pixel is tolerated. Rounding makes an exact match impossible for many
    // widths, and without the tolerance the window would be resized again on each pass.
    if (r <= 0 || isMinimized() || std::abs(roundOutput(width() / r) - height()) <= 1) return;
    const QRect bounds = frameGeometry();
    const QSize border = BorderSize();
    const QRect area = MonitorAreaOf(bounds);
    // The width leads and the height follows. A client area of 800x600 at 16/9 becomes 800x450,
    // with the border added on top.
    int h = roundOutput((bounds.width() - border.width()) / r + border.height());
    int w = bounds.width();
    if (area.height() < h) {
        h = area.height();
        w = roundOutput(h * r);
    }
    // The upper left corner of the frame stays where it is, only the size changes.
    SetBounds(QRect(bounds.left(), bounds.top(), w, h));
}

void TFormMirevoOutput::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    CallIfSet(MainWindowServices().ProcessDroppedFiles, FileNames, DropPoint);
}

// ---------------------------------------------------------------------------
// Painting and mouse
// ---------------------------------------------------------------------------

QPaintEngine* TFormMirevoOutput::paintEngine() const {
    // Qt's convention for a widget painted natively on screen: with no paint engine a QPainter
    // cannot work on it. paintEvent must therefore return before creating its painter while the
    // attribute is set.
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : TFormZEL::paintEngine();
}

// Runs at the end of the idle pass, after the visibility of bar and panel has been settled,
// because that visibility is part of its decision. Code about to show one of them calls
// LeavePaintOnScreen itself and does not wait for this.
void TFormMirevoOutput::UpdatePaintOnScreen() {
    // While the renderer presents into the window and nothing of Qt's shows
    // over it, the window is painted "on screen": Qt keeps no window-sized
    // backing store (shared with the X server) for a picture it never
    // shows. The bar or the panel shown, or the renderer gone, and the
    // window paints through its backing store again.
    const bool onScreen = CallOr(RendererServices().PresentsIntoOutputWindow, false) &&
                          !Panel_ScreenButtons->isVisible() && !Panel_EnableScreen->isVisible();
    if (!onScreen) {
        LeavePaintOnScreen();
        return;
    }
    if (testAttribute(Qt::WA_PaintOnScreen)) return;
    // A paint through the store still asked for (the bar or panel just
    // hidden) is done first: handled on screen, the request would count as
    // pending ever after and nothing would be painted through the store
    // again (the bar shown next stayed unpainted).
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    setAttribute(Qt::WA_PaintOnScreen, true);
    // The store's image is made again at the window's size on the next
    // paint through it; one pixel is what it holds until then.
    if (QBackingStore* store = backingStore()) store->resize(QSize(1, 1));
}

void TFormMirevoOutput::LeavePaintOnScreen() {
    if (!testAttribute(Qt::WA_PaintOnScreen)) return;
    setAttribute(Qt::WA_PaintOnScreen, false);
    // The backing store was shrunk to one pixel, so a full repaint is requested to give it a
    // picture again.
    update();
}

// Three cases: the renderer presents and only needs to redraw, the renderer has just stopped, or
// the window paints for itself.
void TFormMirevoOutput::paintEvent(QPaintEvent*) {
    if (CallOr(RendererServices().PresentsIntoOutputWindow, false)) {
        // An exposed window shows its swap chain's next image only.
        CallIfSet(RendererServices().RedrawStandingPicture);
        return;
    }
    if (testAttribute(Qt::WA_PaintOnScreen)) {
        // The renderer stopped presenting: the window paints its own picture
        // through its backing store from the next paint on.
        QMetaObject::invokeMethod(
            this, [this] { UpdatePaintOnScreen(); }, Qt::QueuedConnection);
        return;
    }
    QPainter painter(this);
    // Black also covers the case of no ready device or no picture, where nothing further is drawn.
    painter.fillRect(rect(), Qt::black);
    if (!screenDeviceReady()) return;
    const QImage picture = CallOr(RendererServices().PresentedPicture, QImage());
    // The picture is stretched to the window's rectangle whatever its own proportions are. Keeping
    // the ratio is the job of the window's size.
    if (!picture.isNull()) painter.drawImage(rect(), picture);
}

void TFormMirevoOutput::resizeEvent(QResizeEvent* Event) {
    TFormZEL::resizeEvent(Event);
    Panel_EnableScreen->setGeometry(rect());
    // The bar's place depends on the window's width. UpdateScreenButtons puts it back at the right
    // edge when the pointer is near.
    Panel_ScreenButtons->hide();
    CheckCursorVisibility(true);
    // The user sized the window: the client area keeps the picture's ratio,
    // the edges that moved give way. The window system's late answer to a
    // size the program gave is left to the idle pass, which keeps the width
    // (taken for the user's, it made the window narrower and moved it).
    const QRect bounds = frameGeometry();
    if (!Event->spontaneous()) FAskedSizes.Asked(Event->size());
    // Answers is asked only for spontaneous events because it removes the entry it finds. Asking
    // it for the program's own event would use up the record just made.
    const bool byUser = Event->spontaneous() && !FAskedSizes.Answers(Event->size());
    // FApplyingAspect keeps the resize caused by SetBounds below from being corrected a second
    // time inside the first.
    if (byUser && !FApplyingAspect && FLastBounds.isValid() && !isMinimized()) {
        if (const double r = KeptAspectRatio(true); r > 0) {
            int edges = oseNone;
            // The event does not say which edge was dragged, so it is worked out by comparing with
            // the bounds last seen. If none differs, the right edge is assumed and the width
            // leads.
            if (bounds.left() != FLastBounds.left()) edges |= oseLeft;
            if (bounds.right() != FLastBounds.right()) edges |= oseRight;
            if (bounds.top() != FLastBounds.top()) edges |= oseTop;
            if (bounds.bottom() != FLastBounds.bottom()) edges |= oseBottom;
            const QRect target = OutputAspectSizingRect(bounds, edges == oseNone ? int(oseRight) : edges,
                                                        QCursor::pos(), r, BorderSize(), MonitorAreaOf(bounds));
            if (target != bounds) {
                FApplyingAspect = true;
                SetBounds(target);
                FApplyingAspect = false;
            }
        }
    }
    // Read again instead of reusing bounds, as SetBounds may have changed the frame in between.
    FLastBounds = frameGeometry();
}

void TFormMirevoOutput::moveEvent(QMoveEvent* Event) {
    TFormZEL::moveEvent(Event);
    // A window manager that places the window anew as it leaves full
    // screen: it goes back to where it was.
    if (Event->spontaneous()) HoldReturnBounds();
    // A window moved by the user stays on the desktop.
    if (Event->spontaneous() && !FFullscreen_Actually && !isMaximized() && !isMinimized() && screen()) {
        const QRect bounds = frameGeometry();
        // The virtual geometry spans all monitors of the desktop, so a window may lie across two
        // of them and is stopped only at the outer rim.
        const QRect target = OutputShiftInside(bounds, screen()->virtualGeometry());
        if (target != bounds) move(target.topLeft());
    }
    // Keeps the reference for resizeEvent current. Otherwise a plain move would later look as if
    // edges had been dragged.
    FLastBounds = frameGeometry();
}

bool TFormMirevoOutput::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != QMXSpeedButton_MoveWindow) return TFormZEL::eventFilter(Watched, Event);
    // The move button drags the window; on release the window is pulled back
    // onto its monitor.
    switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(Event);
            // False hands the event on to the button, so other mouse buttons behave as usual.
            if (m->button() != Qt::LeftButton) return false;
            FMoveButtonDown = true;
            FOldMausPos = m->globalPosition().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            if (!FMoveButtonDown) return false;
            const QPoint p = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
            // Each step adds the distance from the previous pointer position, which is then
            // replaced by the present one.
            move(pos() + (p - FOldMausPos));
            FOldMausPos = p;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!FMoveButtonDown || static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton) return false;
            FMoveButtonDown = false;
            const QRect bounds = frameGeometry();
            // Uses the area of the window's monitor, a narrower limit than the whole desktop
            // allowed by moveEvent during the drag.
            const QRect target = OutputShiftInside(bounds, MonitorAreaOf(bounds));
            if (target != bounds) move(target.topLeft());
            return true;
        }
        default:
            return false;
    }
}

void TFormMirevoOutput::keyPressEvent(QKeyEvent* Event) {
    // Without user camera control these keys go to the base class like any other key.
    if (const TCameraKey* k = cameraKey(Event->key());
        k && CallOr(VisualOutputServices().UserCameraControlActive, false)) {
        // The camera is switched to free mode before the controller starts, so that the movement
        // acts on the free camera.
        CallIfSet(VisualOutputServices().ActiveCameraToFreeCameraMode);
        CallIfSet(RendererServices().InitInputController, k->Controller, k->Target, k->Maximum, k->AccelerationMS, 100,
                  0);
        Event->accept();
        return;
    }
    TFormZEL::keyPressEvent(Event);
}

void TFormMirevoOutput::keyReleaseEvent(QKeyEvent* Event) {
    if (const TCameraKey* k = cameraKey(Event->key())) {
        // Whatever the setting: the movement stops.
        CallIfSet(RendererServices().SetInputControllerTarget, k->Controller, 0.0);
        // The key is swallowed only in free camera mode. Otherwise the base class sees the release
        // as well.
        if (CallOr(VisualOutputServices().FreeCameraMode, false)) {
            Event->accept();
            return;
        }
    }
    TFormZEL::keyReleaseEvent(Event);
}

void TFormMirevoOutput::changeEvent(QEvent* Event) {
    TFormZEL::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) FActivatingClickTime.reset();
        // Unless a press on the inactive window activated it, the next press
        // may be the one that did: many window managers activate the window
        // first and then hand it the press.
        FActivationHandledTime.reset();
        if (isActiveWindow() && !FActivatingClickTime) FActivationHandledTime = GlobalGetTickCount();
    }
    if (Event->type() != QEvent::WindowStateChange) return;
    NeedsCheckBoundsRect = true;
    // Covers a full-screen state reported late, after the window has already left full screen.
    if (Event->spontaneous()) HoldReturnBounds();
    if (isMaximized()) {
        SetAllowFullMonitorRect(true);
    } else if (isMinimized()) {
        // Minimising during a camera drag would otherwise leave the mouse grabbed and the pointer
        // invisible, since the button's release may never arrive.
        ReleaseCameraDrag();
        CheckCursorVisibility(true);
    } else {
        SetAllowFullMonitorRect(screenFullScreen());
    }
}

void TFormMirevoOutput::showEvent(QShowEvent* Event) {
    TFormZEL::showEvent(Event);
    ReleaseCameraDrag();
}

// Undoes the two lasting effects of a camera drag, the blank cursor and the mouse grab. Each is
// checked first, so a call outside a drag changes nothing.
void TFormMirevoOutput::ReleaseCameraDrag() {
    if (cursor().shape() == Qt::BlankCursor) unsetCursor();
    if (mouseGrabber() == this) releaseMouse();
}

bool TFormMirevoOutput::CameraDragMouseMove(const QPoint& GlobalPos, Qt::MouseButtons Buttons) {
    const QPoint delta = GlobalPos - FOldMausPos;
    if (std::abs(delta.x()) > 1 || std::abs(delta.y()) > 1) CallIfSet(RendererServices().SetPickActualAddress, -1);
    const bool leftHeld = Buttons & Qt::LeftButton;
    const Qt::CursorShape shape = cursor().shape();
    // FLeftMouseButtonDown is not set for the click that activated the window, so that click
    // cannot start a drag. Any cursor other than arrow or blank, such as a sizing one, rules the
    // drag out too.
    if (rect().contains(mapFromGlobal(GlobalPos)) && FLeftMouseButtonDown && leftHeld && !FSizingWindow &&
        CallOr(VisualOutputServices().UserCameraControlActive, false) &&
        (shape == Qt::ArrowCursor || shape == Qt::BlankCursor)) {
        CallIfSet(VisualOutputServices().ActiveCameraToFreeCameraMode);
        QPoint p = GlobalPos;
        if (shape != Qt::BlankCursor && mouseGrabber() != this) {
            // The first step of the drag: the cursor hides and stays here.
            setCursor(Qt::BlankCursor);
            grabMouse();
            FOldMausPos = p;
        }
        // The speed grows with the distance from the anchor, 5 for each pixel: 4 pixels to the
        // right give 20. The vertical difference is taken the other way round, so moving up by 3
        // gives +15.
        CallIfSet(RendererServices().InitInputController, int(RotationX_Input), 5.0 * (p.x() - FOldMausPos.x()), 100.0,
                  500, 500, 100);
        CallIfSet(RendererServices().InitInputController, int(RotationY_Input), 5.0 * (FOldMausPos.y() - p.y()), 100.0,
                  500, 500, 100);
        // The pointer goes back to the anchor after each step. The next distance is measured from
        // there again, and the drag never runs into the edge of the screen.
        QCursor::setPos(FOldMausPos);
        return true;
    }
    // Restores the pointer if the drag ended without a release reaching this window. A cursor
    // blanked by the idle hiding is left alone.
    if (shape == Qt::BlankCursor && !leftHeld && !FCursorHidden) unsetCursor();
    return false;
}

void TFormMirevoOutput::ApplyBorderStyle() {
    if (isMinimized() || screenFullScreen() || FFullscreen_Actually) return;
    const bool frameless = windowFlags().testFlag(Qt::FramelessWindowHint);
    if (windowState() == Qt::WindowNoState) {
        const bool wanted = CallOr(VisualOutputServices().NoBordersIfWindowed, false);
        if (frameless == wanted) return;
        // The bounds stay where they were.
        FWindowed_BoundsRect = frameGeometry();
        // The flag change hides the window, hence the show() after it. SetBounds then applies the
        // old outer rectangle, so the client area grows or shrinks by the size of the border.
        setWindowFlag(Qt::FramelessWindowHint, wanted);
        show();
        SetBounds(FWindowed_BoundsRect);
    } else if (isMaximized()) {
        const bool wanted = CallOr(VisualOutputServices().NoBordersIfMaximized, false);
        if (frameless == wanted) return;
        setWindowFlag(Qt::FramelessWindowHint, wanted);
        showMaximized();
        NeedsCheckBoundsRect = true;
    }
}

void TFormMirevoOutput::EdgeSizingMouseMove(const QPoint& GlobalPos, Qt::MouseButtons Buttons) {
    // A release of the right button can go elsewhere, for example to a menu. The flag is dropped
    // as soon as a move shows neither button held, or sizing would stay blocked.
    if (FRightMouseButtonDown && !(Buttons & (Qt::LeftButton | Qt::RightButton))) FRightMouseButtonDown = false;
    FOldmp = Fmp;
    Fmp = GlobalPos;
    const bool stop = FRightMouseButtonDown || isMinimized() || isMaximized() ||
                      (screenEnabled() && (screenFullScreen() || FFullscreen_Actually));
    const bool leftHeld = Buttons & Qt::LeftButton;
    // The zone is taken while the button is up and kept for the drag.
    if (stop)
        FSizingEdges = oseNone;
    else if (!leftHeld)
        FSizingEdges = OutputSizingEdgesAt(frameGeometry(), GlobalPos);
    // Remembered so that the cursor is reset only when leaving a sizing zone. Resetting it on
    // every move would wipe out the blank cursor of a camera drag.
    const bool wasSizing = FSizingWindow;
    FSizingWindow = FSizingEdges != oseNone;
    if (FSizingWindow) {
        const bool left = FSizingEdges & oseLeft, right = FSizingEdges & oseRight;
        const bool top = FSizingEdges & oseTop, bottom = FSizingEdges & oseBottom;
        Qt::CursorShape shape = Qt::SizeVerCursor;
        if (left || right) {
            shape = Qt::SizeHorCursor;
            // Opposite corners share a shape: top left and bottom right use one diagonal, top
            // right and bottom left the other.
            if (top) shape = left ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
            if (bottom) shape = left ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
        }
        if (cursor().shape() != shape) setCursor(shape);
    } else if (wasSizing) {
        unsetCursor();
    }
    // Hovering over an edge changes just the cursor. The window is sized only while the left
    // button is held and the pointer has really moved.
    if (!FSizingWindow || !leftHeld || Fmp == FOldmp) return;
    const QRect bounds = frameGeometry();
    SetBounds(
        OutputEdgeSizingRect(bounds, FSizingEdges, Fmp - FOldmp, Fmp, KeptAspectRatio(false), MonitorAreaOf(bounds)));
}

// A timestamp of 0 means the time is unknown and never matches. For an activating click at 1000,
// events stamped 1000 to 1199 belong to it. The times are unsigned, so the order has to be tested
// before subtracting, or an earlier event would wrap to a huge difference.
bool TFormMirevoOutput::WithinActivatingClick(const QInputEvent* Event) const {
    const quint64 time = Event->timestamp();
    return time != 0 && FActivatingClickTime && time >= *FActivatingClickTime &&
           time - *FActivatingClickTime < cActivatingClickGuardMS;
}

// Tells whether a press merely activated the window, and remembers its time so that the release
// can be recognised as well. If the activation was handled at tick 5000 and the press at 5050, the
// press is taken as the activating one, and a release stamped 80 ms later still belongs to it.
bool TFormMirevoOutput::TakeActivatingClick(const QMouseEvent* Event) {
    if (WithinActivatingClick(Event)) return true;
    // A second press while the window is still inactive, later than the
    // guard: the first one did not activate it, this one counts.
    if (Event->timestamp() == 0 || FActivatingClickTime || windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    // On the active window only the first press handled soon after the
    // activation is the activating one. After an activation by keyboard or
    // by the program this holds back a click made at once, as it always did.
    const std::optional<int64_t> activated = std::exchange(FActivationHandledTime, std::nullopt);
    if (isActiveWindow() && !(activated && GlobalGetTickCount() - *activated < int64_t(cActivatingClickGuardMS)))
        return false;
    FActivatingClickTime = Event->timestamp();
    return true;
}

void TFormMirevoOutput::mouseDoubleClickEvent(QMouseEvent* Event) {
    // Checked first: while the output is disabled, MaximizeByDoubleClick would return without
    // doing anything.
    if (Event->button() == Qt::LeftButton && Panel_EnableScreen->isVisible()) {
        // "Double click to enable the screen".
        MI_EnablemirevoClick();
        Event->accept();
        return;
    }
    // With the right button also held, the double click is left to the base class, as that
    // combination controls play and pause.
    if (Event->button() == Qt::LeftButton && !(Event->buttons() & Qt::RightButton)) {
        MaximizeByDoubleClick();
        Event->accept();
        return;
    }
    TFormZEL::mouseDoubleClickEvent(Event);
}

void TFormMirevoOutput::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint p = Event->globalPosition().toPoint();
    // Movements of up to two pixels are ignored, so a slight tremble of the mouse does not keep
    // the pointer visible.
    if (std::abs(p.x() - FCP.x()) > 2 || std::abs(p.y() - FCP.y()) > 2) {
        FCP = p;
        FNextMouseHidingtime = GlobalGetTickCount() + CallOr(VisualOutputServices().MouseHidingDelay, 3000);
        if (FCursorHidden) CheckCursorVisibility(false);
    }
    // Sizing has to be worked out before the camera drag, which refuses to start while
    // FSizingWindow is set.
    EdgeSizingMouseMove(p, Event->buttons());
    if (CameraDragMouseMove(p, Event->buttons())) {
        Event->accept();
        return;
    }
    TFormZEL::mouseMoveEvent(Event);
}

void TFormMirevoOutput::mousePressEvent(QMouseEvent* Event) {
    // Asked for every button and before anything else, because the call also updates the record of
    // the activating click.
    const bool activating = TakeActivatingClick(Event);
    if (Event->button() == Qt::LeftButton) {
        // Not the click that activated the window, not during a drag.
        if (!activating && !FLeftMouseButtonDown) {
            FLeftMouseButtonDown = true;
            FOldMausPos = Event->globalPosition().toPoint();
        }
    } else if (Event->button() == Qt::RightButton && (Event->buttons() & Qt::LeftButton)) {
        // Pressing the right button during a left press cancels the pick and the camera drag. Its
        // release then toggles play and pause.
        FLeftMouseButtonDown = false;
    }
    // True only for the right button alone. It marks a possible context menu, which the release
    // opens, and stops edge sizing meanwhile.
    FRightMouseButtonDown = (Event->buttons() & Qt::RightButton) && !(Event->buttons() & Qt::LeftButton);
    TFormZEL::mousePressEvent(Event);
}

void TFormMirevoOutput::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        // A click, not a camera drag: the object there is picked.
        const QPoint moved = Event->globalPosition().toPoint() - FOldMausPos;
        // FOldMausPos still holds the place of the press if no drag took place. A movement of at
        // most one pixel in each direction counts as a click.
        if (FLeftMouseButtonDown && cursor().shape() != Qt::BlankCursor && std::abs(moved.x()) <= 1 &&
            std::abs(moved.y()) <= 1)
            CallIfSet(VisualOutputServices().PickObjectAt, Event->position().toPoint());
        if (FLeftMouseButtonDown || cursor().shape() == Qt::BlankCursor) {
            FLeftMouseButtonDown = false;
            if (!FCursorHidden) unsetCursor();
            // Ends the turning of the camera that the drag had set going.
            CallIfSet(RendererServices().ResetAllInputControllers);
        }
        if (mouseGrabber() == this) releaseMouse();
        setToolTip(QString());
    }
    // The right button released while the left is held toggles play and
    // pause (not for the click that activated the window).
    if (Event->button() == Qt::RightButton && (Event->buttons() & Qt::LeftButton)) {
        FRightMouseButtonDown = false;
        if (!WithinActivatingClick(Event) && GlobalMediaManager)
            GlobalMediaManager->SetStatus(GlobalMediaManager->Status() == msPlaying ? msPaused : msPlaying);
        Event->accept();
        return;
    }
    // The menu opens only when no button remains down. In full screen it is withheld as long as
    // the output is enabled.
    const bool open = FRightMouseButtonDown && Event->buttons() == Qt::NoButton &&
                      !(screenEnabled() && (screenFullScreen() || FFullscreen_Actually));
    FRightMouseButtonDown = false;
    if (open) VTHeaderPopupMenu_Screen_FromMainForm->popup(Event->globalPosition().toPoint());
    TFormZEL::mouseReleaseEvent(Event);
}

// ---------------------------------------------------------------------------
// Cursor, caption and idle pass
// ---------------------------------------------------------------------------

void TFormMirevoOutput::CheckCursorVisibility(bool ForceVisible) {
    if (!ForceVisible && isMinimized()) return;
    // Never while window-layout work is pending.
    const int state = WindowLayoutState.load();
    // For any other state the cursor is left exactly as it is, even when it was to be forced
    // visible.
    if (state != 0 && state != 4) return;
    const int64_t now = GlobalGetTickCount();
    // Moving the deadline ahead makes the test below fail, so hide stays false and a hidden
    // pointer returns.
    if (ForceVisible) FNextMouseHidingtime = now + CallOr(VisualOutputServices().MouseHidingDelay, 3000);
    bool hide = false;
    // The pointer is asked for only while Qt has it over the window.
    if (underMouse() && screenDeviceReady() && now > FNextMouseHidingtime)
        hide = rect().contains(mapFromGlobal(QCursor::pos()));
    // Without a change the cursor is not touched. An unsetCursor on every pass would throw away
    // the sizing shape set by EdgeSizingMouseMove.
    if (hide == FCursorHidden) return;
    FCursorHidden = hide;
    if (hide)
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

// Unlike CheckCursorVisibility this applies in any state, pending layout work included, and also
// restarts the hiding delay.
void TFormMirevoOutput::ShowDefaultCursor() {
    FNextMouseHidingtime = GlobalGetTickCount() + CallOr(VisualOutputServices().MouseHidingDelay, 3000);
    FCursorHidden = false;
    unsetCursor();
}

void TFormMirevoOutput::UpdateCaption() {
    QString caption = cScreenCaption;
    if (FFullscreen_Actually)
        caption =
            QStringLiteral("mirevo fullscreen ") + CallOr(RendererServices().FullscreenModeDescription, QString());
    // Called on every idle pass, so the title is set only when it differs.
    if (windowTitle().compare(caption, Qt::CaseInsensitive) != 0) setWindowTitle(caption);
}

void TFormMirevoOutput::UpdateScreenButtons(int64_t IdleTime) {
    // A hidden or minimised window shows no buttons: nothing to place.
    if (!isVisible() || isMinimized()) return;
    if (FFullscreen_Actually || FCursorHidden) {
        Panel_ScreenButtons->hide();
        return;
    }
    const TMainWindowServices& S = MainWindowServices();
    // The texts set further down can change the width the bar needs, so its size is checked on
    // each pass before it is placed.
    if (Panel_ScreenButtons->size() != Panel_ScreenButtons->sizeHint()) Panel_ScreenButtons->adjustSize();
    const QRect bar(width() - Panel_ScreenButtons->width(), 0, Panel_ScreenButtons->width(),
                    Panel_ScreenButtons->height());
    if (Panel_ScreenButtons->geometry() != bar) Panel_ScreenButtons->setGeometry(bar);
    // Starts 50 pixels left of the bar and 30 above the window and reaches down to half the
    // height. For a 640x360 window with a bar 200 wide it covers x from 390 to 639 and y from -30
    // to 179.
    const QRect hot(bar.left() - 50, -30, width() - (bar.left() - 50), height() / 2 + 30);
    // The zone reaches over the window's caption, where Qt does not see the
    // pointer: it is asked for wherever it is.
    if (hot.contains(mapFromGlobal(QCursor::pos()))) {
        CallIfSet(S.RefreshScreenOnly);
        // Painted through the backing store from its first paint on.
        LeavePaintOnScreen();
        Panel_ScreenButtons->show();
        Panel_ScreenButtons->raise();
        // Pushed ahead as long as the pointer is in the zone, so the bar goes 2000 ticks after the
        // pointer was last seen there.
        FNext_CaptionButtonsHideTime = IdleTime + 2000;
    } else if (IdleTime >= FNext_CaptionButtonsHideTime) {
        Panel_ScreenButtons->hide();
    }
    // The hint is fetched once, on the first pass after the service has been set.
    if (!FScreenOnlyHintTaken && S.ScreenOnlyHint) {
        FScreenOnlyHintTaken = true;
        QMXSpeedButton_ScreenOnly->setToolTip(S.ScreenOnlyHint());
    }
    QMXSpeedButton_ScreenOnly->setChecked(CallOr(MainWindowServices().ScreenOnlyActive, false));
    QMXSpeedButton_ScreenSettingsDialog->setEnabled(bool(S.OpenScreenSettingsDialog));
    // The hidden refresh-rate button keeps the rate of the full-screen mode.
    const float rate = CallOr(RendererServices().FullscreenRefreshRateHz, 0.0f);
    // The bit pattern serves as an exact tag for the rate, so the text is rebuilt only when the
    // value really differs.
    const int64_t rateTag = std::bit_cast<uint32_t>(rate);
    if (rateTag != FRefreshRateButtonTag) {
        FRefreshRateButtonTag = rateTag;
        QMXSpeedButton_RefreshRate->setText(FloatToStrLeadingZeros(rate, 3, 3));
    }
    // The anti-aliasing button names the wanted mode once the manager can
    // list the modes.
    QMXSpeedButton_AntiAliasing_Enabled->setEnabled(bool(VisualOutputServices().Build_AntiAliasingModesSubMenu));
    const int aaMode = CallOr(RendererServices().AntialiasingModeWanted, 0);
    const bool aaPressed = aaMode > 0;
    QMXSpeedButton_AntiAliasing_Enabled->setChecked(aaPressed);
    // Packs three states into one number for comparison: an initialised renderer in mode 3 gives
    // 100 + 3 + 1000 = 1103, an uninitialised one 1003. Text and hint are thus renewed also when
    // only the initialisation changes. Modes must stay below 100 to keep the parts apart.
    const int64_t aaKey =
        int64_t(CallOr(RendererServices().RendererInitialized, false)) * 100 + aaMode + int64_t(aaPressed) * 1000;
    if (VisualOutputServices().Build_AntiAliasingModesSubMenu && aaKey != FAntiAliasingButtonKey) {
        FAntiAliasingButtonKey = aaKey;
        QMXSpeedButton_AntiAliasing_Enabled->setText(
            QLatin1Char(' ') + CallOr(RendererServices().AntialiasingModeName, QString(), aaMode) + QLatin1Char(' '));
        QMXSpeedButton_AntiAliasing_Enabled->setToolTip(
            QStringLiteral("Antialiasing mode:\r\n") +
            CallOr(RendererServices().AntialiasingModeDescription, QString(), aaMode));
    }
    QMXSpeedButton_ToggleInfos->setChecked(CallOr(RendererServices().InfoMode, false));
    QMXSpeedButton_Fullscreen->setChecked(FFullscreen_Actually);
    // The full-screen button names the mode it switches to; an index outside
    // the renderer's list leaves it as it is.
    const int mode = CallOr(RendererServices().FullscreenModeIndex, -1);
    if (mode != FFullscreenButtonMode && mode >= 0 && mode < CallOr(RendererServices().FullscreenModesCount, 0)) {
        FFullscreenButtonMode = mode;
        QMXSpeedButton_Fullscreen->setText(
            QLatin1Char(' ') + CallOr(RendererServices().FullscreenModeDescription, QString()) + QLatin1Char(' '));
    }
}

void TFormMirevoOutput::StayOnTopWatchdog(int64_t IdleTime) {
    // Has its own rhythm of 100, separate from the 250 of the rest of the idle pass, so the window
    // gives way to a menu or dialog sooner.
    if (!isVisible() || IdleTime < FNextIdleTime_StayOnTop) return;
    FNextIdleTime_StayOnTop = IdleTime + 100;
    const bool wanted = GetStayOnTop();
    // It gives way while a menu, popup or modal dialog of the program is
    // open, and while another window of the program is active.
    const bool onTop = wanted && !PopupMenuLoopActive.load() && ModalDialogCounter.load() == 0 &&
                       QApplication::activeModalWidget() == nullptr &&
                       (isActiveWindow() || QApplication::activeWindow() == nullptr);
    const bool isOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTop) {
        // Nothing to do when the window flag and the remembered state agree. Each real change
        // hides and shows the window, so it must not be repeated on every pass.
        if (isOnTop && FStayOnTop_Active) return;
        if (!isOnTop) {
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            show();
        }
        SetNeedsAdaptShadowForm();
        // The remembered state is still the old one here. If it was already set, the flag had been
        // lost from the window and has just been renewed.
        screenLog(FStayOnTop_Active ? QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Updated")
                                    : QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Enabled"));
        FStayOnTop_Active = true;
    } else if (FStayOnTop_Active || isOnTop) {
        FStayOnTop_Active = false;
        if (isOnTop) {
            setWindowFlag(Qt::WindowStaysOnTopHint, false);
            show();
        }
        SetNeedsAdaptShadowForm();
        // If the setting still asks for it, the window only gives way for now and a later pass
        // puts it back on top.
        screenLog(wanted ? QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Temporary Disabled")
                         : QStringLiteral("Screen.IdleAction.StayOnTop.Watchdog: Disabled"));
    }
}

void TFormMirevoOutput::IdleAction(QObject* Sender, int64_t IdleTime) {
    TFormZEL::IdleAction(Sender, IdleTime);
    // FIdleBusy keeps a nested idle call from entering while the body runs, since showing windows
    // and sending posted events below can run other code.
    if (ApplicationFormClosed.load() || !GlobalFinishedInitialization.load() || FIdleBusy) return;
    FIdleBusy = true;
    try {
        // Comes before the time check because it keeps its own, shorter interval.
        if (!FFullscreen_Actually) StayOnTopWatchdog(IdleTime);
        // A call without a sender skips this wait and the command check below, which forces a full
        // pass.
        if (Sender && IdleTime < FNextIdleTime) {
            FIdleBusy = false;
            return;
        }
        // While a command holds exclusive access the pass is put off by 250 and not carried out.
        if (Sender && ExclusiveCommandAccessCounter_IsActive()) {
            FNextIdleTime = IdleTime + 250;
            FIdleBusy = false;
            return;
        }
        // Shows or hides the bar first, because UpdatePaintOnScreen further down looks at whether
        // it is visible.
        UpdateScreenButtons(IdleTime);
        UpdateCaption();
        if (!FFullscreen_Actually && windowState() == Qt::WindowNoState) {
            KeepAspectRatioInIdle();
            // The global device keeps where the window is.
            if (TMirevo_GlobalDeviceSettings* device = CallOr(VisualOutputServices().GlobalDeviceSettings,
                                                              static_cast<TMirevo_GlobalDeviceSettings*>(nullptr)))
                device->FScreenRect = frameGeometry();
        }
        ApplyBorderStyle();
        const bool disabledPanel = !screenEnabled();
        // Done before the panel is shown, so that its first paint already goes through the backing
        // store.
        if (disabledPanel) LeavePaintOnScreen();
        Panel_EnableScreen->setVisible(disabledPanel);
        UpdatePaintOnScreen();
        CheckCursorVisibility(false);
        // Set only at the end of a complete pass. After an exception the time is unchanged, so the
        // next call tries again without waiting.
        FNextIdleTime = IdleTime + 250;
    } catch (const std::exception& e) {
        screenLog(QStringLiteral("TFormMirevoOutput.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
    // Reached after an exception as well. The early returns above clear the flag themselves, and
    // any new return in the block must do the same, or the idle pass would stay blocked.
    FIdleBusy = false;
}

#include "moc_Form_MirevoOutput.cpp"
#include "services/MainWindowServices.h"
