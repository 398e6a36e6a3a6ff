// Started programs show as their mode asks, and the window that had the
// focus keeps it where the mode says so; a document goes to the desktop's
// opener.
#include "platform/PlatformLaunch.h"

#include "platform/VirtualXServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using platformtest::WaitFor;

// Runs each test on a virtual X display and keeps two lists for cleaning up: ids of programs
// started through PlatformStartProgram, and processes the test owns itself.
class Launch : public platformtest::VirtualXServer {
protected:
    void SetUp() override {
        platformtest::VirtualXServer::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        FXMessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
        if (FXMessage.isEmpty()) GTEST_SKIP() << "needs xmessage";
        // Read after the early returns: when SetUp is skipped, this stays null and TearDown leaves
        // DISPLAY alone.
        FOldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", FDisplay);
    }
    void TearDown() override {
        if (!FOldDisplay.isNull()) qputenv("DISPLAY", FOldDisplay);
        // Only the process id is known for these, so they are ended with the kill command; the
        // test's own processes can also be waited for.
        for (const int64_t pid : FStarted)
            zeltest::SpawnedProcess::execute(QStringLiteral("kill"), {QString::number(pid)});
        for (auto& process : FOwn) {
            process->kill();
            process->waitForFinished();
        }
        platformtest::VirtualXServer::TearDown();
    }

    // A window that holds the focus: an xmessage of the test's own.
    uint32_t FocusedWindow() {
        auto* process = new zeltest::SpawnedProcess;
        FOwn.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FDisplay));
        process->setProcessEnvironment(environment);
        // The number keeps titles apart: the first call gives "focused 1", the second "focused 2",
        // so WindowOf cannot find the earlier window.
        const QString title = QStringLiteral("focused %1").arg(FOwn.size());
        process->start(FXMessage, {QStringLiteral("-title"), title, QStringLiteral("focused")});
        EXPECT_TRUE(process->waitForStarted());
        uint32_t window = 0;
        // Activation is asked for again on each round until the window is reported active, since
        // one request may come before the window is ready for it.
        EXPECT_TRUE(WaitFor([&] {
            window = WindowOf(title);
            if (window) Activate(window);
            return window && ActiveWindow() == window;
        })) << "our window got no focus";
        return window;
    }
    // The managed window of that title, 0 while there is none.
    uint32_t WindowOf(const QString& Title) {
        // The list comes from the window manager, so a window that was withdrawn is not found; the
        // Hidden test builds on that.
        for (const uint32_t window : Values(Root(), "_NET_CLIENT_LIST")) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                FConnection, xcb_get_property(FConnection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                nullptr);
            // There is no reply if the window vanished after the list was read; it then counts as
            // having no title. The length of 256 asked for above is in 32-bit units, so up to 1024
            // bytes of title arrive.
            const QString title = reply ? QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(reply)),
                                                              xcb_get_property_value_length(reply))
                                        : QString();
            // XCB leaves freeing the reply to the caller; the title has been copied by now, and a
            // null reply does no harm.
            std::free(reply);
            if (title == Title) return window;
        }
        return 0;
    }
    bool HasState(uint32_t Window, const char* State) {
        const std::vector<uint32_t> states = Values(Window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), Atom(State)) != states.end();
    }
    // An xmessage titled Title.
    int64_t StartXMessage(TPlatformShowMode Mode, const QString& Title) {
        const TPlatformStartResult started =
            PlatformStartProgram(FXMessage, {QStringLiteral("-title"), Title, Title}, Mode);
        EXPECT_TRUE(started.Started) << started.Error.toStdString();
        EXPECT_FALSE(started.Document);
        FStarted.push_back(started.ProcessId);
        return started.ProcessId;
    }

    QString FXMessage;
    QByteArray FOldDisplay;
    std::vector<int64_t> FStarted;
    std::vector<std::unique_ptr<zeltest::SpawnedProcess>> FOwn;
};

TEST_F(Launch, EachModeShowsTheProgramsWindowAsItSays) {
    const uint32_t ours = FocusedWindow();

    // Shown without taking the focus.
    StartXMessage(TPlatformShowMode::NormalNoActivate, QStringLiteral("normal"));
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = WindowOf(QStringLiteral("normal"))) != 0; }))
        << "xmessage showed no window";
    // Polled, not read once, because the new window may hold the focus for a moment before it
    // returns.
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == ours; })) << "the focus came back";
    EXPECT_FALSE(HasState(window, "_NET_WM_STATE_HIDDEN"));

    // Minimised, and the focus stays.
    StartXMessage(TPlatformShowMode::MinimizedNoActivate, QStringLiteral("minimised"));
    ASSERT_TRUE(WaitFor([&] { return (window = WindowOf(QStringLiteral("minimised"))) != 0; }));
    EXPECT_TRUE(WaitFor([&] { return HasState(window, "_NET_WM_STATE_HIDDEN"); })) << "iconified";
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == ours; }));

    // Maximised, with the focus.
    StartXMessage(TPlatformShowMode::Maximized, QStringLiteral("maximised"));
    ASSERT_TRUE(WaitFor([&] { return (window = WindowOf(QStringLiteral("maximised"))) != 0; }));
    EXPECT_TRUE(WaitFor([&] {
        // EWMH has a separate state for each direction, so a window maximised only in height must
        // not pass.
        return HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") && HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }));
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == window; }));

    // Hidden: its window leaves the screen, and the focus goes back to ours.
    FocusedWindow();
    // The maximised window took the focus, so a second window of ours was needed to have something
    // that can get it back.
    const uint32_t again = ActiveWindow();
    const int64_t hidden = StartXMessage(TPlatformShowMode::Hidden, QStringLiteral("hidden"));
    // Its process runs while no window of it is on the screen.
    QThread::msleep(500);
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(hidden)));
    // Without the pause above, this could pass merely because the program had not yet shown its
    // window.
    EXPECT_TRUE(WaitFor([&] { return WindowOf(QStringLiteral("hidden")) == 0u; }));
    EXPECT_EQ(ActiveWindow(), again);
}

TEST(LaunchDocuments, ADocumentGoesToTheDesktopsOpenerAndAMissingFileStartsNothing) {
    QTemporaryDir dir;
    // The opener of this test writes down what it was given.
    const QString opened = dir.filePath(QStringLiteral("opened.txt"));
    const QString opener = dir.filePath(QStringLiteral("xdg-open"));
    {
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // printf repeats its format for each argument, so the file gets one line per argument: a
        // path split at its space would give two lines, not one.
        script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + "'\n").toUtf8());
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    // Put in front, so that this opener is found before an installed one.
    qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);
    qunsetenv("DISPLAY");
    // A name with a leading dash, a space and a semicolon would go wrong if it passed through a
    // shell or were split into words.
    const QString document = dir.filePath(QStringLiteral("-notes; rm x.txt"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The extra argument must not reach the opener; it would show up as a second line in the file.
    const TPlatformStartResult started =
        PlatformStartProgram(document, {QStringLiteral("--ignored")}, TPlatformShowMode::NormalNoActivate);
    EXPECT_TRUE(started.Started) << started.Error.toStdString();
    EXPECT_TRUE(started.Document);
    // The opener runs on its own time, and the shell creates the file before printf fills it, so
    // the wait is for content, not for existence.
    EXPECT_TRUE(WaitFor([&] { return QFile(opened).size() > 0; }));
    QFile result(opened);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), document + QStringLiteral("\n")) << "one argument, the whole path";

    const TPlatformStartResult missing =
        PlatformStartProgram(dir.filePath(QStringLiteral("none")), {}, TPlatformShowMode::Hidden);
    EXPECT_FALSE(missing.Started);
    EXPECT_FALSE(missing.Error.isEmpty());
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // changed PATH.
    qputenv("PATH", oldPath);
    if (!oldDisplay.isNull()) qputenv("DISPLAY", oldDisplay);
}

}  // namespace
