// NET editing between the main window with a project, here the link server
// with editing on, and a real program instance as its client: the client
// fetches the server's project, and a command moved on the server and the
// undo of that move leave the client's commands where the server's are.
#include "app/ProgramProcessFixture.h"
#include "network/NetTestSupport.h"

#include "app/App_NETServer.h"
#include "app/App_ProjectLifecycle.h"
#include "app/App_Transport.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"

#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/NewMPSettings_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/ProjektSettings_DLG.h"
#include "network/Frame_ZELLANServer.h"
#include "network/ZELNetLinkPassword.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/MacroFile.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/Undo_Manager.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline_forms/TimelineFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <map>

#include "audio/DiskPlaybackRig.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int64_t cNetEditSec = 10000000;
const QByteArray cNetEditPassword("one show, edited twice");

class NETEditingClientProgram : public apptest::ProgramProcessTest {
protected:
    void SetUp() override {
        apptest::ProgramProcessTest::SetUp();
        tltest::SetUpTimelineEnvironment();
        RegisterWaveCommandClasses();
        RegisterCommandClasses();
        RegisterSpurControlClass(&WaveSpurControlClass());
        SavedProject = SearchPathServices();
        SavedTransport = TransportServices();
        SavedTracks = MainWindowServices();
        SavedStartup = StartupServices();
        SavedLink = InstanceLinkServices();
        TSearchPathServices project = SearchPathServices();
        project.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(project);
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams));
        CreateGlobalMehrspurProjektDateiManager();
        CreateProjektSettingsDialog();
        NewMPSettingsDLG = new TNewMPSettingsDLG;
        InstallProjectLifecycle();
        zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
        Window = std::make_unique<TFormMehrspurEditor>();
        TMainWindowServices tabs = MainWindowServices();
        tabs.Sheet_Open = [this](const QString& FileName) { Window->Sheet_Open(FileName, true); };
        SetMainWindowServices(tabs);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);
    }

    void TearDown() override {
        FreeNETServer();
        ApplicationFormClosed.store(true);
        FreeForms();
        Window.reset();
        FreeProjektSettingsDialog();
        delete NewMPSettingsDLG;
        NewMPSettingsDLG = nullptr;
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
        SetSearchPathServices(SavedProject);
        SetTransportServices(SavedTransport);
        SetMainWindowServices(SavedTracks);
        SetStartupServices(SavedStartup);
        SetInstanceLinkServices(SavedLink);
        GlobalFinishedInitialization.store(false);
    }

    TMehrSpurProjekt* ActiveProject() {
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        return control ? control->MehrSpurProjektPtr() : nullptr;
    }

    // The server's commands: GUID to start.
    std::map<int, int64_t> ServerPositions() {
        std::map<int, int64_t> at;
        TCommandListmanager& lists = *ActiveProject()->CommandListManager();
        TCustomCommand* last = nullptr;
        for (TCustomCommand* c = lists.Commands(0, last); c; c = lists.Commands(1, last))
            at[c->CommandGUID()] = c->StartZeit();
        return at;
    }

    // The positions of the client's last replay line logged after From, or
    // an empty map.
    static std::map<int, int64_t> ClientPositions(const QString& Log, qsizetype From) {
        static const QRegularExpression line(
            QStringLiteral("NET-Editing: at server step -?\\d+, \\d+ command\\(s\\): ([^\\n]*)"));
        static const QRegularExpression entry(QStringLiteral("#(\\d+) at (-?\\d+)\\.(\\d{3}) s"));
        std::map<int, int64_t> at;
        QString last;
        for (auto it = line.globalMatch(Log, From); it.hasNext();) last = it.next().captured(1);
        for (auto it = entry.globalMatch(last); it.hasNext();) {
            const auto m = it.next();
            at[m.captured(1).toInt()] =
                m.captured(2).toLongLong() * cNetEditSec + m.captured(3).toLongLong() * (cNetEditSec / 1000);
        }
        return at;
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TSearchPathServices SavedProject;
    TTransportServices SavedTransport;
    TMainWindowServices SavedTracks;
    TStartupServices SavedStartup;
    TInstanceLinkServices SavedLink;
};

TEST_F(NETEditingClientProgram, AMovedCommandAndItsUndoReachTheClientsProject) {
    // The server's project: a wave track with two references (no media
    // file: what is compared is where the commands stand).
    const QString name = DataRoot.filePath(QStringLiteral("edited.ZEL_Project_mirevo_zuzezuvo"));
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
        file.WriteInteger(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), 0);
        file.WriteInteger(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), 2);
        for (int k = 0; k < 2; ++k) {
            const QString section = QStringLiteral("Command_%1").arg(k);
            file.WriteInteger(section, QStringLiteral("Type"), TWaveReferenceCommand::Class().CommandClass_GUID());
            file.WriteInteger(section, QStringLiteral("CommandGUID"), k + 1);
            file.WriteInteger(section, QStringLiteral("Address"), 0);
            file.WriteInteger(section, QStringLiteral("StartTime"), (1 + 3 * k) * cNetEditSec);
            file.WriteInteger(section, QStringLiteral("Duration"), cNetEditSec);
        }
        ASSERT_TRUE(file.ResetMode());
    }
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    TMehrSpurProjekt* project = ActiveProject();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(GlobalMediaManager->MehrSpurProjekt(), project);
    const std::map<int, int64_t> original = ServerPositions();
    ASSERT_EQ(original, (std::map<int, int64_t>{{1, 1 * cNetEditSec}, {2, 4 * cNetEditSec}}));

    // The server with NET editing on, on a free port, with a link password.
    // It listens on the port and the next one (its streaming port): both
    // must be free.
    const quint16 port = nettest::FreePortPair();
    ASSERT_NE(port, 0);
    ZELNetWriteLinkPassword(cZELLANServerSection, cNetEditPassword);
    // Listening on every address: a client on the listen address itself is
    // the server's own machine, which takes no edits.
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), QString());
    GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(port));
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
    GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("NetEditing"), true);
    InstallNETServer();
    // The server's entries, as the instance link's install takes them.
    zeltest::ApplyFill(&FillNETServerEntries, &InstanceLinkServices, &SetInstanceLinkServices);
    CreateForms();
    ASSERT_NE(Frame_ZELLANServer1, nullptr);
    zeltest::LogCapture serverLog;
    TFrame_ZELLANServer& server = *Frame_ZELLANServer1;
    server.Initialize();
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(server.NetEditingEnabled);

    // The client instance: its own data root, the server's address and password.
    const QString downloads = FHome.filePath(QStringLiteral("root/Downloads/"));
    {
        const QString ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Global Settings]\nPath_ClientProjects=%1\n[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\n"
                               "Port=%2\nEnabled=1\nLinkPassword=%3\n[ZEL_LAN_SERVER_Settings]\nEnabled=0\n")
                    .arg(downloads)
                    .arg(port)
                    .arg(QString::fromUtf8(cNetEditPassword))
                    .toUtf8());
    }
    auto client = Start({});
    QString clientLog;
    const auto stopClient = qScopeGuard([&] {
        if (client->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*client);
    });
    // The server runs from the test's pass; the client's log is read all along.
    const auto serve = [&](const std::function<bool()>& Done) {
        return zeltest::WaitUntil(
            [&] {
                server.IdleAction(GlobalGetTickCount());
                clientLog += QString::fromUtf8(client->readAllStandardError());
                return Done();
            },
            apptest::kProgramTimeoutMs);
    };
    ASSERT_TRUE(serve([&] { return server.ClientsIdentified() == 1; })) << clientLog.toStdString();

    // The client plays its copy and has taken the server's editing state.
    ASSERT_TRUE(serve([&] {
        return clientLog.contains(QStringLiteral("Received NET-Editing baselevel-index: [edited.ZEL_Project"));
    })) << clientLog.toStdString();

    // A command moved on the server with an undo step.
    TUndo_Manager& undo = *project->UndoManager();
    // The step files' folder of this process's data root.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(undo.FileNameFirst()).absolutePath()));
    TCustomCommand* first = project->CommandListManager()->FindCommandInGUIDList(1);
    ASSERT_NE(first, nullptr);
    qsizetype from = clientLog.size();
    undo.Merken(QStringLiteral("Move"), true, true, false);
    first->SetStartZeit(7 * cNetEditSec);
    undo.Merken(QStringLiteral("Move"), false, true, false);
    ASSERT_EQ(undo.UndoCount(), 1) << serverLog.Texts().join(QLatin1Char('\n')).toStdString();
    const std::map<int, int64_t> moved = ServerPositions();
    ASSERT_EQ(moved.at(1), 7 * cNetEditSec);
    EXPECT_TRUE(serve([&] { return ClientPositions(clientLog, from) == moved; }))
        << clientLog.mid(from).toStdString() << "\n--- server:\n"
        << serverLog.Texts().join(QLatin1Char('\n')).right(6000).toStdString();

    // Undone on the server: back where it was on both.
    from = clientLog.size();
    ASSERT_TRUE(undo.Undo(1));
    ASSERT_EQ(ServerPositions(), original);
    EXPECT_TRUE(serve([&] { return ClientPositions(clientLog, from) == original; }))
        << clientLog.mid(from).toStdString();
}

}  // namespace
