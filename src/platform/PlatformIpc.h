#pragma once
// Named mutexes and named manual-reset events shared by every process of one
// user (one data root). Both live as small files in a private runtime folder
// below the settings root.
//
// A mutex is held through an exclusive flock() on its lock file, so the
// kernel releases it the moment its owning process ends, crashed or not: a
// stale lock never blocks the next owner. Inside one process all handles of a
// name share one object, which the owning thread may take again (each Wait
// needs its Release).
//
// An event is one byte in its file ('1' set, anything else not set). Every
// open handle keeps a shared flock() on the file; the handle that finds no
// other handle open creates the event afresh, not set.

#include <QString>

#include <memory>

// Folder of the lock and event files ("<settings root>Ipc/", mode 0700).
// Created on demand; ends in "/".
QString PlatformIpcFolder();

class TNamedMutex {
public:
    // Creates or opens the mutex without taking it.
    explicit TNamedMutex(const QString& Name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // False when the lock file could not be opened; every Wait then fails.
    bool IsValid() const;
    // Takes the mutex, waiting up to TimeoutMs milliseconds (0: just try).
    // True when the calling thread owns it afterwards.
    bool Wait(int TimeoutMs);
    // Gives back one Wait of the calling thread; false when it owns nothing.
    bool Release();
    // Whether the calling thread owns the mutex.
    bool IsOwnedByCurrentThread() const;

    QString Name() const { return FName; }
    // Path of the lock file that stands for the named mutex.
    static QString LockFilePath(const QString& Name);

    struct TShared;

private:
    QString FName;
    std::shared_ptr<TShared> FShared;
};

class TNamedEvent {
public:
    // Creates the manual-reset event not set, or opens it when another handle
    // (of any process) has it open.
    explicit TNamedEvent(const QString& Name);
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    bool IsValid() const { return FFile >= 0; }
    bool SetEvent();
    bool ResetEvent();
    // Looks without waiting.
    bool IsSet() const;

    QString Name() const { return FName; }
    static QString EventFilePath(const QString& Name);

private:
    bool WriteState(char State);

    QString FName;
    int FFile = -1;
};
