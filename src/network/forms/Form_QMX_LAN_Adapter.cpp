/*
 * Runs the tool window that shows one tab page per LAN adapter above a panel with the
 * remote-command input settings. The constructor only builds controls; the first IdleAction pass
 * connects page 0 to its adapter, loads column layouts and creates the other pages. From then on
 * IdleAction drives everything: it updates the pages, and at intervals the captions and the panel.
 * The list NET_Adapter_Frames ties it together, since a page's index there is also its adapter
 * index and selects its layout file. Pages are added and removed only at the end, which keeps
 * those indexes stable. Closing saves modified presets and the layouts.
 */
#include "network/forms/Form_QMX_LAN_Adapter.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"
#include "network/forms/QMX_LAN_Adapter_Device_Frame.h"
#include "network/forms/QMX_LAN_Adapter_InputsPreset_Frame.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
void AdapterWindowLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-NET adapter")); }
}  // namespace

TFormZEL_LAN_Adapter_Manager::TFormZEL_LAN_Adapter_Manager(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    AdapterWindowLog(QStringLiteral("Creating ZEL-NET Adapter window..."));
    setObjectName(QStringLiteral("FormZEL_LAN_Adapter_Manager"));
    setWindowTitle(QStringLiteral("ZEL-NET Adapter"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds all other controls of the window, so IdleAction can lock or unlock them together by
    // enabling this one panel.
    Panel_BaseContent = new QWidget;
    outer->addWidget(Panel_BaseContent);
    auto* base = new QVBoxLayout(Panel_BaseContent);
    base->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    base->addWidget(scroll, 1);
    auto* contents = new QWidget;
    contents->setMinimumSize(275, 550);
    scroll->setWidget(contents);
    auto* contentsBox = new QVBoxLayout(contents);
    contentsBox->setContentsMargins(0, 0, 0, 0);
    PageControl_Adapters = new QTabWidget;
    PageControl_Adapters->setObjectName(QStringLiteral("PageControl_Adapters"));
    contentsBox->addWidget(PageControl_Adapters);
    Frame_ZEL_LAN_Adapter_Device = new TFrame_ZEL_LAN_Adapter_Device;
    Frame_ZEL_LAN_Adapter_Device->setObjectName(QStringLiteral("Frame_ZEL_LAN_Adapter_Device"));
    PageControl_Adapters->addTab(Frame_ZEL_LAN_Adapter_Device, QStringLiteral("Main-adapter[0]"));
    WatchControls(Frame_ZEL_LAN_Adapter_Device);
    // Only sets a flag. The next IdleAction pass does the refresh, so several quick tab changes
    // cost one update.
    connect(PageControl_Adapters, &QTabWidget::currentChanged, this,
            [this](int) { FNeedsUpdateAllItemsOnActiveFrame = true; });

    Panel_Unten = new QWidget;
    Panel_Unten->setToolTip(QStringLiteral("Right click to open popup-menu to add/remove adapter..."));
    Panel_Unten->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* bottom = new QHBoxLayout(Panel_Unten);
    auto* idLabel = new QLabel(QStringLiteral("ID input:"));
    idLabel->setToolTip(QStringLiteral("Current input ID string..."));
    Label_CurrentInputIDString = new QLabel(QStringLiteral("Welcome :)"));
    CheckBox_BlockRemoteCommandsIfPlaying = new QCheckBox(QStringLiteral("Block while playing"));
    CheckBox_BlockRemoteCommandsIfPlaying->setToolTip(
        QStringLiteral("Do not execute remote-commands while playing..."));
    auto* timeoutLabel = new QLabel(QStringLiteral("timeout"));
    SpinEdit_DeleteInputStr_Timeout = new QSpinBox;
    SpinEdit_DeleteInputStr_Timeout->setRange(0, 3600);
    const QString timeoutHint =
        QStringLiteral("Timeout (in seconds) for reset input string (0 = never delete input string)");
    timeoutLabel->setToolTip(timeoutHint);
    SpinEdit_DeleteInputStr_Timeout->setToolTip(timeoutHint);
    CheckBox_ShowIDString = new QCheckBox(QStringLiteral("Show IDs on screen"));
    CheckBox_ShowIDString->setToolTip(QStringLiteral("Show 'ID: 0815' on the screen during input"));
    bottom->addWidget(idLabel);
    bottom->addWidget(Label_CurrentInputIDString, 1);
    bottom->addWidget(CheckBox_BlockRemoteCommandsIfPlaying);
    bottom->addWidget(timeoutLabel);
    bottom->addWidget(SpinEdit_DeleteInputStr_Timeout);
    bottom->addWidget(CheckBox_ShowIDString);
    base->addWidget(Panel_Unten);
    connect(Panel_Unten, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu menu;
        menu.addAction(QStringLiteral("Add adapter"), this, [this] { AddAdapter(); });
        menu.addAction(QStringLiteral("Remove adapter"), this, [this] { RemoveAdapter(); });
        menu.exec(Panel_Unten->mapToGlobal(P));
    });
    // UpdateCaptions also calls setValue, which raises this signal too. Without the focus test a
    // stored timeout of 2500 ms, displayed as 2, would be written back as 2000.
    connect(SpinEdit_DeleteInputStr_Timeout, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int V) {
        if (SpinEdit_DeleteInputStr_Timeout->hasFocus() && ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ParameterString_DeleteTimeOut = V * 1000;
    });
    // The clicked signal comes from user action and not from setChecked, so the periodic refresh
    // of the box does not write back to the manager.
    connect(CheckBox_BlockRemoteCommandsIfPlaying, &QCheckBox::clicked, this, [](bool On) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetBlockRemoteCommandsIfPlaying(On);
    });
    // The box says "show" while the manager stores "hide", so the value is inverted here and again
    // wherever the box is refreshed.
    connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [](bool On) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetHideIDString(!On);
    });
    // The main page is entry 0 from the start and is never removed, so the list is not empty after
    // construction.
    NET_Adapter_Frames = {Frame_ZEL_LAN_Adapter_Device};
    resize(560, 760);
    AdapterWindowLog(QStringLiteral("Creating ZEL-NET Adapter window OK"));
}

// Page 0 uses the name without a number and the others count from 2: page 1 gives
// "ZEL_NET_Adapter_Header2.cfg".
QString TFormZEL_LAN_Adapter_Manager::ColumnsFileName(int Page) {
    return Path_Configuration + QStringLiteral("ZEL_NET_Adapter_Header") +
           (Page == 0 ? QString() : QString::number(Page + 1)) + QStringLiteral(".cfg");
}

void TFormZEL_LAN_Adapter_Manager::WatchControls(TFrame_ZEL_LAN_Adapter_Device* Page) {
    // A page's controls built after the first pass read its column layout
    // then; built earlier, the first pass reads it.
    Page->OnControlsBuilt = [this, Page] {
        if (!FInitialized) return;
        // The index is looked up when the controls are built, not when the callback is set. A new
        // page that is not in the list yet is skipped here; UpdateAdapterPages loads its layout
        // after adding it.
        const auto at = std::find(NET_Adapter_Frames.begin(), NET_Adapter_Frames.end(), Page);
        if (at != NET_Adapter_Frames.end()) LoadColumns(int(at - NET_Adapter_Frames.begin()));
    };
}

void TFormZEL_LAN_Adapter_Manager::LoadColumns(int Page) {
    TFrame_ZEL_LAN_Adapter_Device* f = Frame(Page);
    // Without controls there is no header to fill. The OnControlsBuilt callback calls this method
    // again once they exist.
    if (!f || !f->ControlsBuilt()) return;
    QString error;
    if (!LoadHeaderLayoutFile(f->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header(),
                              ColumnsFileName(Page), &error))
        AdapterWindowLog(QStringLiteral("Loading column layout: ") + error);
}

void TFormZEL_LAN_Adapter_Manager::SaveColumns(int Page) {
    // A page never shown keeps the stored layout.
    TFrame_ZEL_LAN_Adapter_Device* f = Frame(Page);
    if (!f || !f->ControlsBuilt()) return;
    QString error;
    if (!SaveHeaderLayoutFile(f->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header(),
                              ColumnsFileName(Page), &error))
        AdapterWindowLog(QStringLiteral("Saving column layout: ") + error);
}

int TFormZEL_LAN_Adapter_Manager::PageCount() const { return int(NET_Adapter_Frames.size()); }

// Gives null for an index outside the list, which the callers test instead of checking the range
// themselves.
TFrame_ZEL_LAN_Adapter_Device* TFormZEL_LAN_Adapter_Manager::Frame(int Index) const {
    return Index >= 0 && Index < PageCount() ? NET_Adapter_Frames[size_t(Index)] : nullptr;
}

void TFormZEL_LAN_Adapter_Manager::AddAdapter() {
    if (!ZEL_LAN_Adapter_Manager) return;
    // The manager changes first; UpdateAdapterPages then brings the tabs in line with its new
    // count.
    ZEL_LAN_Adapter_Manager->AddAdapter();
    UpdateAdapterPages();
}

void TFormZEL_LAN_Adapter_Manager::RemoveAdapter() {
    if (!ZEL_LAN_Adapter_Manager) return;
    // The last remaining adapter is kept, which matches the main page that is always present.
    if (ZEL_LAN_Adapter_Manager->AdaptersCount() > 1) {
        // The page lets go of its adapter before the adapter goes.
        const int last = ZEL_LAN_Adapter_Manager->AdaptersCount() - 1;
        if (TFrame_ZEL_LAN_Adapter_Device* f = Frame(last)) f->SetAssigned_LAN_AdapterDevice(nullptr);
        ZEL_LAN_Adapter_Manager->RemoveAdapter();
    }
    UpdateAdapterPages();
}

// Makes the number of pages equal to the number of adapters, adding or dropping at the end. It can
// be called at any count: with three adapters and one page it adds pages 1 and 2, and with equal
// numbers it only requests new captions.
void TFormZEL_LAN_Adapter_Manager::UpdateAdapterPages() {
    // Without a manager the count is 1. As the main page already exists, the adding loop does not
    // run then, and its body can use the manager without a test.
    const int count = ZEL_LAN_Adapter_Manager ? ZEL_LAN_Adapter_Manager->AdaptersCount() : 1;
    while (PageCount() < count) {
        const int i = PageCount();
        auto* frame = new TFrame_ZEL_LAN_Adapter_Device;
        frame->setObjectName(QStringLiteral("Frame_ZEL_LAN_Adapter_Device") + QString::number(i + 1));
        WatchControls(frame);
        PageControl_Adapters->addTab(frame, QStringLiteral("Adapter[") + QString::number(i + 1) + QLatin1Char(']'));
        frame->SetAssigned_LAN_AdapterDevice(ZEL_LAN_Adapter_Manager->Adapter(i));
        NET_Adapter_Frames.push_back(frame);
        // Must come after the page is in the list, because LoadColumns finds it by index.
        LoadColumns(i);
    }
    while (PageCount() > std::max(count, 1)) {
        TFrame_ZEL_LAN_Adapter_Device* frame = NET_Adapter_Frames.back();
        // The page leaves the list and the tab control before it is deleted, so neither still
        // refers to it. removeTab does not delete the widget, hence the explicit delete below.
        NET_Adapter_Frames.pop_back();
        PageControl_Adapters->removeTab(PageControl_Adapters->indexOf(frame));
        frame->SetAssigned_LAN_AdapterDevice(nullptr);
        delete frame;
    }
    // Makes the next IdleAction pass update the captions at once instead of waiting for the
    // interval to end.
    NextCaptionUpdateTime = 0;
}

// Clears the device of every page but keeps the tabs, for use when the adapters themselves go
// away.
void TFormZEL_LAN_Adapter_Manager::AdaptersFreed() {
    for (TFrame_ZEL_LAN_Adapter_Device* f : NET_Adapter_Frames) f->SetAssigned_LAN_AdapterDevice(nullptr);
}

// Looks at the main adapter alone: it must be connected, have one of the two timecode marks set,
// and have delivered a timecode recently.
bool TFormZEL_LAN_Adapter_Manager::IsActuallyTimecodeReading(int64_t Actual_IdleTime) const {
    const TFrame_ZEL_LAN_Adapter_Device* f = Frame_ZEL_LAN_Adapter_Device;
    if (!f->AdapterConnectedMark()) return false;
    if (!f->TimecodeReadMark() && !f->FreeTimecodeReadMark()) return false;
    // The limit is exclusive. With the last event at 50000, a call at 59999 still counts as
    // reading and one at 60000 does not.
    return GlobalMediaManager && Actual_IdleTime - GlobalMediaManager->TimeCode().FTimeCodeThisEventTime < 10000;
}

// Works in two parts: tab texts and window title are updated even while the window is hidden, the
// controls of the bottom panel only while it is visible.
void TFormZEL_LAN_Adapter_Manager::UpdateCaptions() {
    bool anyConnecting = false;
    bool anyOn = false;
    for (int i = 0; i < PageCount(); ++i) {
        TFrame_ZEL_LAN_Adapter_Device* f = NET_Adapter_Frames[size_t(i)];
        QString caption = i == 0 ? QStringLiteral("Main-adapter[0]")
                                 : QStringLiteral("Adapter[") + QString::number(i) + QLatin1Char(']');
        const bool enabled = f->AdapterEnabledMark();
        const bool connected = f->AdapterConnectedMark();
        // An adapter that is connected but not enabled gets no suffix and does not count for the
        // title.
        if (enabled && connected) {
            caption += QStringLiteral(" (ON)");
            anyOn = true;
        } else if (enabled) {
            caption += QStringLiteral(" (Connecting)");
            anyConnecting = true;
        }
        const int tab = PageControl_Adapters->indexOf(f);
        // Writing only on a difference avoids needless repaints, since this runs again and again.
        if (PageControl_Adapters->tabText(tab) != caption) PageControl_Adapters->setTabText(tab, caption);
    }
    QString title = QStringLiteral("ZEL-NET Adapter");
    if (Lock_ToolsWindows) title += QStringLiteral("°");
    // Connecting outranks ON: with one adapter connected and another still waiting, the title says
    // "(Connecting)".
    if (anyConnecting)
        title += QStringLiteral(" (Connecting)");
    else if (anyOn)
        title += QStringLiteral(" (ON)");
    if (windowTitle() != title) setWindowTitle(title);
    if (!isVisible() || !ZEL_RemoteCommands_Manager) return;
    TQMX_RemoteCommands_Manager* r = ZEL_RemoteCommands_Manager;
    const int seconds = r->ParameterString_DeleteTimeOut / 1000;
    // A control with the focus is left alone, so the refresh does not overwrite a value the user
    // is entering.
    if (!SpinEdit_DeleteInputStr_Timeout->hasFocus() && SpinEdit_DeleteInputStr_Timeout->value() != seconds)
        SpinEdit_DeleteInputStr_Timeout->setValue(seconds);
    if (!CheckBox_ShowIDString->hasFocus()) CheckBox_ShowIDString->setChecked(!r->HideIDString());
    if (!CheckBox_BlockRemoteCommandsIfPlaying->hasFocus())
        CheckBox_BlockRemoteCommandsIfPlaying->setChecked(r->BlockRemoteCommandsIfPlaying());
    // The comparison ignores case, so a change in letter case alone leaves the label as it is.
    if (Label_CurrentInputIDString->text().compare(r->GetParameterString(), Qt::CaseInsensitive) != 0)
        Label_CurrentInputIDString->setText(r->GetParameterString());
}

void TFormZEL_LAN_Adapter_Manager::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        Panel_BaseContent->setEnabled(!Lock_ToolsWindows);
        if (!FInitialized && !ApplicationFormClosed.load()) {
            // Set before the work below, because the OnControlsBuilt callback ignores pages until
            // then. It also means that an exception during this setup does not make it run again
            // on each pass.
            FInitialized = true;
            Frame_ZEL_LAN_Adapter_Device->SetAssigned_LAN_AdapterDevice(
                ZEL_LAN_Adapter_Manager ? ZEL_LAN_Adapter_Manager->Adapter(0) : nullptr);
            // UpdateAdapterPages loads layouts only for pages it creates, so the main page needs
            // its own call.
            LoadColumns(0);
            UpdateAdapterPages();
            if (ZEL_RemoteCommands_Manager) {
                CheckBox_BlockRemoteCommandsIfPlaying->setChecked(
                    ZEL_RemoteCommands_Manager->BlockRemoteCommandsIfPlaying());
                CheckBox_ShowIDString->setChecked(!ZEL_RemoteCommands_Manager->HideIDString());
            }
        }
        // Reached without initialisation when the application form was closed before the first
        // pass; there are no adapters assigned to work with then.
        if (!FInitialized) return;
        if (FNeedsUpdateAllItemsOnActiveFrame) {
            FNeedsUpdateAllItemsOnActiveFrame = false;
            // The cast gives null if there is no current page, and the refresh is then skipped.
            if (auto* f = qobject_cast<TFrame_ZEL_LAN_Adapter_Device*>(PageControl_Adapters->currentWidget()))
                f->UpdateAllItems();
        }
        // A hidden or minimised window keeps only the connection state of
        // its pages current (the timecode rules read it); the rest of a
        // page is brought up to date on the first pass it shows.
        const bool shown = isVisible() && !isMinimized();
        for (int i = 0; i < PageCount(); ++i) {
            // Each page has its own handler, so an exception in one page is logged and the
            // remaining pages and the captions are still updated.
            try {
                if (shown)
                    NET_Adapter_Frames[size_t(i)]->IdleAction(Sender, IdleTime);
                else
                    NET_Adapter_Frames[size_t(i)]->StatusIdleAction();
            } catch (...) {
                AdapterWindowLog(QStringLiteral("NET_Adapter_Frames[") + QString::number(i) +
                                 QStringLiteral("].IdleAction() exception:") + ExceptionText(std::current_exception()));
            }
        }
        // After an update at 1200 the next one is due at 1700. The zero set by UpdateAdapterPages
        // passes this test immediately.
        if (IdleTime >= NextCaptionUpdateTime) {
            NextCaptionUpdateTime = IdleTime + 500;
            UpdateCaptions();
        }
    } catch (...) {
        AdapterWindowLog(QStringLiteral("TFormZEL_LAN_Adapter_Manager.IdleAction exception: ") +
                         ExceptionText(std::current_exception()));
    }
}

void TFormZEL_LAN_Adapter_Manager::FormWillBeClosed() {
    TFormZELToolsWindow::FormWillBeClosed();
    for (int i = 0; i < PageCount(); ++i) {
        // Presets are saved for every page whose controls exist, even if the first idle pass never
        // came; only the layouts depend on that pass.
        if (TFrame_ZEL_LAN_Adapter_Device* f = Frame(i); f && f->ControlsBuilt())
            f->Frame_LAN_Adapter_InputsPreset->SaveCurrentPresetIfModified();
        // Layouts are read in the first pass; a window closed before it
        // keeps the stored ones.
        if (FInitialized) SaveColumns(i);
    }
}

#include "moc_Form_QMX_LAN_Adapter.cpp"
