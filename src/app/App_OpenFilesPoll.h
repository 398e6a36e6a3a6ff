#pragma once
// Runs the main window's main processing pass in the program.
//
// Until start-up has finished the pass runs whenever the event loop is idle;
// afterwards it runs when the transport's clock thread queues it
// (DoIdleActionSynchronized). A second instance's hand-over also wakes the
// main thread directly (a watch on the event file), so handed-over entries
// are taken at once, one per pass.

#include "mainwindow/MainPass.h"

#include <QFileSystemWatcher>
#include <QObject>

class TOpenFilesPoll : public QObject {
    Q_OBJECT
public:
    // Pass: the main window's pass, which outlives the poll.
    explicit TOpenFilesPoll(TMainProcessingPass& Pass, QObject* Parent = nullptr);
    ~TOpenFilesPoll() override;

    TMainProcessingPass& MainPass() { return FPass; }

    void Start();
    void Stop();
    // One pass from the idle handling (until start-up has finished).
    void Pass();
    // Takes and discards every entry left in the queue (at shutdown).
    static void DiscardQueuedCommands();

    // The main pass of the running instance, for the transport's queued
    // passes; nothing while none runs.
    static void RunQueuedPass();
    // The running instance's main pass; none while none runs.
    static TMainProcessingPass* CurrentMainPass();

private:
    void HandOverSignalled();
    void PassWhileHandOverPending();

    TMainProcessingPass& FPass;
    QFileSystemWatcher FWatcher;
    bool FRunning = false;
    int FHandOverPasses = 0;
};

// Sends the program's log lines to the main window's log routine.
void InstallLogRoutine();

// The command-line hand-over of a second instance.
void RegisterCommandLineHandOver();
