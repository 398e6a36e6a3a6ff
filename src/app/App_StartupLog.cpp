#include "app/App_StartupLog.h"

#include "foundation/ConsoleOutput.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_LogLine.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "mainwindow/About_Dialog.h"

void StartupLogRoutine(const QString& Text, bool AddToLog, const QString& Source, bool /*Redraw*/) {
    const QString formatted = FormatLogLine(Text, Source);
    if (AddToLog) InfosAddNotification(formatted);
    // Until the start-up has finished every line of the main thread shows in
    // the splash.
    if (GlobalAboutDialog && !GlobalFinishedInitialization.load() && IsMainThread())
        GlobalAboutDialog->UpdateHintText(formatted);
    ConsoleWriteLine(formatted.toUtf8());
}
