/*
 * Owns the program's one remote-command interpreter and ties it to the main pass, which hands it a
 * second instance's command lines and runs its idle work. The installed lambdas reach it through
 * the global ZEL_RemoteCommands_Manager and test that pointer on each call, so they may stay
 * installed after the interpreter is freed.
 */
#include "app/App_RemoteCommands.h"
#include "app/App_MainPassRows.h"
#include "app/App_PassNeeds.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"

#include <memory>

namespace {
std::unique_ptr<TQMX_RemoteCommands_Manager> g_remoteCommands;
}

void CreateRemoteCommandsManager() {
    // A repeated call while the interpreter lives ends here, before a second pass step could be
    // added.
    if (g_remoteCommands) return;
    g_remoteCommands = std::make_unique<TQMX_RemoteCommands_Manager>();
    ZEL_RemoteCommands_Manager = g_remoteCommands.get();

    TMainPassServices pass = MainPassServices();
    pass.Execute_RemoteCommandString = [](const QString& Entry) {
        // An argument of a command line is one command, also with blanks in it.
        QString command = Entry;
        // Comes before the log line and the execution, so both use the text as this call leaves
        // it.
        const bool onlyOneCommand = TakeCommandLineEntryMark(command);
        GlobalApplicationHintText(QStringLiteral("Execute remote command: ") + command, true);
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(command, nullptr, onlyOneCommand, false,
                                                       TRemoteCommandSource::SecondInstance);
    };
    SetMainPassServices(pass);
    const TMainPassStepId step = AddMainPassStep(cMainPassRemoteCommandManager, [](const TMainPassArgs& Pass) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->IdleAction(Pass.Sender, Pass.Time);
    });
    // A command queued for the pass asks for it at once.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        return ZEL_RemoteCommands_Manager && !ZEL_RemoteCommands_Manager->IdlePassesMayWait() ? TMainPassNeed::FullRate
                                                                                              : TMainPassNeed::MayWait;
    });
}

void FreeRemoteCommandsManager() {
    // Cleared before the destructor runs, so code that tests the pointer meanwhile finds null, not
    // a half-destroyed object.
    ZEL_RemoteCommands_Manager = nullptr;
    g_remoteCommands.reset();
}
