/*
 * Counts changes below watched roots through one filter on the application object, and builds a
 * name index of a tree in one walk. A root gets its counter when it is first asked about, and each
 * child event then climbs from the parent concerned to every watched root above it.
 */
#include "mainwindow/MainWindow_TreeWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

class TObjectTreeWatchFilter : public QObject {
public:
    struct TWatchedRoot {
        QPointer<QObject> Root;
        uint64_t Generation = 1;
    };

    // Counters start at 1, so 0 stays reserved for a null root. Entries of deleted roots are
    // cleared only when a new root is added.
    uint64_t Generation(QObject* Root) {
        Install();
        for (const TWatchedRoot& watched : FRoots)
            if (watched.Root == Root) return watched.Generation;
        std::erase_if(FRoots, [](const TWatchedRoot& W) { return W.Root.isNull(); });
        FRoots.push_back({Root, 1});
        return 1;
    }

    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (type != QEvent::ChildAdded && type != QEvent::ChildRemoved) return false;
        // The receiver is the parent that gained or lost the child. A move within one root sends a
        // removal and an addition, so its counter goes from 5 to 7.
        for (QObject* object = Receiver; object; object = object->parent())
            for (TWatchedRoot& watched : FRoots)
                if (watched.Root == object) ++watched.Generation;
        return false;
    }

private:
    // On the application of the moment (a test may make several in turn).
    void Install() {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || FInstalledOn == application) return;
        application->installEventFilter(this);
        FInstalledOn = application;
        // Changes made before the filter came are unknown: every root counts
        // as changed.
        for (TWatchedRoot& watched : FRoots) ++watched.Generation;
    }

    QPointer<QCoreApplication> FInstalledOn;
    std::vector<TWatchedRoot> FRoots;
};

TObjectTreeWatchFilter& objectTreeWatchFilter() {
    // Never deleted: it may be asked about while the program ends.
    static auto* filter = new TObjectTreeWatchFilter;
    return *filter;
}

}  // namespace

uint64_t ObjectTreeGeneration(QObject* Root) {
    if (!Root) return 0;
    return objectTreeWatchFilter().Generation(Root);
}

namespace {

// All direct children are entered before any is descended into, and the first holder of a name
// keeps it: a direct child "X" wins over an "X" inside an earlier sibling.
void indexChildren(const QObject* Parent, QHash<QString, QPointer<QObject>>& Index) {
    const QObjectList& children = Parent->children();
    for (QObject* child : children) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !Index.contains(name)) Index.insert(name, child);
    }
    for (QObject* child : children) indexChildren(child, Index);
}

}  // namespace

QHash<QString, QPointer<QObject>> FirstObjectsByName(const QObject* Root) {
    QHash<QString, QPointer<QObject>> index;
    if (Root) indexChildren(Root, index);
    return index;
}
