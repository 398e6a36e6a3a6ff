#pragma once
// A window looked up by name in a list that counts its changes (a window
// added or removed): the search and the cast run again only after the count
// moved or the window was destroyed. Meant for the look-ups of every main
// pass; a call from another thread searches every time.

#include "foundation/Global_Log.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <utility>

template <class T>
class TCachedWindowLookup {
public:
    using TFind = QObject* (*)(const QString& Name);
    using TGeneration = uint64_t (*)();

    TCachedWindowLookup(QString Name, TFind Find, TGeneration Generation)
        : FName(std::move(Name)), FFind(Find), FGeneration(Generation) {}

    T* operator()() {
        if (!IsMainThread()) return qobject_cast<T*>(FFind(FName));
        const uint64_t generation = FGeneration();
        if (!FSearched || generation != FSeen || (FWindow && !FGuard)) {
            ++FSearches;
            QObject* found = FFind(FName);
            FWindow = qobject_cast<T*>(found);
            FGuard = found;
            FSeen = generation;
            FSearched = true;
        }
        return FWindow;
    }
    // Searches so far.
    int Searches() const { return FSearches; }

private:
    QString FName;
    TFind FFind;
    TGeneration FGeneration;
    T* FWindow = nullptr;
    QPointer<QObject> FGuard;
    uint64_t FSeen = 0;
    bool FSearched = false;
    int FSearches = 0;
};
