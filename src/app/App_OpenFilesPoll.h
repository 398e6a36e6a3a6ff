#pragma once
// Stands in for the main processing pass until the main window runs it: each
// pass runs the media manager's idle pass, and once start-up has finished,
// while the open-files event is set, takes one queued entry and executes it as
// a remote command; an empty queue resets the event.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TOpenFilesPoll : public QObject {
    Q_OBJECT
public:
    explicit TOpenFilesPoll(QObject* Parent = nullptr);

    // Executes one queued entry. Filled by the main window
    // (Execute_RemoteCommandString); until then the entry is logged.
    std::function<void(const QString& Entry)> Execute_RemoteCommandString;

    void Start();
    void Stop();
    // One main pass.
    void Pass();
    // One pass; true when an entry was executed.
    bool CheckRegistryForApplicationCommands();
    // Takes and discards every entry left in the queue (at shutdown).
    static void DiscardQueuedCommands();

private:
    QTimer FTimer;
};
