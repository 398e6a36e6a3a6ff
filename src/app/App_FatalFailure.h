#pragma once
// Failures the program cannot run with. A start-up step (or any code of the
// program itself) that meets one calls EndProgramWithFailure; main catches it,
// logs it, shows the message, stops what was started in order and returns a
// non-zero exit code. Libraries never end the process themselves: they
// return or report the failure, and the code in src/app that registered them
// turns it into this.

#include <QString>

#include <exception>

class TFatalFailure : public std::exception {
public:
    TFatalFailure(QString Text, QString Caption);
    const char* what() const noexcept override { return FWhat.constData(); }
    const QString& Text() const { return FText; }
    const QString& Caption() const { return FCaption; }

private:
    QString FText;
    QString FCaption;
    QByteArray FWhat;
};

// Throws TFatalFailure (Caption: "Program aborted" unless given).
[[noreturn]] void EndProgramWithFailure(const QString& Text, const QString& Caption = QString());

// The failure's way out: one log line, the text on stderr and the program's
// message box (closing by itself after TimeOutMS). Answers the exit code.
int ReportFatalFailure(const TFatalFailure& Failure, int TimeOutMS = 20000);
