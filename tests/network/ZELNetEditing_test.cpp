// The instance-link client following the server's edits: the base level and
// the execute index from the loopback test server, and the replay of the
// server's edit steps on the active project.

#include "ZELNetClientFixture.h"
#include "project/CommandModelFixture.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/SearchPathServices.h"

#include <QScopeGuard>

using namespace nettest;

namespace {

QString FirstComment(TMehrSpurProjekt& Project) {
    TCommandListmanager& M = *Project.CommandListManager();
    TCommandAccess Access(&M, true);
    M.UpdateLists(false, true);
    TCustomCommand* Last = nullptr;
    TCustomCommand* C = M.Commands(0, Last);
    return C ? C->GetComment() : QString();
}

void SetComment(TMehrSpurProjekt& Project, TCustomCommand* C, const QString& Text) {
    TCommandAccess Access(Project.CommandListManager(), true);
    C->SetComment(Text);
}

int CountLogged(const QString& Part) {
    int N = 0;
    for (const QString& L : zeltest::LogCapture::Texts()) N += L.contains(Part) ? 1 : 0;
    return N;
}

}  // namespace

TEST_F(NetClient, NETEditingReplaysTheServersStepsAndDropsBrokenMessages) {
    TMehrSpurProjekt& Project = *Tab.Project;
    Active = Path_ClientProjects + QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo");
    Project.SetProjektDateiName(Active);
    // The step files name their commands by class; the test's class is known.
    const TSearchPathServices SavedSearchPathServices = SearchPathServices();
    TSearchPathServices WithTestClass = SavedSearchPathServices;
    WithTestClass.CommandClassFromID = &cmdtest::TestClassFromID;
    SetSearchPathServices(WithTestClass);
    const auto RestoreProjectServices = qScopeGuard([&] { SetSearchPathServices(SavedSearchPathServices); });
    auto Services = TransportServices();
    Services.ActiveProject = [&] { return &Project; };
    SetTransportServices(Services);

    // Edit steps 0 (before) and 1 (after) of one edit, as the server's
    // history holds them; the client's copy is still in the state before it.
    ASSERT_TRUE(QDir().mkpath(Path_Temp));
    TUndo_Manager& U = *Project.UndoManager();
    TCustomCommand* C = cmdtest::AddLiveCommand(*Project.CommandListManager(), 0, cmdtest::Sec);
    SetComment(Project, C, QStringLiteral("before"));
    {
        TCommandAccess Access(Project.CommandListManager(), true);
        C->SetSelected(true);
    }
    U.Merken(QStringLiteral("Fields"), true, true, false);
    SetComment(Project, C, QStringLiteral("after"));
    U.Merken(QStringLiteral("Fields"), false, true, false);
    SetComment(Project, C, QStringLiteral("before"));
    ASSERT_EQ(U.NETEdit_CurrentEndingIndex(), -1);

    ConnectAndIdentify();
    const QString Name = QStringLiteral("D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo");
    const QString Request = QStringLiteral("^RequestNETEditRestoreBaseLevelIndex");
    // A new connection asks for the base level at once.
    ASSERT_TRUE(Run([&] { return Server.Received.contains(Request); }));
    // The server has NET editing off; its first execute index switches it on
    // again and asks for the base level anew.
    Server.Send(QStringLiteral("^SendNETEditBaseLevelIndex=") + cEnd);
    ASSERT_TRUE(Run([&] { return !Client->NETEditingIsON(); }));
    Server.Received.clear();
    Server.Send(QStringLiteral("^SendNETEditExecute=") + Name + QStringLiteral(";0;1;1;1;0") + cEnd);
    ASSERT_TRUE(Run([&] { return Server.Received.contains(Request); }));
    EXPECT_TRUE(Client->NETEditingIsON());
    EXPECT_TRUE(Logged(QStringLiteral("NET-Editing is OFF -> Enabling...")));
    EXPECT_EQ(U.NETEdit_CurrentEndingIndex(), -1);

    Server.Send(QStringLiteral("^SendNETEditBaseLevelIndex=") + Name + QStringLiteral(";0;1;0;1;1;0") + cEnd);
    ASSERT_TRUE(Run([&] { return FirstComment(Project) == QStringLiteral("after"); }))
        << zeltest::LogCapture::Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(U.NETEdit_CurrentEndingIndex(), 1);
    EXPECT_EQ(Project.NETEdit_BaseLevelEndungsIndex(), 0);
    EXPECT_EQ(U.NETEdit_UndoCount, 1);
    EXPECT_TRUE(Logged(QStringLiteral("NET-Editing: Reset to initial index[0]...OK")));

    // Broken or out-of-range fields are logged and change nothing.
    const struct {
        const char* Message;
        const char* Param;
    } Broken[] = {
        {"^SendNETEditExecute=", ";0;0;abc;0;1"},          // no number
        {"^SendNETEditExecute=", ";0;0;1;0"},              // a field missing
        {"^SendNETEditExecute=", ";0;0;1;0;1;9"},          // a field too many
        {"^SendNETEditExecute=", ";0;-5;1;0;1"},           // ending index below -1
        {"^SendNETEditExecute=", ";0;99999999999;1;0;1"},  // beyond 32 bits
        {"^SendNETEditExecute=", ";0;0;1;-1;1"},           // negative count
        {"^SendNETEditExecute=", ";zz;0;1;0;1"},           // save stamp
        {"^SendNETEditBaseLevelIndex=", ";0;1;x;0;0;1"},
    };
    int Dropped = 0;
    for (const auto& B : Broken) {
        SCOPED_TRACE(B.Param);
        Server.Send(QString::fromLatin1(B.Message) + Name + QString::fromLatin1(B.Param) + cEnd);
        ++Dropped;
        ASSERT_TRUE(Run([&] { return CountLogged(QStringLiteral("with broken fields: dropped")) == Dropped; }));
        RunFor(50);
        EXPECT_EQ(U.NETEdit_WantedEndingIndex, 1);
        EXPECT_EQ(U.NETEdit_CurrentEndingIndex(), 1);
        EXPECT_EQ(U.NETEdit_WantedNrEditings, 1);
        EXPECT_EQ(U.NETEdit_RedoCount, 0);
        EXPECT_EQ(Project.NETEdit_BaseLevelEndungsIndex(), 0);
        EXPECT_EQ(FirstComment(Project), QStringLiteral("after"));
    }

    // Another project's steps are not applied.
    Server.Send(QStringLiteral("^SendNETEditExecute=D:\\Shows\\other.ZEL_Project_mirevo_zuzezuvo;0;0;1;0;1") + cEnd);
    ASSERT_TRUE(Run([&] { return Logged(QStringLiteral(" -> Project name mismatch: [D:\\Shows\\other")); }));
    EXPECT_EQ(U.NETEdit_WantedEndingIndex, 1);

    // The server undoes the edit: the client walks back to step 0.
    Server.Send(QStringLiteral("^SendNETEditExecute=") + Name + QStringLiteral(";0;0;1;0;1") + cEnd);
    ASSERT_TRUE(Run([&] { return FirstComment(Project) == QStringLiteral("before"); }));
    EXPECT_EQ(U.NETEdit_CurrentEndingIndex(), 0);
    EXPECT_EQ(U.NETEdit_RedoCount, 1);
    EXPECT_EQ(U.NETEdit_CurrentNrEditings, 1);
    EXPECT_TRUE(Closed.isEmpty());
}
