// mirevo_zuzezuvo: the show-control program.
#include <QApplication>

#include "app/App_OpenFilesPoll.h"
#include "app/App_StartupLog.h"
#include "app/App_StartupSteps.h"
#include "app/App_TerminationSignals.h"
#include "app/App_WindowServices.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "project/OpenProjects.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <exception>

namespace {

// The main block: a second instance hands its command line over and ends; the
// first one starts, runs the event loop and stops in order.
int RunApplication(QApplication& App) {
    const bool firstInstance = StartupManager_Startup(QStringLiteral("Application"));
    const auto leaveGate = qScopeGuard([] { StartupManager_Shutdown(QStringLiteral("Application")); });
    const QStringList arguments = App.arguments().mid(1);
    if (!firstInstance) {
        PassCommandLine(true, arguments);
        return 0;
    }

    InstallWindowServices();
    PreStartInitialization();
    // A settings file that cannot be opened ends the program after its
    // message, through the same orderly stop as a normal end.
    if (!GlobalIni_InitError().isEmpty()) {
        TZELDialogWithTimeOut::MessageBox(QString::fromLatin1(GlobalIniInitFailedText),
                                          QString::fromLatin1(GlobalIniInitFailedCaption), MB_OK,
                                          int(GlobalIniInitFailedTimeOutMS));
        ApplicationFormClosed.store(true);
        FreeGlobalMediaManager();
        ShutdownUnits();
        FreeWindowServices();
        return 1;
    }
    CreateGlobalMehrspurProjektDateiManager();
    CreateForms();
    PostCreateInitialization();
    PassCommandLine(false, arguments);

    TOpenFilesPoll poll;
    poll.Start();
    const int result = App.exec();
    poll.Stop();
    TOpenFilesPoll::DiscardQueuedCommands();

    // The main window's ordered close: the transport stops before the units.
    ApplicationFormClosed.store(true);
    if (GlobalMediaManager) GlobalMediaManager->Before_ShutDown();
    FreeGlobalMehrspurProjektDateiManager();
    FreeGlobalMediaManager();

    ShutdownUnits();
    FreeForms();
    FreeWindowServices();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TTerminationSignals terminationSignals;
    SetGlobalLogCallback(&StartupLogRoutine);
    RegisterStartupSteps();

    // Units pass the start-up gate in this order and leave it in reverse; the
    // gate's own unit is the first and the last.
    StartupManager_Startup(QStringLiteral("Global_StartupManager"));
    GlobalRegistry_Manager_UnitInitialization();
    int result = 1;
    try {
        result = RunApplication(app);
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("Unhandled exception: ") + QString::fromLocal8Bit(e.what()), true);
    } catch (...) {
        GlobalApplicationHintText(QStringLiteral("Unhandled exception"), true);
    }
    GlobalRegistry_Manager_UnitFinalization();
    StartupManager_Shutdown(QStringLiteral("Global_StartupManager"));
    return result;
}
