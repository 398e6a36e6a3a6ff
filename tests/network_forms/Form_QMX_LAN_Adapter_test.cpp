// The "ZEL-NET Adapter" window: its pages follow the adapter manager, the
// incoming and status lists, the timecode edits, the inputs-preset frame and
// the web server's adapter channel; a screenshot with pixel checks.
#include "network/forms/Form_QMX_LAN_Adapter.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/ZEL_LAN_Adapter_InputEditor_Dialog.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/forms/QMX_LAN_Adapter_Device_Frame.h"
#include "network/forms/QMX_LAN_Adapter_InputsPreset_Frame.h"
#include "services/HTTPServerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class AdapterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        PreviousFolder = Path_Presets_LANAdapter;
        Path_Presets_LANAdapter = Folder.path() + QLatin1Char('/');
        // Adapter 0 points at a loopback port nobody listens on.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString section = TQMX_LAN_Adapter_Device::IniSection(0);
        GlobalIni_WriteString(section, QStringLiteral("AdapterHostIP"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteString(section, QStringLiteral("AdapterPort"), QString::number(probe.serverPort()));
        THTTPServerServices web;
        web.AddDataToChannel_ZEL_NET_Adapter = [this](int Address, const QString& Data) {
            Channel << QStringLiteral("%1:").arg(Address) + Data;
        };
        SetHTTPServerServices(web);
        Manager = std::make_unique<TQMX_LAN_Adapter_Manager>();
        ZEL_LAN_Adapter_Manager = Manager.get();
    }
    void TearDown() override {
        if (Window) Window->AdaptersFreed();
        ZEL_LAN_Adapter_Manager = nullptr;
        Manager.reset();
        SetHTTPServerServices({});
        Path_Presets_LANAdapter = PreviousFolder;
        GlobalFinishedInitialization.store(false);
        ApplicationFormClosed.store(true);
    }

    QTemporaryDir Folder;
    QString PreviousFolder;
    QStringList Channel;
    std::unique_ptr<TQMX_LAN_Adapter_Manager> Manager;
    std::unique_ptr<TFormZEL_LAN_Adapter_Manager> Window;
};

TEST_F(AdapterWindow, PagesFollowTheAdaptersAndTheListsShowTheTraffic) {
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    w.IdleAction(nullptr, 1000);
    ASSERT_TRUE(w.Initialized());
    TFrame_ZEL_LAN_Adapter_Device* f = w.Frame(0);
    ASSERT_EQ(f->Assigned_LAN_AdapterDevice(), Manager->Adapter(0));
    f->EnsureControls();

    // Three adapters: three pages with their captions; the enabled one is
    // connecting. Removing one frees the third page.
    w.AddAdapter();
    w.AddAdapter();
    ASSERT_EQ(w.PageCount(), 3);
    EXPECT_EQ(w.Frame(2)->Assigned_LAN_AdapterDevice(), Manager->Adapter(2));
    f->CheckBox_AdapterEnabled->click();
    EXPECT_TRUE(Manager->Adapter(0)->Active());
    w.IdleAction(nullptr, 2000);
    EXPECT_EQ(w.PageControl_Adapters->tabText(1), QStringLiteral("Adapter[1]"));
    EXPECT_EQ(w.PageControl_Adapters->tabText(2), QStringLiteral("Adapter[2]"));
    const QString first = w.PageControl_Adapters->tabText(0);
    EXPECT_TRUE(first == QStringLiteral("Main-adapter[0] (Connecting)") ||
                first == QStringLiteral("Main-adapter[0] (ON)"))
        << first.toStdString();
    w.RemoveAdapter();
    EXPECT_EQ(w.PageCount(), 2);
    EXPECT_EQ(Manager->AdaptersCount(), 2);
    w.RemoveAdapter();
    w.RemoveAdapter();
    EXPECT_EQ(w.PageCount(), 1);
    EXPECT_EQ(Manager->AdaptersCount(), 1);
    f->CheckBox_AdapterEnabled->click();
    EXPECT_FALSE(Manager->Adapter(0)->Active());

    // The same line five times shows once with its count; 51 different lines
    // keep the newest 50. Each line reaches the web server's channel.
    for (int i = 0; i < 5; ++i) f->Adapter_ClientRead(QStringLiteral("IR_DevA:input=3\n"));
    EXPECT_TRUE(f->ComboBox_Adapter_Incoming->itemText(0).startsWith(QStringLiteral(" (4) ")));
    EXPECT_TRUE(f->ComboBox_Adapter_Incoming->itemText(0).endsWith(QStringLiteral("  IR_DevA:input=3")));
    EXPECT_EQ(f->ComboBox_Adapter_Incoming->count(), 1);
    EXPECT_EQ(Channel.last(), QStringLiteral("0:IR_DevA:input=3 "));
    for (int i = 0; i < 51; ++i) f->Adapter_ClientRead(QStringLiteral("line %1\n").arg(i));
    EXPECT_EQ(f->ComboBox_Adapter_Incoming->count(), 50);
    EXPECT_TRUE(f->ComboBox_Adapter_Incoming->itemText(0).endsWith(QStringLiteral("line 50")));
    const QString entry = f->ComboBox_Adapter_Incoming->itemText(0);
    EXPECT_EQ(entry.mid(TFrame_ZEL_LAN_Adapter_Device::SelectionStartAfterStamp(entry)), QStringLiteral("line 50"));

    // A socket error suppresses the "Disconnected" line.
    f->Adapter_ClientError(10061, QStringLiteral("Connection refused"));
    f->Adapter_ClientDisconnected();
    EXPECT_TRUE(f->ComboBox_Adapter_Status->itemText(0).endsWith(QStringLiteral("  Connection refused")));
    f->Adapter_ClientConnected();
    f->Adapter_ClientDisconnected();
    EXPECT_TRUE(f->ComboBox_Adapter_Status->itemText(0).endsWith(QStringLiteral("  Disconnected")));

    // A port text that is no number is refused and the port in use shown.
    const QString port = Manager->Adapter(0)->AdapterPort();
    f->Edit_Port->setText(QStringLiteral("five"));
    f->ApplyPort();
    EXPECT_EQ(Manager->Adapter(0)->AdapterPort(), port);
    EXPECT_EQ(f->Edit_Port->text(), port);
    EXPECT_TRUE(f->ComboBox_Adapter_Status->itemText(0).contains(QStringLiteral("is no port number")));
}

TEST_F(AdapterWindow, TimecodeEditsAndPresetFrameWriteOnlyWhereTheyShould) {
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    w.show();  // a hidden window brings its pages up to date only when it shows
    w.IdleAction(nullptr, 1000);
    TFrame_ZEL_LAN_Adapter_Device* f = w.Frame(0);
    TQMX_LAN_Adapter_Device* a = Manager->Adapter(0);

    // Offset with neither Read nor Send: nowhere; with Read: the reading offset.
    f->ApplyOffset(QStringLiteral("300"));
    EXPECT_EQ(a->TimeCodeOffsetTime(), 0);
    EXPECT_EQ(a->TimeCodeSendOffsetTime(), 0);
    f->CheckBox_SyncToTimeCode->click();
    EXPECT_TRUE(a->EnableTimeCodeReading());
    f->ApplyOffset(QStringLiteral("300"));
    EXPECT_EQ(a->TimeCodeOffsetTime(), 300);
    f->CheckBox_Send_Timecode->click();
    EXPECT_FALSE(f->CheckBox_SyncToTimeCode->isChecked());
    EXPECT_FALSE(a->EnableTimeCodeReading());

    // Offset1: hexadecimal letters or "$" read as hex; shown in decimal
    // unless HEX is ticked.
    struct TOffset {
        const char* Text;
        int64_t Stored;
        const char* Shown;
    };
    for (const TOffset c : {TOffset{"1A", 26, "26"}, TOffset{"$ff", 255, "255"}, TOffset{"42", 42, "42"}}) {
        f->MouseUpDownEdit_FreeTimecode_PreOffset->setText(QString::fromLatin1(c.Text));
        f->ApplyFreePreOffset();
        EXPECT_EQ(a->FreeTimeCodePreOffset(), c.Stored) << c.Text;
        EXPECT_EQ(f->MouseUpDownEdit_FreeTimecode_PreOffset->text(), QString::fromLatin1(c.Shown)) << c.Text;
    }
    f->CheckBox_FreeTimecode_PreOffset_Hexadecimal->click();
    EXPECT_EQ(f->MouseUpDownEdit_FreeTimecode_PreOffset->text(), QStringLiteral("$2A"));

    // The preset frame: newest input on top; removing two marks it modified;
    // a new name starts with the previous preset's inputs and saves on leaving.
    TFrame_LAN_Adapter_InputsPreset* p = f->Frame_LAN_Adapter_InputsPreset;
    p->CheckBox_EditInputs->click();
    for (int i = 0; i < 3; ++i) p->AddInput();
    w.IdleAction(nullptr, 1100);
    ASSERT_EQ(p->VirtualStringTree_InputsPreset->topLevelItemCount(), 3);
    EXPECT_EQ(p->VirtualStringTree_InputsPreset->topLevelItem(0)->text(0), QStringLiteral("unassigned (3)"));
    p->VirtualStringTree_InputsPreset->topLevelItem(0)->setSelected(true);
    p->VirtualStringTree_InputsPreset->topLevelItem(1)->setSelected(true);
    p->DeleteInput();
    EXPECT_TRUE(p->ChangedData());
    EXPECT_EQ(a->Assigned_InputsPreset()->InputsCount(), 1);
    p->ComboBox_PresetName->setEditText(QStringLiteral("Stage"));
    p->PresetNameChosen(true);
    EXPECT_FALSE(p->ChangedData());
    EXPECT_EQ(a->InputPresetName(), QStringLiteral("Stage"));
    EXPECT_EQ(a->Assigned_InputsPreset()->InputsCount(), 1);
    EXPECT_TRUE(QFile::exists(TQMX_LAN_Adapter_InputsPreset::PresetFileName(QStringLiteral("unnamed preset"))));
    w.IdleAction(nullptr, 1200);
    EXPECT_EQ(p->ComboBox_PresetName->count(), Manager->InputPresetsCount());
    EXPECT_EQ(p->ComboBox_PresetName->currentText(), QStringLiteral("Stage"));

    // Screenshot: drawn controls, and the ticked "Send" box differs from
    // the unticked "Read" box.
    w.resize(560, 900);
    w.show();
    w.IdleAction(nullptr, 3000);
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_QMX_LAN_Adapter")));
    const QRgb corner = shot.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 5)
        for (int x = 0; x < shot.width() && !varied; x += 5) varied = shot.pixel(x, y) != corner;
    EXPECT_TRUE(varied);
    const int indicator = w.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    auto box = [&](QCheckBox* C) {
        const QPoint at = C->mapTo(&w, QPoint(0, 0));
        return shot.copy(QRect(at, QSize(indicator, C->height())));
    };
    EXPECT_NE(box(f->CheckBox_Send_Timecode), box(f->CheckBox_SyncToTimeCode));
    EXPECT_EQ(box(f->CheckBox_SyncToFreeTimecode), box(f->CheckBox_SyncToTimeCode));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZEL-NET Adapter"));
}

}  // namespace

namespace {

TEST_F(AdapterWindow, EditModePicksCommandsAndPagesKeepTheirColumnLayouts) {
    const QString previousConfiguration = Path_Configuration;
    Path_Configuration = Folder.path() + QStringLiteral("/Configuration/");
    Manager->AddAdapter();
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    w.show();  // a hidden window brings its pages up to date only when it shows
    w.IdleAction(nullptr, 1000);
    ASSERT_EQ(w.PageCount(), 2);
    TFrame_LAN_Adapter_InputsPreset* p = w.Frame(0)->Frame_LAN_Adapter_InputsPreset;
    TQMX_LAN_Adapter_InputsPreset* preset = Manager->Adapter(0)->Assigned_InputsPreset();
    ASSERT_NE(preset, nullptr);
    w.Frame(1)->EnsureControls();  // its tab is not shown

    // A chosen command replaces an "unassigned" one and names it; a second
    // one is appended and leaves the description alone.
    TQMX_RemoteCommand_CustomCommand start(nullptr, QStringLiteral("Playback: Start"), QStringLiteral("Starts"),
                                           QStringLiteral(".START"), {}, {}, false);
    TQMX_RemoteCommand_CustomCommand stop(nullptr, QStringLiteral("Playback: Stop"), QStringLiteral("Stops"),
                                          QStringLiteral(".STOP"), {}, {}, false);
    TQMX_RemoteCommand_CustomCommand* choice = &start;
    p->SelectCommand = [&choice] { return choice; };
    preset->AddInput();
    p->UpdateInputs();
    w.IdleAction(nullptr, 1100);
    QTreeWidgetItem* item = p->VirtualStringTree_InputsPreset->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    p->ExecuteItem(item, 0);
    EXPECT_FALSE(p->ChangedData()) << "outside edit mode a double click runs the command";
    p->CheckBox_EditInputs->click();
    p->ExecuteItem(item, 0);
    choice = &stop;
    p->ExecuteItem(item, -1);
    choice = nullptr;
    p->ExecuteItem(item, 0);
    EXPECT_TRUE(p->ChangedData());
    EXPECT_EQ(preset->Inputs(0)->OutputCommand(), QStringLiteral(".START .STOP"));
    EXPECT_EQ(preset->Inputs(0)->OutputCommandName(), QStringLiteral("Playback: Start"));
    EXPECT_EQ(item->text(0), QStringLiteral(".START .STOP"));
    EXPECT_EQ(item->text(2), QStringLiteral("Playback: Start"));

    // Each page's list keeps its own column layout over a restart.
    w.Frame(0)->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header()->moveSection(0, 2);
    w.Frame(1)->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header()->resizeSection(1, 211);
    w.FormWillBeClosed();
    EXPECT_TRUE(QFile::exists(Path_Configuration + QStringLiteral("ZEL_NET_Adapter_Header.cfg")));
    EXPECT_TRUE(QFile::exists(Path_Configuration + QStringLiteral("ZEL_NET_Adapter_Header2.cfg")));
    w.AdaptersFreed();
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    Window->IdleAction(nullptr, 2000);
    ASSERT_EQ(Window->PageCount(), 2);
    // Controls built after the first pass read the layout then.
    Window->Frame(0)->EnsureControls();
    Window->Frame(1)->EnsureControls();
    EXPECT_EQ(
        Window->Frame(0)->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header()->visualIndex(0), 2);
    EXPECT_EQ(
        Window->Frame(1)->Frame_LAN_Adapter_InputsPreset->VirtualStringTree_InputsPreset->header()->sectionSize(1),
        211);
    Path_Configuration = previousConfiguration;
}

// A window never shown builds no page controls: its pages keep the lines,
// the connection state (the timecode rules and the captions read it) and the
// preset; the controls built on the first show show all of it.
TEST_F(AdapterWindow, AHiddenWindowKeepsItsPagesStateAndShowsItOnceItShows) {
    QTcpServer adapter;
    ASSERT_TRUE(adapter.listen(QHostAddress::LocalHost, 0));
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    TQMX_LAN_Adapter_Device* a = Manager->Adapter(0);
    a->SetEnableTimeCodeReading(true);
    w.IdleAction(nullptr, 1000);
    TFrame_ZEL_LAN_Adapter_Device* f = w.Frame(0);
    ASSERT_EQ(f->Assigned_LAN_AdapterDevice(), a);
    EXPECT_FALSE(f->ControlsBuilt());
    EXPECT_EQ(f->CheckBox_AdapterConnected, nullptr);

    a->SetAdapterPort(QString::number(adapter.serverPort()));
    a->SetActive(true);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return adapter.hasPendingConnections(); }));
    QTcpSocket* s = adapter.nextPendingConnection();
    s->write(AdapterGreeting);
    s->write("IR_DevA:input=7\n");
    s->flush();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return a->Connected() && !Channel.isEmpty(); }));
    w.IdleAction(nullptr, 2000);
    EXPECT_TRUE(f->AdapterConnectedMark());
    EXPECT_TRUE(f->AdapterEnabledMark());
    EXPECT_EQ(w.PageControl_Adapters->tabText(0), QStringLiteral("Main-adapter[0] (ON)"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZEL-NET Adapter (ON)"));
    EXPECT_EQ(Channel.last(), QStringLiteral("0:IR_DevA:input=7 "));
    // The timecode mark as the box would have it.
    EXPECT_TRUE(f->TimecodeReadMark());
    EXPECT_FALSE(f->ControlsBuilt());
    a->SendStr("ping\n");
    f->Adapter_ClientError(10054, QStringLiteral("Connection reset"));
    a->Assigned_InputsPreset()->AddInput();
    a->Assigned_InputsPreset()->AddInput();

    w.show();
    ASSERT_TRUE(f->ControlsBuilt());
    EXPECT_TRUE(f->CheckBox_AdapterConnected->isChecked());
    EXPECT_TRUE(f->CheckBox_AdapterEnabled->isChecked());
    EXPECT_TRUE(f->CheckBox_SyncToTimeCode->isChecked());
    EXPECT_EQ(f->Edit_Port->text(), QString::number(adapter.serverPort()));
    EXPECT_EQ(f->ComboBox_Host->currentText(), QStringLiteral("127.0.0.1"));
    ASSERT_GE(f->ComboBox_Adapter_Incoming->count(), 1);
    EXPECT_TRUE(f->ComboBox_Adapter_Incoming->itemText(0).endsWith(QStringLiteral("  IR_DevA:input=7")));
    EXPECT_TRUE(f->ComboBox_Adapter_Incoming->currentText().endsWith(QStringLiteral("  IR_DevA:input=7")));
    EXPECT_TRUE(f->Label_LastSent->text().endsWith(QStringLiteral("  ping")));
    ASSERT_GE(f->ComboBox_Adapter_Status->count(), 2);
    EXPECT_TRUE(f->ComboBox_Adapter_Status->itemText(0).endsWith(QStringLiteral("  Connection reset")));
    EXPECT_TRUE(f->ComboBox_Adapter_Status->itemText(1).endsWith(QStringLiteral("  Connected")));
    EXPECT_TRUE(f->ComboBox_Adapter_Status->toolTip().contains(QStringLiteral("Connection reset")));
    w.IdleAction(nullptr, 3000);
    TFrame_LAN_Adapter_InputsPreset* p = f->Frame_LAN_Adapter_InputsPreset;
    EXPECT_EQ(p->VirtualStringTree_InputsPreset->topLevelItemCount(), 2);
    // Unticked on the page, the mark follows.
    f->CheckBox_SyncToTimeCode->click();
    EXPECT_FALSE(f->TimecodeReadMark());
}

// Closed without ever showing, the window keeps the stored column layouts.
TEST_F(AdapterWindow, ClosingWithoutShowingKeepsTheStoredColumnLayout) {
    const QString previousConfiguration = Path_Configuration;
    Path_Configuration = Folder.path() + QStringLiteral("/Configuration/");
    QDir().mkpath(Path_Configuration);
    const QString file = TFormZEL_LAN_Adapter_Manager::ColumnsFileName(0);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("stored layout");
    }
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    Window->IdleAction(nullptr, 1000);
    ASSERT_TRUE(Window->Initialized());
    Window->FormWillBeClosed();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("stored layout"));
    Path_Configuration = previousConfiguration;
}

TEST_F(AdapterWindow, AConnectedAdapterShowsOnInItsPageAndTheCaption) {
    QTcpServer adapter;
    ASSERT_TRUE(adapter.listen(QHostAddress::LocalHost, 0));
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    w.show();
    w.IdleAction(nullptr, 1000);
    TQMX_LAN_Adapter_Device* a = Manager->Adapter(0);
    a->SetAdapterPort(QString::number(adapter.serverPort()));
    w.Frame(0)->CheckBox_AdapterEnabled->click();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return adapter.hasPendingConnections(); }));
    QTcpSocket* s = adapter.nextPendingConnection();
    s->write(AdapterGreeting);
    s->flush();
    zeltest::RunEventsFor(100);
    w.IdleAction(nullptr, 2000);
    EXPECT_TRUE(w.Frame(0)->CheckBox_AdapterConnected->isChecked());
    EXPECT_EQ(w.PageControl_Adapters->tabText(0), QStringLiteral("Main-adapter[0] (ON)"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ZEL-NET Adapter (ON)"));
}

TEST_F(AdapterWindow, DoubleClickOnTheInputColumnRecordsTheInputStringFromTheAdapter) {
    Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
    TFormZEL_LAN_Adapter_Manager& w = *Window;
    w.show();
    w.IdleAction(nullptr, 1000);
    TFrame_LAN_Adapter_InputsPreset* p = w.Frame(0)->Frame_LAN_Adapter_InputsPreset;
    TQMX_LAN_Adapter_Device* a = Manager->Adapter(0);
    TQMX_LAN_Adapter_InputsPreset* preset = a->Assigned_InputsPreset();
    ASSERT_NE(preset, nullptr);
    preset->AddInput();
    p->UpdateInputs();
    w.IdleAction(nullptr, 1100);
    QTreeWidgetItem* item = p->VirtualStringTree_InputsPreset->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    p->CheckBox_EditInputs->click();
    // The dialog records an infrared code from the adapter's read event.
    QTimer::singleShot(0, [a] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TForm_LAN_Adapter_InputEditor_Dialog*>(top); d && d->isVisible()) {
                d->CheckBox_Record->click();
                if (a->OnAdapter_ClientRead) a->OnAdapter_ClientRead(a, QStringLiteral("IR_DevA:input=42\n"));
                d->Button_OK->click();
                return;
            }
        ADD_FAILURE() << "the input editor is not shown";
    });
    p->ExecuteItem(item, 1);
    EXPECT_EQ(preset->Inputs(0)->InputString(), QStringLiteral("IR_DevA:input=42\n"));
    EXPECT_EQ(item->text(1), QStringLiteral("IR_DevA:input=42\n"));
    EXPECT_TRUE(p->ChangedData());
    EXPECT_FALSE(a->Editing());
    // The page's own read event is back: received lines reach its list again.
    EXPECT_TRUE(bool(a->OnAdapter_ClientRead));
}

}  // namespace
