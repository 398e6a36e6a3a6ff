/*
 * Carries an unrecoverable failure as an exception from the step that met it to the code that
 * catches it, then turns it into one log or console line, a message box where possible and exit
 * code 1.
 */
#include "app/App_FatalFailure.h"

#include "foundation/ConsoleOutput.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/About_Dialog.h"

#include <QApplication>

// FWhat is built from the members because the parameters may be moved from by then; this relies on
// FText and FCaption being declared before it.
TFatalFailure::TFatalFailure(QString Text, QString Caption)
    : FText(std::move(Text)),
      FCaption(Caption.isEmpty() ? QStringLiteral("Program aborted") : std::move(Caption)),
      FWhat((FCaption + QStringLiteral(": ") + FText).toUtf8()) {}

void EndProgramWithFailure(const QString& Text, const QString& Caption) { throw TFatalFailure(Text, Caption); }

int ReportFatalFailure(const TFatalFailure& Failure, int TimeOutMS) {
    const QString line = Failure.Caption() + QStringLiteral(": ") + Failure.Text();
    if (GetGlobalLogCallback()) {
        GlobalApplicationHintText(line, true);
    } else {
        ConsoleWriteLine(line.toUtf8());
    }
    // The splash stays on top of every window: it goes before the message
    // shows, or the message would lie hidden under it.
    if (GlobalAboutDialog) GlobalAboutDialog->HideAtOnce();
    // An empty text is logged but shows no box, and without a QApplication no widget can be shown.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !Failure.Text().isEmpty())
        TZELDialogWithTimeOut::MessageBox(Failure.Text(), Failure.Caption(), MB_OK | MB_ICONHAND, TimeOutMS);
    return 1;
}
