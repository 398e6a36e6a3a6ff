#include "foundation/forms/Form_ZELBaseClass.h"

#include "foundation/ZEL_Services.h"
#include "services/RendererServices.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ShellItems.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "platform/PlatformWorkspaces.h"
#include "services/VisualOutputServices.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QSessionManager>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>

#include <exception>
#include <utility>

std::unique_ptr<TFormList> GlobalDialogList;
std::atomic<int32_t> ModalDialogCounter{0};
bool DragDropUseWMDropFiles = false;
bool WindowsSessionEnding = false;
bool SystemShutdownForced = false;
bool MainFormCloseAccepted = false;
QPointer<QWidget> GlobalMainEditorForm;
QPointer<QWidget> LastActivatedForm;
std::unique_ptr<TVirtualDesktopManager> GlobalVirtualDesktopManager;

bool IsModalDialogShowing() { return ModalDialogCounter.load() > 0; }

namespace {

const QString kBaseClassGlobalSettings = QStringLiteral("Global Settings");
constexpr int kSkipSizeCheckTag = 424242;

// "ShowZELFormWindowShadows" is read by the first form of the run.
bool g_shadowSwitchRead = false;
QMetaObject::Connection g_sessionConnection;

bool IsZELForm(const QObject* Form) { return Form && Form->inherits("TFormZEL"); }

// The session is queried and, when nobody refused, ended: this desktop sends
// no separate end notice before it stops the program.
void OnCommitDataRequest(QSessionManager& Manager) {
    TSessionMessage query;
    TFormZELBaseClass::RouteQueryEndSession(query);
    if (query.Result == 0 && Manager.allowsInteraction()) {
        Manager.cancel();
        return;
    }
    TSessionMessage ending;
    TFormZELBaseClass::RouteEndSession(ending);
}

}  // namespace

void ForgetFormWindowShadowsSwitch() { g_shadowSwitchRead = false; }

void WindowBaseUnitStart() {
    if (!GlobalVirtualDesktopManager) GlobalVirtualDesktopManager = std::make_unique<TVirtualDesktopManager>();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && !g_sessionConnection) {
        g_sessionConnection =
            QObject::connect(app, &QGuiApplication::commitDataRequest, app, &OnCommitDataRequest, Qt::DirectConnection);
    }
}

void WindowBaseUnitStop() {
    FreeCommandColorPens();
    GlobalDialogList.reset();
    GlobalFormList.reset();
    GlobalVirtualDesktopManager.reset();
    if (g_sessionConnection) QObject::disconnect(g_sessionConnection);
    g_sessionConnection = {};
}

void RegisterWindowBaseUnitSteps() {
    TStartupServices steps = StartupServices();
    steps.WindowBaseUnitStart = &WindowBaseUnitStart;
    steps.WindowBaseUnitStop = &WindowBaseUnitStop;
    steps.InitializeStyles = &InitializeStyles;
    SetStartupServices(steps);
}

// ---------------------------------------------------------------------------
// TVirtualDesktopManager
// ---------------------------------------------------------------------------

namespace {

constexpr int32_t kVdmInvalidArgument = int32_t(0x80070057u);
constexpr int32_t kVdmFailed = int32_t(0x80004005u);

// The X server's workspaces of a widget's top-level window (only once it has
// a native window: asking never makes one).
TWorkspaceSource XServerWorkspaces() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !PlatformWorkspaces().Connected()) return {};
    const auto xWindow = [](const QWidget* Wnd) -> uint32_t {
        const QWidget* top = Wnd ? Wnd->window() : nullptr;
        return top ? uint32_t(top->internalWinId()) : 0u;
    };
    TWorkspaceSource source;
    source.CurrentWorkspace = [] { return PlatformWorkspaces().CurrentWorkspace(); };
    source.WindowWorkspace = [xWindow](const QWidget* Wnd) {
        return PlatformWorkspaces().WindowWorkspace(xWindow(Wnd));
    };
    source.MoveWindowToWorkspace = [xWindow](const QWidget* Wnd, uint32_t Workspace) {
        return PlatformWorkspaces().MoveWindowToWorkspace(xWindow(Wnd), Workspace);
    };
    return source;
}

void LogVirtualDesktopFailure(const char* Operation, int32_t Result, const QString& Message) {
    GlobalApplicationHintText(QStringLiteral("TVirtualDesktopManager.%1.OleCheck(%2) exception: %3")
                                  .arg(QLatin1String(Operation))
                                  .arg(Result)
                                  .arg(Message),
                              true);
}

}  // namespace

TVirtualDesktopManager::TVirtualDesktopManager() : FSource(XServerWorkspaces()) {}

TVirtualDesktopManager::TVirtualDesktopManager(TWorkspaceSource Source) : FSource(std::move(Source)) {}

QUuid TVirtualDesktopManager::WorkspaceDesktopID(uint32_t Workspace) {
    return QUuid(Workspace, 0x5745, 0x4b53, 'Z', 'E', 'L', 'W', 'S', 'P', 'C', 'E');
}

std::optional<uint32_t> TVirtualDesktopManager::WorkspaceOfDesktopID(const QUuid& DesktopID) {
    const uint32_t workspace = DesktopID.data1;
    if (DesktopID != WorkspaceDesktopID(workspace)) return std::nullopt;
    return workspace;
}

int32_t TVirtualDesktopManager::GetWindowDesktopId(const QWidget* Wnd, QUuid& DesktopID) {
    DesktopID = QUuid();
    std::optional<uint32_t> workspace = FSource.WindowWorkspace ? FSource.WindowWorkspace(Wnd) : std::nullopt;
    if (workspace == TWorkspaceSource::kAllWorkspaces)
        workspace = FSource.CurrentWorkspace ? FSource.CurrentWorkspace() : std::nullopt;
    if (workspace) DesktopID = WorkspaceDesktopID(*workspace);
    return 0;
}

bool TVirtualDesktopManager::IsWindowOnCurrentVirtualDesktop(const QWidget* Wnd) {
    bool isTrue = true;
    IsWindowOnCurrentVirtualDesktop(Wnd, isTrue);
    return isTrue;
}

int32_t TVirtualDesktopManager::IsWindowOnCurrentVirtualDesktop(const QWidget* Wnd, bool& IsTrue) {
    IsTrue = true;
    if (!FSource.WindowWorkspace || !FSource.CurrentWorkspace) return 0;
    const std::optional<uint32_t> window = FSource.WindowWorkspace(Wnd);
    if (!window || *window == TWorkspaceSource::kAllWorkspaces) return 0;
    const std::optional<uint32_t> current = FSource.CurrentWorkspace();
    if (current) IsTrue = *window == *current;
    return 0;
}

int32_t TVirtualDesktopManager::MoveWindowToDesktop(const QWidget* Wnd, const QUuid& DesktopID) {
    const std::optional<uint32_t> workspace = WorkspaceOfDesktopID(DesktopID);
    if (!workspace || !Wnd) {
        LogVirtualDesktopFailure(
            "MoveWindowToDesktop", kVdmInvalidArgument,
            Wnd ? QStringLiteral("no desktop ") + DesktopID.toString() : QStringLiteral("no window"));
        return kVdmInvalidArgument;
    }
    if (!FSource.MoveWindowToWorkspace || !FSource.MoveWindowToWorkspace(Wnd, *workspace)) {
        LogVirtualDesktopFailure(
            "MoveWindowToDesktop", kVdmFailed,
            QStringLiteral("the window manager has no workspace %1 for this window").arg(*workspace));
        return kVdmFailed;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// TFormZELBaseClass: creation and destruction
// ---------------------------------------------------------------------------

TFormZELBaseClass::TFormZELBaseClass(QWidget* AOwner, Qt::WindowFlags Flags) : QWidget(AOwner, Flags) {
    if (!g_shadowSwitchRead) {
        g_shadowSwitchRead = true;
        ShowFormWindowShadows =
            GlobalIni_ReadBool(kBaseClassGlobalSettings, QStringLiteral("ShowZELFormWindowShadows"), true);
    }
    FShowWindowShadow = ShowFormWindowShadows;
    FLocal_Shadow_Settings = GlobalShadowSettings;
}

TFormZELBaseClass::~TFormZELBaseClass() {
    FDestroying = true;
    UpdateDragDropRegistration(false);
    FreeShadow();
}

bool TFormZELBaseClass::HandleAllocated() const { return testAttribute(Qt::WA_WState_Created); }

void TFormZELBaseClass::CreateWnd() {
    FNeedsUpdateOLERegistration = true;
    FNeedsReAlignWindow = true;
}

void TFormZELBaseClass::DestroyWnd() { UpdateDragDropRegistration(false); }

void TFormZELBaseClass::FormCreate(QObject*) {
    SetAcceptOLEDragDrop(true);
    CheckSubControlsForStyleCompatibility(this);
}

void TFormZELBaseClass::FormActivate(QObject*) { LastActivatedForm = this; }

// ---------------------------------------------------------------------------
// Own virtual operations
// ---------------------------------------------------------------------------

void TFormZELBaseClass::ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) {
    QWidget* control = childAt(mapFromGlobal(DropPoint));
    while (control && control != this && !control->isEnabled()) control = control->parentWidget();
    if (!control || control == this) return;
    TFilesDroppedEvent dropped(FileNames, control->mapFromGlobal(DropPoint));
    QCoreApplication::sendEvent(control, &dropped);
}

void TFormZELBaseClass::DoQueryEndSession(TSessionMessage& Message) { Message.Result = 1; }

void TFormZELBaseClass::DoEndSession(TSessionMessage& Message) { Message.Result = 0; }

void TFormZELBaseClass::FormWillBeClosed() {}

bool TFormZELBaseClass::NoSizeRestoring() const { return false; }

void TFormZELBaseClass::RouteQueryEndSession(TSessionMessage& Message) {
    if (WindowsSessionEnding) return;
    if (auto* main = qobject_cast<TFormZELBaseClass*>(GlobalMainEditorForm.data()); main && IsZELForm(main))
        main->DoQueryEndSession(Message);
}

void TFormZELBaseClass::RouteEndSession(TSessionMessage& Message) {
    if (WindowsSessionEnding) return;
    if (auto* main = qobject_cast<TFormZELBaseClass*>(GlobalMainEditorForm.data()); main && IsZELForm(main))
        main->DoEndSession(Message);
}

// ---------------------------------------------------------------------------
// Idle pass
// ---------------------------------------------------------------------------

void TFormZELBaseClass::IdleAction(QObject*, int64_t IdleTime) {
    if (ApplicationFormClosed) return;
    try {
        if (HandleAllocated()) {
            if (FNeedsUpdateOLERegistration) {
                FNeedsUpdateOLERegistration = false;
                UpdateDragDropRegistration(true);
            }
            if (FNeedsReAlignWindow) {
                // A window of fixed size lays its controls out once more when
                // it first shows (its size never changes later).
                if (isVisible() && minimumSize() == maximumSize() && layout()) layout()->activate();
                FNeedsReAlignWindow = false;
            }
        }

        if (geometry() != mBoundsRect) {
            // The first place seen is the one the window was made or restored
            // at: only a later move changes the layout.
            const bool FirstSeen = !mBoundsRect.isValid();
            mBoundsRect = geometry();
            if (!FirstSeen && !ApplicationFormClosed && FUsesWindowManager && WindowLayoutState == 0 &&
                CallOr(VisualOutputServices().LayoutChangeMayBeRecorded, false, this))
                WindowLayoutState = 1;
        }

        if (FNeedsAdaptShadowForm || FActualDesktopIDIdleTime < IdleTime) {
            if (!FNeedsAdaptShadowForm) CheckShadowState();
            if (FNeedsAdaptShadowForm) AdaptShadowForm();
            FNeedsAdaptShadowForm = false;
            FActualDesktopIDIdleTime = GlobalGetTickCount() + 1000;
        }
    } catch (...) {
        GlobalApplicationHintText(
            QStringLiteral("TFormZELBaseClass.IdleAction exception: ") + ExceptionText(std::current_exception()), true);
    }
}

void TFormZELBaseClass::CheckShadowState() {
    const bool hasShadow = FFormShadow != nullptr;
    if (IsVisibleAndNormal() != hasShadow) FNeedsAdaptShadowForm = true;
    if (GlobalVirtualDesktopManager && isVisible() && Floating() &&
        GlobalVirtualDesktopManager->IsWindowOnCurrentVirtualDesktop(this) != hasShadow)
        FNeedsAdaptShadowForm = true;
    if (hasShadow && !FNeedsAdaptShadowForm && ShadowOnOtherDesktop()) FNeedsAdaptShadowForm = true;
    // A window manager may frame a window without moving its client area
    // (no move event then): the shadow is checked against the frame too.
    if (hasShadow && FFormShadow->geometry() != ShadowBounds()) FNeedsAdaptShadowForm = true;
}

bool TFormZELBaseClass::ShadowOnOtherDesktop() {
    if (!GlobalVirtualDesktopManager || !FFormShadow) return false;
    GlobalVirtualDesktopManager->GetWindowDesktopId(this, FActualDesktopID);
    // The shadow's windows go together: the top margin's answers for all.
    GlobalVirtualDesktopManager->GetWindowDesktopId(FFormShadow->Windows()[0].get(), FShadowDesktopID);
    // A window the window manager has not placed yet answers no desktop.
    return !FActualDesktopID.isNull() && !FShadowDesktopID.isNull() && FActualDesktopID != FShadowDesktopID;
}

// ---------------------------------------------------------------------------
// Shadow
// ---------------------------------------------------------------------------

bool TFormZELBaseClass::IsVisibleAndNormal() const {
    return isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// A form over its whole screen (an output window placed over the display)
// would cast its shadow only beyond the screen's edges: nobody sees it, and
// its gradient image costs as much memory as a screen's worth of pixels.
bool TFormZELBaseClass::CoversItsScreen() const {
    const QScreen* own = screen();
    return own && frameGeometry().contains(own->geometry());
}

// The shadow rings the whole window as the desktop shows it: under a window
// manager the frame with its title bar, not only the client area.
QRect TFormZELBaseClass::ShadowBounds() const {
    const int width = ShadowSettingsInEffect(this).Width;
    return frameGeometry().adjusted(-width, -width, width, width);
}

void TFormZELBaseClass::SetShowWindowShadow(bool Value) {
    if (Value == FShowWindowShadow) return;
    FShowWindowShadow = Value;
    FNeedsAdaptShadowForm = true;
}

void TFormZELBaseClass::EnableShadow() {
    FDisableShadow = false;
    FNeedsAdaptShadowForm = true;
}

void TFormZELBaseClass::DisableShadow() {
    FDisableShadow = true;
    FNeedsAdaptShadowForm = true;
}

void TFormZELBaseClass::AdaptShadowForm() {
    if (FAdaptShadowForm_Rekursion || FDestroying) return;
    FAdaptShadowForm_Rekursion = true;
    try {
        const bool switchedOff = ShadowSwitchedOff();
        const bool hide =
            switchedOff || !isVisible() || !HandleAllocated() || !IsVisibleAndNormal() || CoversItsScreen() ||
            (GlobalVirtualDesktopManager && !GlobalVirtualDesktopManager->IsWindowOnCurrentVirtualDesktop(this)) ||
            CallOr(RendererServices().HiddenByExclusiveFullscreen, false, this);
        if (switchedOff) {
            FreeShadow();
        } else if (hide) {
            // Out of sight only: the shadow's windows and image wait, hidden,
            // for the form's next show.
            if (FFormShadow) {
                FFormShadow->hide();
                delete FSpareShadow;
                FSpareShadow = std::exchange(FFormShadow, nullptr);
            }
        } else {
            if (!FFormShadow)
                FFormShadow = FSpareShadow ? std::exchange(FSpareShadow, nullptr) : new TZELForm_Shadow(this);
            const bool appearing = !FFormShadow->isVisible();
            const QRect target = ShadowBounds();
            const bool moved = FFormShadow->geometry() != target;
            if (moved || appearing || !FFormShadow->ActiveSettingsUpToDate()) {
                if (moved) FFormShadow->setGeometry(target);
                FFormShadow->FormPaint();
            }
            FFormShadow->show();
            // A form on every workspace, or one taken to another workspace
            // together with the view, takes its shadow along.
            if (ShadowOnOtherDesktop()) {
                bool movedAll = true;
                for (const auto& window : FFormShadow->Windows())
                    movedAll = GlobalVirtualDesktopManager->MoveWindowToDesktop(window.get(), FActualDesktopID) == 0 &&
                               movedAll;
                if (movedAll) FShadowDesktopID = FActualDesktopID;
            }
            // Directly behind the form: an active form comes to the front
            // with its shadow, any other one keeps its place.
            if (appearing || moved || isActiveWindow() != FmAdaptShadowFocused) {
                if (isActiveWindow()) {
                    FFormShadow->raise();
                    raise();
                } else {
                    FFormShadow->lower();
                }
            }
        }
    } catch (...) {
        GlobalApplicationHintText(
            objectName() + QStringLiteral(".AdaptShadowForm exception: ") + ExceptionText(std::current_exception()),
            true);
    }
    FAdaptShadowForm_Rekursion = false;
}

void TFormZELBaseClass::PrepareShadow() {
    if (FFormShadow || FDestroying || ShadowSwitchedOff()) return;
    if (!FSpareShadow) FSpareShadow = new TZELForm_Shadow(this);
    FSpareShadow->setGeometry(ShadowBounds());
    FSpareShadow->UpdateBackImage();
    // Their native windows too: the show only maps them.
    for (const auto& window : FSpareShadow->Windows()) window->winId();
}

bool TFormZELBaseClass::ShadowSwitchedOff() const {
    return FDisableShadow || !FShowWindowShadow || ApplicationFormClosed || ApplicationIsShuttingDown || !Floating();
}

void TFormZELBaseClass::FreeShadow() {
    delete FFormShadow;
    FFormShadow = nullptr;
    delete FSpareShadow;
    FSpareShadow = nullptr;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

bool TFormZELBaseClass::event(QEvent* Event) {
    if (Event->type() == QEvent::DeferredDelete) return QWidget::event(Event);  // frees the form
    switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::FocusIn:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange: {
            const bool visible = IsVisibleAndNormal();
            const QRect bounds = frameGeometry();
            const bool focused = isActiveWindow();
            if (!FNeedsAdaptShadowForm && (visible != FmAdaptShadowVisible || bounds != FmAdaptShadowBoundsRect ||
                                           focused != FmAdaptShadowFocused))
                FNeedsAdaptShadowForm = true;
            FmAdaptShadowVisible = visible;
            FmAdaptShadowBoundsRect = bounds;
            FmAdaptShadowFocused = focused;
            if (FNeedsAdaptShadowForm && !CallOr(RendererServices().RendererInitializingFor, false, this))
                AdaptShadowForm();
            break;
        }
        case QEvent::Polish:
            if (!FFormCreateDone) {
                FFormCreateDone = true;
                FormCreate(this);
            }
            break;
        default:
            break;
    }

    const bool result = QWidget::event(Event);

    if (!FWindowCreated && HandleAllocated()) {
        FWindowCreated = true;
        CreateWnd();
    } else if (FWindowCreated && !HandleAllocated()) {
        FWindowCreated = false;
        DestroyWnd();
    }
    if (Event->type() == QEvent::WindowActivate) FormActivate(this);
    return result;
}

void TFormZELBaseClass::closeEvent(QCloseEvent* Event) {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    TCloseAction action = caHide;
    FormClose(this, action);
    switch (action) {
        case caNone:
            Event->ignore();
            break;
        case caHide:
            Event->accept();
            break;
        case caFree:
            Event->accept();
            deleteLater();
            break;
        case caMinimize:
            Event->ignore();
            showMinimized();
            break;
    }
}

void TFormZELBaseClass::FormCloseQuery(QObject* Sender, bool& CanClose) {
    if (!IsZELForm(this)) return;
    CanClose = WindowsSessionEnding || SystemShutdownForced || (CanClose && MainFormCloseAccepted);
    if (!CanClose && !ExclusiveCommandAccessCounter_IsActive() && !ApplicationFormClosed && GlobalMainEditorForm &&
        Sender != GlobalMainEditorForm.data())
        hide();
}

void TFormZELBaseClass::FormClose(QObject*, TCloseAction& Action) {
    if (!IsZELForm(this)) return;
    Action = ApplicationFormClosed ? caFree : caNone;
}

// ---------------------------------------------------------------------------
// Sizes and bounds
// ---------------------------------------------------------------------------

void TFormZELBaseClass::CalcNeededSizeForControl(QWidget* aCheckControl, QRect& aRect) {
    if (!aCheckControl) return;
    int neededWidth = aRect.width();
    int neededHeight = aRect.height();

    // Space that a control's enclosing containers leave below and right of
    // it, up to aCheckControl (tab pages do not count).
    auto freeSpace = [aCheckControl](QWidget* Control, QSize& Free) {
        for (QWidget* child = Control; child && child != aCheckControl; child = child->parentWidget()) {
            QWidget* container = child->parentWidget();
            if (!container) break;
            if (qobject_cast<QStackedWidget*>(container) && qobject_cast<QTabWidget*>(container->parentWidget()))
                continue;
            // A control grown to its minimum may stick out of its container.
            Free.rwidth() += std::max(0, container->width() - (child->x() + child->width()));
            Free.rheight() += std::max(0, container->height() - (child->y() + child->height()));
        }
    };

    std::function<void(QWidget*)> visit = [&](QWidget* Container) {
        QList<QWidget*> children;
        if (auto* tabs = qobject_cast<QTabWidget*>(Container)) {
            if (tabs->currentWidget()) children.append(tabs->currentWidget());
        } else if (auto* stack = qobject_cast<QStackedWidget*>(Container)) {
            if (stack->currentWidget()) children.append(stack->currentWidget());
        } else if (auto* scroll = qobject_cast<QAbstractScrollArea*>(Container)) {
            children = scroll->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        } else {
            children = Container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        }
        for (QWidget* control : children) {
            if (!control || control->isWindow() || control->isHidden() ||
                control->property("Tag").toInt() == kSkipSizeCheckTag)
                continue;
            QSize free(0, 0);
            freeSpace(control, free);
            const QPoint topLeft = control->mapTo(aCheckControl, QPoint(0, 0));
            if (control->minimumHeight() > 0)
                neededHeight = std::max(
                    neededHeight, topLeft.y() + std::max(control->minimumHeight(), control->height()) + free.height());
            if (control->minimumWidth() > 0 && control->parentWidget() != aCheckControl)
                neededWidth = std::max(
                    neededWidth, topLeft.x() + std::max(control->minimumWidth(), control->width()) + free.width());
            visit(control);
        }
    };
    visit(aCheckControl);

    aRect.setWidth(neededWidth);
    aRect.setHeight(neededHeight);
}

bool TFormZELBaseClass::AutoSized() const { return layout() && layout()->sizeConstraint() == QLayout::SetFixedSize; }

QRect TFormZELBaseClass::GSReadBoundsRect() {
    QRect rect = geometry();
    if (!AutoSized() && !NoSizeRestoring()) {
        GlobalIni_ReadRect(kBaseClassGlobalSettings, objectName(), rect);
        if (rect.width() > 0 && rect.height() > 0) setGeometry(rect);
    }
    mBoundsRect = geometry();
    return rect;
}

void TFormZELBaseClass::GSWriteBoundsRect() {
    mBoundsRect = geometry();
    if (AutoSized() || NoSizeRestoring()) return;
    GlobalIni_WriteRect(kBaseClassGlobalSettings, objectName(), mBoundsRect);
}

// ---------------------------------------------------------------------------
// Dropping files
// ---------------------------------------------------------------------------

void TFormZELBaseClass::SetAcceptOLEDragDrop(bool Value) {
    if (Value == FAcceptOLEDragDrop) return;
    FAcceptOLEDragDrop = Value;
    if (Value) FAcceptOLE_WM_DropFiles = false;
    FNeedsUpdateOLERegistration = true;
}

void TFormZELBaseClass::SetAcceptOLE_WM_DropFiles(bool Value) {
    if (Value == FAcceptOLE_WM_DropFiles) return;
    FAcceptOLE_WM_DropFiles = Value;
    if (Value) FAcceptOLEDragDrop = false;
    FNeedsUpdateOLERegistration = true;
}

void TFormZELBaseClass::UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER) {
    if (TrueINIT_FalseUNREGISTER) {
        if (!HandleAllocated() || !OnDragDrop) return;
        FAcceptingDroppedFiles = FAcceptOLE_WM_DropFiles || DragDropUseWMDropFiles;
        FRegisteredForDragEvents = FAcceptOLEDragDrop && !DragDropUseWMDropFiles;
    } else {
        if (FAcceptOLE_WM_DropFiles) FAcceptingDroppedFiles = false;
        if (FAcceptOLEDragDrop) FRegisteredForDragEvents = false;
    }
    if (!FDestroying) setAcceptDrops(FRegisteredForDragEvents || FAcceptingDroppedFiles);
}

QWidget* TFormZELBaseClass::ControlAtScreenPoint(const QPoint& Point) {
    QWidget* control = childAt(mapFromGlobal(Point));
    return control ? control : this;
}

bool TFormZELBaseClass::DragEnter(const QMimeData* DataObject, TDragKeyState, const QPoint& Point,
                                  Qt::DropAction& Effect) {
    Effect = Qt::IgnoreAction;
    FDragOverControl = nullptr;
    FDropFiles.clear();
    const QList<QUrl> items = DataObject ? DataObject->urls() : QList<QUrl>();
    if (items.isEmpty()) {
        GlobalApplicationHintText(QStringLiteral("TFormZELBaseClass.DragEnterOLE: (ShellIDList.PIDLCount = 0)"), true);
        return true;
    }
    for (const QUrl& item : items) {
        if (!item.isLocalFile()) {
            GlobalApplicationHintText(
                QStringLiteral("TFormZELBaseClass.DragEnterOLE exception: no file-system path for ") + item.toString(),
                true);
            continue;
        }
        const QString name = item.toLocalFile();
        if (!FDropFiles.contains(name)) FDropFiles.append(name);
    }
    if (FDropFiles.isEmpty()) return true;

    // A new drag: no answer of the last one may be reused.
    DragOverMerker_grfKeyState = -1;
    FDragOverControl = ControlAtScreenPoint(Point);
    bool accept = false;
    if (OnDragOver) {
        const QPoint local = FDragOverControl->mapFromGlobal(Point);
        OnDragOver(FDragOverControl, FDropFiles, local.x(), local.y(), dsDragEnter, accept);
    }
    if (accept) Effect = Qt::LinkAction;
    return true;
}

bool TFormZELBaseClass::DragOver(TDragKeyState KeyState, const QPoint& Point, Qt::DropAction& Effect) {
    if (KeyState == DragOverMerker_grfKeyState && Point.x() == DragOverMerker_x && Point.y() == DragOverMerker_y) {
        Effect = DragOverMerker_Effect;
        return DragOverMerker_Result;
    }
    DragOverMerker_grfKeyState = KeyState;
    DragOverMerker_x = Point.x();
    DragOverMerker_y = Point.y();
    bool accept = false;
    if (!FDropFiles.isEmpty()) {
        FDragOverControl = ControlAtScreenPoint(Point);
        if (OnDragOver) {
            const QPoint local = FDragOverControl->mapFromGlobal(Point);
            OnDragOver(FDragOverControl, FDropFiles, local.x(), local.y(), dsDragMove, accept);
        }
    }
    Effect = accept ? Qt::LinkAction : Qt::IgnoreAction;
    DragOverMerker_Effect = Effect;
    DragOverMerker_Result = accept;
    return accept;
}

bool TFormZELBaseClass::DragLeave() {
    if (!FDropFiles.isEmpty() && FDragOverControl && OnDragOver) {
        bool accept = false;
        OnDragOver(FDragOverControl, FDropFiles, 0, 0, dsDragLeave, accept);
    }
    return true;
}

bool TFormZELBaseClass::Drop(const QMimeData*, TDragKeyState, const QPoint& Point, Qt::DropAction&) {
    bool result = false;
    if (!FDropFiles.isEmpty() && FDragOverControl && OnDragDrop) {
        const QPoint local = mapFromGlobal(Point);
        OnDragDrop(FDragOverControl, FDropFiles, local.x(), local.y());
        result = true;
    }
    return result;
}

QStringList TFormZELBaseClass::ResolveDroppedNames(const QMimeData* Data) {
    QStringList names;
    if (!Data) return names;
    for (const QUrl& url : Data->urls()) {
        if (!url.isLocalFile()) continue;
        const auto item = TNamespace::CreateFromFileName(url.toLocalFile());
        if (!item || item->OffLine()) continue;
        if (item->Link()) {
            const QString target = item->LinkInfo().FullPathAndNameOfFileToExecute;
            if (!target.isEmpty()) names.append(target);
        } else {
            names.append(item->NameForParsing());
        }
    }
    return names;
}

void TFormZELBaseClass::WMDropFiles(const QMimeData* Data, const QPoint& DropPoint) {
    ProcessDroppedFiles(ResolveDroppedNames(Data), DropPoint);
}

namespace {
TDragKeyState KeyStateOf(const QDropEvent* Event) { return int(Event->buttons()) | int(Event->modifiers()); }

// Link when the source offers it, else what the source proposes.
void AnswerEffect(QDropEvent* Event, Qt::DropAction Effect) {
    if (Effect == Qt::IgnoreAction) {
        Event->setDropAction(Qt::IgnoreAction);
        Event->ignore();
        return;
    }
    if (Event->possibleActions() & Effect)
        Event->setDropAction(Effect);
    else
        Event->setDropAction(Event->proposedAction());
    Event->accept();
}
}  // namespace

void TFormZELBaseClass::dragEnterEvent(QDragEnterEvent* Event) {
    const QPoint point = mapToGlobal(Event->position().toPoint());
    if (FRegisteredForDragEvents) {
        Qt::DropAction effect = Qt::IgnoreAction;
        DragEnter(Event->mimeData(), KeyStateOf(Event), point, effect);
        AnswerEffect(Event, effect);
    } else if (FAcceptingDroppedFiles && Event->mimeData()->hasUrls()) {
        Event->acceptProposedAction();
    } else {
        Event->ignore();
    }
}

void TFormZELBaseClass::dragMoveEvent(QDragMoveEvent* Event) {
    if (FRegisteredForDragEvents) {
        Qt::DropAction effect = Qt::IgnoreAction;
        DragOver(KeyStateOf(Event), mapToGlobal(Event->position().toPoint()), effect);
        AnswerEffect(Event, effect);
    } else if (FAcceptingDroppedFiles && Event->mimeData()->hasUrls()) {
        Event->acceptProposedAction();
    } else {
        Event->ignore();
    }
}

void TFormZELBaseClass::dragLeaveEvent(QDragLeaveEvent* Event) {
    if (FRegisteredForDragEvents) DragLeave();
    Event->accept();
}

void TFormZELBaseClass::dropEvent(QDropEvent* Event) {
    const QPoint point = mapToGlobal(Event->position().toPoint());
    if (FRegisteredForDragEvents) {
        Qt::DropAction effect = Event->dropAction();
        if (Drop(Event->mimeData(), KeyStateOf(Event), point, effect))
            Event->acceptProposedAction();
        else
            Event->ignore();
    } else if (FAcceptingDroppedFiles) {
        WMDropFiles(Event->mimeData(), point);
        Event->acceptProposedAction();
    } else {
        Event->ignore();
    }
}

#include "moc_Form_ZELBaseClass.cpp"
