#pragma once
// A change counter for the object tree below a root: it steps whenever an
// object is added below the root or one is removed from it (deleted or
// moved elsewhere). Caches of objects found below the root by name keep the
// counter they were built at and look again only once it moved.
//
// The counting sees the child events of the main thread's objects (an
// application event filter); objects are expected to carry their name by
// the time control returns to the event loop.
//
// Main thread only.

#include <QHash>
#include <QPointer>
#include <QString>

#include <cstdint>

class QObject;

// The counter of Root (0 for none); Root is watched from its first call on.
uint64_t ObjectTreeGeneration(QObject* Root);

// Every named object below Root by its name, in one walk: for each name the
// object Root->findChild<QObject*>(name) finds (a parent's children before
// their children, the earlier child's below before the later one's).
QHash<QString, QPointer<QObject>> FirstObjectsByName(const QObject* Root);
