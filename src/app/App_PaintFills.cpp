// The main thread paints its fills itself.
//
// Qt's raster engine hands every fill of more than about a hundred spans (a
// line or rectangle taller than a hundred pixels, a one-pixel frame line as
// much as a window-high area) to the global thread pool in parts and waits
// for them, unless the painting thread is one of the pool's. A window's paint
// holds dozens of such fills of a few thousand pixels each: every part costs
// a pool thread's wake-up and the main thread's wait for it, far more than
// the fill (the first paint of a tab after a project open waited 2-3 ms, more
// on a busy machine). The pool asks QThreadPool::contains whether the thread
// is its own; this definition, in the program itself, answers yes for the
// global pool and the main thread, and leaves every other question to Qt's.
// Other threads (the render thread's picture work) keep the parallel fills.

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

namespace {

using TContains = bool (*)(const QThreadPool*, const QThread*);

TContains qtContains() {
    static const TContains found = [] {
        void* symbol = dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread");
        return reinterpret_cast<TContains>(symbol);
    }();
    return found;
}

}  // namespace

bool QThreadPool::contains(const QThread* thread) const {
    const QCoreApplication* app = QCoreApplication::instance();
    if (thread && app && thread == app->thread() && this == QThreadPool::globalInstance()) return true;
    const TContains contains = qtContains();
    return contains && contains(this, thread);
}
