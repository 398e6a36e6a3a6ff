#pragma once
// Stands in for the main processing pass until the main window runs it.
//
// Until start-up has finished the pass runs whenever the event loop is idle;
// afterwards it runs when the transport's clock thread queues it
// (DoIdleActionSynchronized). Each pass runs the media manager's idle pass
// and, while the open-files event is set, takes one queued entry of a second
// instance and executes it as a remote command; an empty queue resets the
// event. A second instance's hand-over also wakes the main thread directly
// (a watch on the event file), so handed-over files are taken at once.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <functional>

class TOpenFilesPoll : public QObject {
    Q_OBJECT
public:
    explicit TOpenFilesPoll(QObject* Parent = nullptr);
    ~TOpenFilesPoll() override;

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

    // The main pass of the running instance, for the transport's queued
    // passes; nothing while none runs.
    static void RunQueuedPass();

private:
    void HandOverSignalled();

    QFileSystemWatcher FWatcher;
    bool FRunning = false;
};
