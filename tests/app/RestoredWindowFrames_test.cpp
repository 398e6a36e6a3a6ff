// The program on a virtual X server with a window manager that frames its
// windows: on the first start and after a restart every window of the program
// has its whole frame (title bar and borders) on the screen. A layout file
// that was damaged or deleted after a run gives the standard arrangement with
// every window (the output window too) at the next start.
#include "app/ProgramProcessFixture.h"
#include "app/VirtualScreenFixture.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace restoredframestest {

using apptest::kProgramTimeoutMs;

// Three tests start a private X server and a window manager, then run the program on them once or
// several times. The fixture starts both processes and opens its own X connection, through which
// it asks the server for the program's windows by process id. A run waits for the log line, polls
// the frames until they rest, checks them against the screen and ends the program, so that the
// next run meets the layout just saved. The runs of a test must therefore follow one another. The
// size below goes to the server's command line and to the bounds checks alike, which keeps them in
// step.
constexpr int kScreenWidth = 1280, kScreenHeight = 900;

// A window of the program as the window manager shows it.
struct TFramedWindow {
    QString Title;
    // In root window coordinates: the client area widened by the frame extents.
    QRect Frame;
};

// A connection to the X server and the atoms the window manager's hints use.
class TFrameReader {
public:
    explicit TFrameReader(const QByteArray& Display) {
        // xcb_connect gives a connection object even when it fails, so the pointer is never null
        // and the destructor must disconnect it in either case. After a failure the root and the
        // atoms stay 0, and Connected() has to be asked before any other method.
        FConnection = xcb_connect(Display.constData(), nullptr);
        if (xcb_connection_has_error(FConnection)) return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FClientList = Atom("_NET_CLIENT_LIST");
        FPid = Atom("_NET_WM_PID");
        FExtents = Atom("_NET_FRAME_EXTENTS");
        FName = Atom("_NET_WM_NAME");
        FUtf8 = Atom("UTF8_STRING");
        FWmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
    }
    ~TFrameReader() { xcb_disconnect(FConnection); }
    TFrameReader(const TFrameReader&) = delete;
    TFrameReader& operator=(const TFrameReader&) = delete;

    bool Connected() const { return !xcb_connection_has_error(FConnection); }
    // A window manager that follows the EWMH hints sets this property on the root window; until
    // then the property is absent and Cardinals returns an empty list.
    bool WindowManagerRuns() { return !Cardinals(FRoot, FWmCheck, XCB_ATOM_WINDOW).empty(); }

    // The managed windows of process Pid that the window manager has framed
    // (the frameless shadows beside the forms have no frame).
    std::vector<TFramedWindow> FramedWindowsOf(qint64 Pid) {
        std::vector<TFramedWindow> result;
        for (const uint32_t window : Cardinals(FRoot, FClientList, XCB_ATOM_WINDOW)) {
            const std::vector<uint32_t> pid = Cardinals(window, FPid, XCB_ATOM_CARDINAL);
            const std::vector<uint32_t> extents = Cardinals(window, FExtents, XCB_ATOM_CARDINAL);
            // A window without a process id, of another process, or with missing or all-zero
            // extents is passed over. The size test also guards the four indexed reads below.
            if (pid.empty() || qint64(pid[0]) != Pid || extents.size() != 4 || extents == std::vector<uint32_t>(4, 0u))
                continue;
            xcb_get_geometry_reply_t* size =
                xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
            // A framing window manager puts the client inside a frame window, so the position in
            // the geometry reply is relative to that frame. Only the size is taken from there; the
            // origin is translated to the root.
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                FConnection, xcb_translate_coordinates(FConnection, window, FRoot, 0, 0), nullptr);
            // A window can close between the reading of the list and these requests. Its reply is
            // then null and the window is left out.
            if (size && origin) {
                // The extents are left, right, top, bottom.
                const QRect client(origin->dst_x, origin->dst_y, size->width, size->height);
                // For example, a client at 100,120 of 400x300 with extents 1, 1, 20, 5 gives a
                // frame at 99,100 of 402x325.
                result.push_back({Title(window), client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]),
                                                                 int(extents[3]))});
            }
            std::free(size);
            std::free(origin);
        }
        return result;
    }

private:
    xcb_atom_t Atom(const char* Name) {
        // The 0 (only_if_exists) makes the server create an unknown atom. The names thus resolve
        // even when the window manager has not used them yet, as the reader is built while it is
        // still starting.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(Name)), Name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    xcb_get_property_reply_t* Property(uint32_t Window, xcb_atom_t Name, xcb_atom_t Type) {
        // The length counts units of four bytes: at most 1024 list entries or 4096 bytes of title
        // are read. The first 0 leaves the property in place. The caller frees the reply, which
        // may be null.
        return xcb_get_property_reply(FConnection, xcb_get_property(FConnection, 0, Window, Name, Type, 0, 1024),
                                      nullptr);
    }

    std::vector<uint32_t> Cardinals(uint32_t Window, xcb_atom_t Name, xcb_atom_t Type) {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* reply = Property(Window, Name, Type);
        // An absent property has format 0, and one of another type comes back without a value;
        // both give an empty list.
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: four extents are 16 bytes, 16 / 4 = 4 values.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    QString Title(uint32_t Window) {
        QString title;
        xcb_get_property_reply_t* reply = Property(Window, FName, FUtf8);
        if (reply && reply->format == 8)
            title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                      xcb_get_property_value_length(reply));
        std::free(reply);
        return title;
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_atom_t FClientList = 0, FPid = 0, FExtents = 0, FName = 0, FUtf8 = 0, FWmCheck = 0;
};

// True for an empty list as well, so the caller has to check the number of windows too. A frame
// may touch the screen's edge: x = 0 passes, x = -1 does not.
bool AllOnTheScreen(const std::vector<TFramedWindow>& Windows) {
    for (const TFramedWindow& window : Windows)
        if (!QRect(0, 0, kScreenWidth, kScreenHeight).contains(window.Frame)) return false;
    return true;
}

class RestoredWindowFrames : public apptest::ProgramProcessTest {
protected:
    // An X server with a window manager that frames the program's windows
    // (skipped without them); both end with the test.
    void StartScreenAndManager() {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString windowManager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        // The skip, like each ASSERT below, leaves only this method; the test itself must check
        // for it after the call.
        if (server.isEmpty() || windowManager.isEmpty()) GTEST_SKIP() << "needs Xvfb and openbox";
        FFrameBuffers = FHome.filePath(QStringLiteral("framebuffer"));
        ASSERT_TRUE(QDir().mkpath(FFrameBuffers));
        // With -displayfd the server picks a free display itself and writes its number to standard
        // output, so servers running side by side do not collide. With -fbdir it keeps the
        // screen's pixels in a file, which the screenshots are read from.
        FXvfb.start(server,
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight), QStringLiteral("-fbdir"),
                     FFrameBuffers, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(FXvfb.waitForStarted(kProgramTimeoutMs));
        QByteArray number;
        QDeadlineTimer serverDeadline(kProgramTimeoutMs);
        // The number can arrive in pieces, and only the newline shows that it is whole: "1" and
        // then "2\n" is display 12, not 1. A server that exits ends the wait early.
        while (!number.contains('\n') && !serverDeadline.hasExpired() &&
               FXvfb.state() == zeltest::SpawnedProcess::Running) {
            FXvfb.waitForReadyRead(100);
            number += FXvfb.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "the X server gave no display number";
        const QByteArray display = ':' + number.trimmed();
        FEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        FManager.setProcessEnvironment(FEnvironment);
        FManager.start(windowManager, {});
        ASSERT_TRUE(FManager.waitForStarted(kProgramTimeoutMs));
        FReader = std::make_unique<TFrameReader>(display);
        ASSERT_TRUE(FReader->Connected());
        // A started process does not yet manage windows, so the wait goes on until its property
        // appears on the root.
        QDeadlineTimer managerDeadline(kProgramTimeoutMs);
        while (!FReader->WindowManagerRuns() && !managerDeadline.hasExpired()) QThread::msleep(50);
        ASSERT_TRUE(FReader->WindowManagerRuns()) << "the window manager did not start";
    }
    void TearDown() override {
        // The reader's connection closes first, then the window manager ends and the server last,
        // so that no client outlives its server.
        FReader.reset();
        for (zeltest::SpawnedProcess* process : {&FManager, &FXvfb}) {
            // After a skip neither process was started, and both are passed over here.
            if (process->state() == zeltest::SpawnedProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(kProgramTimeoutMs)) process->kill();
        }
        apptest::ProgramProcessTest::TearDown();
    }

    // Starts the program, waits until its windows (the main window, the
    // output and the log window) are framed and on the screen or the time is
    // up, checks them and ends the program, which saves the layout.
    std::vector<TFramedWindow> StartCheckAndEnd(TFrameReader& Reader, const char* Run) {
        auto program = Start({});
        QString log;
        std::vector<TFramedWindow> windows;
        EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("Initialize_AfterStartup...OK"))) << log.toStdString();
        // HasFailure covers the whole test, so a failure in an earlier run also returns here, with
        // an empty list.
        if (HasFailure()) return windows;
        QDeadlineTimer deadline(zeltest::SlowWorkMs(15000));
        do {
            QThread::msleep(100);
            windows = Reader.FramedWindowsOf(program->processId());
        } while ((windows.size() < 3 || !AllOnTheScreen(windows)) && !deadline.hasExpired());
        // Settled: the same frames for a second.
        for (int same = 0; same < 5 && !deadline.hasExpired();) {
            QThread::msleep(200);
            const std::vector<TFramedWindow> now = Reader.FramedWindowsOf(program->processId());
            same = SameFrames(now, windows) ? same + 1 : 0;
            windows = now;
        }
        // Taken before the checks and while the program still runs, so a failing run leaves its
        // picture too.
        if (!FFrameBuffers.isEmpty())
            apptest::ReadFrameBuffer(FFrameBuffers + QStringLiteral("/Xvfb_screen0"))
                .save(zeltest::screenshotPath(QStringLiteral("restored_frames_") +
                                              QString::fromLatin1(Run).replace(' ', '_')));
        // EXPECT rather than ASSERT: the method returns a value, and the program must still be
        // ended after a failed check.
        EXPECT_GE(windows.size(), 3u) << Run;
        for (const TFramedWindow& window : windows) {
            const QRect& f = window.Frame;
            EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(f))
                << Run << ": \"" << window.Title.toStdString() << "\" frame " << f.x() << "," << f.y() << " "
                << f.width() << "x" << f.height();
        }
        // The layout is saved as the program ends, so this has to come before the next start.
        Terminate(*program);
        return windows;
    }

    // Compares by position, so the same windows in another order count as changed.
    static bool SameFrames(const std::vector<TFramedWindow>& A, const std::vector<TFramedWindow>& B) {
        if (A.size() != B.size()) return false;
        for (size_t i = 0; i < A.size(); ++i)
            if (A[i].Title != B[i].Title || A[i].Frame != B[i].Frame) return false;
        return true;
    }

    zeltest::SpawnedProcess FXvfb, FManager;
    QString FFrameBuffers;
    std::unique_ptr<TFrameReader> FReader;
};

TEST_F(RestoredWindowFrames, EveryFrameLiesOnTheScreenAtTheFirstStartAndAfterARestart) {
    StartScreenAndManager();
    // Without this check a skipped or failed setup would go on to dereference a null FReader.
    if (IsSkipped() || HasFatalFailure()) return;
    // The first start arranges the windows; the end saves the layout, which
    // the second start restores.
    StartCheckAndEnd(*FReader, "first start");
    StartCheckAndEnd(*FReader, "restart");
}

TEST_F(RestoredWindowFrames, TheWindowsAreTiledAndComeBackWhereTheyWereAfterARestart) {
    StartScreenAndManager();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<TFramedWindow> first = StartCheckAndEnd(*FReader, "first start of two");
    const std::vector<TFramedWindow> again = StartCheckAndEnd(*FReader, "second start of two");
    // With an empty list the loops below would pass without checking anything.
    ASSERT_FALSE(first.empty());
    // The standard arrangement tiles the windows, and so does its restore:
    // the main window, the output and the tools window side by side.
    for (const auto* run : {&first, &again})
        for (size_t a = 0; a < run->size(); ++a)
            for (size_t b = a + 1; b < run->size(); ++b) {
                const TFramedWindow &A = (*run)[a], &B = (*run)[b];
                // Frames that merely touch do not intersect: one ending at column 639 and one
                // starting at 640 give an empty rectangle.
                const QRect both = A.Frame.intersected(B.Frame);
                EXPECT_TRUE(both.isEmpty())
                    << (run == &first ? "first start: \"" : "restart: \"") << A.Title.toStdString() << "\" covers "
                    << both.width() << "x" << both.height() << " of \"" << B.Title.toStdString() << "\"";
            }
    for (const TFramedWindow& window : first) {
        // Matched by title, as the window manager's list may have another order after the restart.
        const auto same =
            std::find_if(again.begin(), again.end(), [&](const TFramedWindow& W) { return W.Title == window.Title; });
        ASSERT_NE(same, again.end()) << window.Title.toStdString();
        // Exact equality: a window that drifts by a single pixel over a restart fails.
        EXPECT_EQ(same->Frame, window.Frame)
            << "\"" << window.Title.toStdString() << "\" was " << window.Frame.x() << "," << window.Frame.y() << " "
            << window.Frame.width() << "x" << window.Frame.height() << ", came back " << same->Frame.x() << ","
            << same->Frame.y() << " " << same->Frame.width() << "x" << same->Frame.height();
    }
}

TEST_F(RestoredWindowFrames, ADamagedOrDeletedLayoutGivesEveryWindowAtTheNextStart) {
    StartScreenAndManager();
    if (IsSkipped() || HasFatalFailure()) return;
    StartCheckAndEnd(*FReader, "first start");
    // The layout's folder is not assumed; the file is searched for in the whole home folder of the
    // test.
    QDirIterator it(FHome.path(), {QStringLiteral("WindowConfiguration-1.ini")}, QDir::Files,
                    QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext()) << "no layout saved";
    const QString layout = it.next();
    {
        // The block closes the file, which writes the buffered bytes out before the program starts
        // again.
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(200, '\x01'));
    }
    StartCheckAndEnd(*FReader, "restart with a damaged layout");
    // The remove must succeed, or the last run would start with a layout after all.
    ASSERT_TRUE(QFile::remove(layout));
    StartCheckAndEnd(*FReader, "restart without a layout");
}

}  // namespace restoredframestest
