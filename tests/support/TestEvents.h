#pragma once
// Running the event loop in a test without keeping a core busy.

#include "support/SanitizerBuild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zeltest {

// Handles the pending events, then sleeps until the next event or MaxWaitMs,
// whichever comes first. State that another thread changes without posting an
// event is therefore seen within MaxWaitMs.
inline void ProcessEventsAndWait(int MaxWaitMs = 2) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QTimer Wake;
    Wake.setSingleShot(true);
    Wake.setTimerType(Qt::PreciseTimer);
    Wake.start(std::max(0, MaxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Run at each step of WaitUntil and RunEventsFor when set: a fixture that
// started a program sets it to end every wait, by an exception, once that
// program has died (app/ProgramProcessFixture.h). Unset by default.
inline std::function<void()>& WaitStepCheck() {
    static std::function<void()> Check;
    return Check;
}

// Runs the event loop until Condition holds (true) or the deadline passed
// (false): TimeoutMs on an idle machine (by default 5 s, longer under a
// sanitizer), longer on a busy one (MachineLoadFactor), never longer than
// kLongestWaitMs.
inline bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = SanitizerScaledMs(5000)) {
    const QDeadlineTimer Deadline(
        std::min<qint64>(kLongestWaitMs, qint64(std::max(0, TimeoutMs) * MachineLoadFactor())));
    while (!Condition()) {
        if (Deadline.hasExpired()) return false;
        ProcessEventsAndWait(int(std::min<qint64>(2, Deadline.remainingTime())));
        if (WaitStepCheck()) WaitStepCheck()();
    }
    return true;
}

// Runs Call on the thread of Receiver and waits for its end. Qt's blocking
// queued call hands over through a lock of its own that the thread
// sanitizer does not see (Qt is not built with it), so Call runs under a
// lock it sees instead: taken here before the call is posted and given up
// only while this thread waits.
template <class F>
void CallOnThreadOf(QObject* Receiver, F Call) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::unique_lock<std::mutex> guard(lock);
    QMetaObject::invokeMethod(
        Receiver,
        [&] {
            std::lock_guard<std::mutex> held(lock);
            Call();
            done = true;
            changed.notify_all();
        },
        Qt::QueuedConnection);
    changed.wait(guard, [&] { return done; });
}

// Runs the event loop for about Ms milliseconds.
inline void RunEventsFor(int Ms) {
    const QDeadlineTimer Deadline(std::max(0, Ms));
    while (!Deadline.hasExpired()) {
        ProcessEventsAndWait(int(std::min<qint64>(2, Deadline.remainingTime())));
        if (WaitStepCheck()) WaitStepCheck()();
    }
}

}  // namespace zeltest
