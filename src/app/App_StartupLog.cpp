#include "app/App_StartupLog.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_LogLine.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "mainwindow/About_Dialog.h"

#include <cstdio>
#include <mutex>

void StartupLogRoutine(const QString& Text, bool AddToLog, const QString& Source, bool /*Redraw*/) {
    // Never destroyed, like the log: lines may still come while the process ends.
    static std::mutex* const lock = new std::mutex;
    const QString formatted = FormatLogLine(Text, Source);
    if (AddToLog) InfosAddNotification(formatted);
    // Until the start-up has finished every line of the main thread shows in
    // the splash.
    if (GlobalAboutDialog && !GlobalFinishedInitialization.load() && IsMainThread())
        GlobalAboutDialog->UpdateHintText(formatted);
    const QByteArray line = formatted.toUtf8() + '\n';
    std::lock_guard<std::mutex> guard(*lock);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
