// The running program on a virtual X server with a window manager: the
// control-track commander's "Print..." opens the print dialog, and its Print
// button writes the list into a PDF file (the machine has no printer); a
// double click on the picture file of a load-object editor shows the file in
// the explorer; a window moved to another workspace of the window manager
// loses its shadow until that workspace shows. The screens go to
// screenshots/tool_windows_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

#include <xcb/xcb.h>

namespace {

using apptest::kProgramTimeoutMs;

class ToolWindowsProgram : public apptest::VirtualScreenTest {
protected:
    bool StartScreenAndManager() {
        if (!StartScreen()) return false;
        FManager.setProcessEnvironment(FEnvironment);
        FManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {});
        if (!FManager.waitForStarted(kProgramTimeoutMs)) return false;
        // The print dialog proposes its file in the home folder.
        FEnvironment.insert(QStringLiteral("HOME"), FHome.path());
        return true;
    }
    // The id and client area (on the screen) of the visible window whose
    // name matches Name.
    QRect WindowNamed(const QString& Name, QString* Id = nullptr) const {
        QString ids;
        if (!XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Name}, &ids))
            return {};
        const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        if (id.isEmpty()) return {};
        zeltest::SpawnedProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (!info.waitForFinished(kProgramTimeoutMs) || info.exitCode() != 0) return {};
        const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
        const auto value = [&text](const char* Key) {
            const auto match =
                QRegularExpression(QString::fromLatin1(Key) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        if (Id) *Id = id;
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    }
    bool Click(const QPoint& At, int Button = 1) const {
        return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(At.x()),
                        QString::number(At.y()), QStringLiteral("click"), QString::number(Button)});
    }
    void Shot(const char* Name) const {
        const QImage screen = Screen();
        if (!screen.isNull())
            screen.save(zeltest::screenshotPath(QStringLiteral("tool_windows_") + QString::fromLatin1(Name)));
    }
    // The PDF files below the home folder.
    QStringList PdfFiles() const {
        QStringList files;
        for (QDirIterator it(FHome.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    }

    // The red pixels of Area on the screen.
    int RedPixels(const QRect& Area) const {
        const QImage screen = Screen();
        int n = 0;
        for (int y = std::max(0, Area.top()); y <= std::min(screen.height() - 1, Area.bottom()); ++y)
            for (int x = std::max(0, Area.left()); x <= std::min(screen.width() - 1, Area.right()); ++x) {
                const QColor c = QColor::fromRgb(screen.pixel(x, y));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++n;
            }
        return n;
    }

    // Runs an X tool on the test's display and answers what it printed.
    QString XTool(const QString& Tool, const QStringList& Arguments) const {
        zeltest::SpawnedProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        tool.setProcessEnvironment(environment);
        tool.start(Tool, Arguments);
        if (!tool.waitForFinished(kProgramTimeoutMs) || tool.exitCode() != 0) return {};
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }
    // Undecorated windows (the shadows' windows) by workspace, a shadow's
    // four windows as one; FShadowWindows lists the windows with their
    // properties, for a failure's message.
    QList<int> ShadowWorkspaces() {
        QList<int> workspaces;
        FShadowWindows.clear();
        FShadowBounds.clear();
        const QString list =
            XTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
        static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        for (auto it = id.globalMatch(list.section(QLatin1Char('#'), 1)); it.hasNext();) {
            const QString window = it.next().captured(0);
            const QString props =
                XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS"),
                                                QStringLiteral("_NET_WM_DESKTOP")});
            if (!props.contains(QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"))) continue;
            const auto desktop =
                QRegularExpression(QStringLiteral("_NET_WM_DESKTOP\\(CARDINAL\\) = (\\d+)")).match(props);
            workspaces << (desktop.hasMatch() ? desktop.captured(1).toInt() : -1);
            const QRect bounds = WindowBounds(window);
            FShadowBounds << bounds;
            FShadowWindows +=
                window +
                QStringLiteral(" at %1,%2 %3x%4 ")
                    .arg(bounds.x())
                    .arg(bounds.y())
                    .arg(bounds.width())
                    .arg(bounds.height()) +
                XTool(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("WM_NAME"), QStringLiteral("WM_CLASS"),
                       QStringLiteral("_NET_WM_DESKTOP"), QStringLiteral("_NET_WM_STATE")})
                    .simplified() +
                QStringLiteral("\n");
        }
        return JoinRings(workspaces);
    }
    // A shadow is four windows ringing its form: its top margin, bottom
    // margin (both as wide as the shadow) and the left and right margins
    // between them. The windows of each ring become one entry (the
    // shadow's whole rectangle); windows of no ring stay entries of their
    // own.
    QList<int> JoinRings(const QList<int>& Workspaces) {
        QList<int> workspaces;
        QList<QRect> bounds;
        QList<bool> used(FShadowBounds.size(), false);
        const auto find = [&](const auto& Match) -> qsizetype {
            for (qsizetype i = 0; i < FShadowBounds.size(); ++i)
                if (!used[i] && Match(FShadowBounds[i])) return i;
            return -1;
        };
        for (qsizetype t = 0; t < FShadowBounds.size(); ++t) {
            if (used[t]) continue;
            const QRect top = FShadowBounds[t];
            const qsizetype left = find([&](const QRect& R) {
                return R.x() == top.x() && R.y() == top.bottom() + 1 && R.width() == top.height();
            });
            const qsizetype bottom = left < 0 ? -1 : find([&](const QRect& R) {
                return R.x() == top.x() && R.width() == top.width() && R.height() == top.height() &&
                       R.y() == FShadowBounds[left].bottom() + 1;
            });
            const qsizetype right = bottom < 0 ? -1 : find([&](const QRect& R) {
                return R.right() == top.right() && R.y() == FShadowBounds[left].y() && R.width() == top.height() &&
                       R.height() == FShadowBounds[left].height();
            });
            if (right < 0) continue;
            used[t] = used[left] = used[bottom] = used[right] = true;
            workspaces << Workspaces[t];
            bounds << top.united(FShadowBounds[bottom]);
        }
        for (qsizetype i = 0; i < FShadowBounds.size(); ++i)
            if (!used[i]) workspaces << Workspaces[i], bounds << FShadowBounds[i];
        FShadowBounds = bounds;
        return workspaces;
    }
    // Among the shadows ShadowWorkspaces found, one on Workspace is
    // Window's (its client area): a shadow is the form's frame grown by its
    // width on every side, a few pixels larger than the client area, and
    // lies over most of it (the place xdotool gives for a framed window is
    // off by the frame's offset).
    bool ShadowAround(const QRect& Window, const QList<int>& Workspaces, int Workspace) const {
        for (qsizetype i = 0; i < Workspaces.size() && i < FShadowBounds.size(); ++i) {
            const QRect& shadow = FShadowBounds[i];
            const QSize grown = shadow.size() - Window.size();
            const QRect over = shadow.intersected(Window);
            if (Workspaces[i] == Workspace && grown.width() >= 0 && grown.width() <= 80 && grown.height() >= 0 &&
                grown.height() <= 80 &&
                2 * qint64(over.width()) * over.height() >= qint64(Window.width()) * Window.height())
                return true;
        }
        return false;
    }
    // Waits until the floating windows have their shadows, the tools
    // window's among them, and their number holds for a second (the
    // start-up's own windows come and go, and a busy machine shows the tools
    // window's shadow late); by then the program has handled the first
    // expose of its windows, at which it fits each to its frame. Count is
    // the number of shadows on the first workspace, Tools the tools window's
    // bounds.
    bool WaitForSteadyShadows(const QString& ToolsId, qsizetype& Count, QRect& Tools) {
        Count = -1;
        return zeltest::WaitUntil(
            [&] {
                const QList<int> shadows = ShadowWorkspaces();
                Tools = WindowBounds(ToolsId);
                const qsizetype now = shadows.count(0);
                const bool steady = now >= 2 && now == Count && ShadowAround(Tools, shadows, 0);
                Count = now;
                if (!steady) zeltest::RunEventsFor(1000);
                return steady;
            },
            zeltest::SanitizerScaledMs(30000));
    }
    QString FShadowWindows;
    QList<QRect> FShadowBounds;
};

TEST_F(ToolWindowsProgram, PrintWritesTheListIntoAPdfFile) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreenAndManager()) << "the X server or the window manager did not start";
    const QString project =
        WriteProjectLines(QStringLiteral("commander_print"), {QStringLiteral("[ZEL-FileSettings]"),
                                                              QStringLiteral("Is-WideStringFile=1"),
                                                              QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                              QStringLiteral("Version=6.00"),
                                                              QStringLiteral("[Global_Settings]"),
                                                              QStringLiteral("Length=100000000"),
                                                              QStringLiteral("TrackCount=1"),
                                                              QStringLiteral("[TrackInfos_0]"),
                                                              QStringLiteral("Type=TControlSpurControl"),
                                                              QStringLiteral("Address=0"),
                                                              QStringLiteral("[Project_Globals]"),
                                                              QStringLiteral("CommandCount=2"),
                                                              QStringLiteral("[Command_0]"),
                                                              QStringLiteral("Type=9"),
                                                              QStringLiteral("CommandGUID=1"),
                                                              QStringLiteral("Address=0"),
                                                              QStringLiteral("ChannelNr=0"),
                                                              QStringLiteral("StartTime=20000000"),
                                                              QStringLiteral("Duration=10000000"),
                                                              QStringLiteral("ID=1"),
                                                              QStringLiteral("Comment=Curtain up"),
                                                              QStringLiteral("[Command_1]"),
                                                              QStringLiteral("Type=9"),
                                                              QStringLiteral("CommandGUID=2"),
                                                              QStringLiteral("Address=0"),
                                                              QStringLiteral("ChannelNr=0"),
                                                              QStringLiteral("StartTime=50000000"),
                                                              QStringLiteral("Duration=10000000"),
                                                              QStringLiteral("ID=2"),
                                                              QStringLiteral("Comment=Interval")});
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();

    // The commander is a page of the tools window: its tab comes first.
    QRect tools;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !(tools = WindowNamed(QStringLiteral("^Tools$"))).isEmpty(); },
                                   zeltest::SanitizerScaledMs(20000)));
    ASSERT_TRUE(Click(tools.topLeft() + QPoint(60, 12)));
    // Its list's menu, from its lowest part: "Print..." is the second item
    // from the end.
    const QPoint inList(tools.center().x(), tools.bottom() - 40);
    QString dialogId;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            if (!WindowNamed(QStringLiteral("^Print comment-list$"), &dialogId).isEmpty()) return true;
            Click(inList, 3);
            zeltest::RunEventsFor(300);
            XDoTool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
            return zeltest::WaitUntil(
                [&] { return !WindowNamed(QStringLiteral("^Print comment-list$"), &dialogId).isEmpty(); }, 2000);
        },
        zeltest::SanitizerScaledMs(30000)))
        << "no print dialog";
    Shot("print_dialog");
    // The dialog's Print button (its default) prints into the proposed file.
    ASSERT_TRUE(Keys(dialogId, {QStringLiteral("Return")}));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !PdfFiles().isEmpty(); }, zeltest::SanitizerScaledMs(20000)))
        << log.right(3000).toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Printing the comment-list OK (")));
    Shot("printed");
    QFile pdf(PdfFiles().first());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    Terminate(*program);
}

}  // namespace

namespace {

TEST_F(ToolWindowsProgram, ADoubleClickOnAnEditorsFileFieldShowsTheFileInTheExplorer) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreenAndManager()) << "the X server or the window manager did not start";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = ObjectTrackProjectHead(1);
    // The track headers as wide as the clicks below expect them.
    lines.insert(lines.indexOf(QStringLiteral("[Global_Settings]")) + 1, QStringLiteral("TrackHeaderPanelWidth=150"));
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=10000000") << QStringLiteral("Duration=40000000")
          << QStringLiteral("ImageFile=") + png;
    const QString project = WriteProjectLines(QStringLiteral("file_field"), lines);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    QRect main, tools;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            main = WindowNamed(QStringLiteral("^mirevo standard"));
            tools = WindowNamed(QStringLiteral("^Tools$"));
            return !main.isEmpty() && !tools.isEmpty();
        },
        zeltest::SanitizerScaledMs(20000)));
    EXPECT_LT(RedPixels(tools), 50) << "the tools window shows the commander";

    // The command's menu (its picture part in the standard arrangement),
    // then "Edit..." below its title.
    const QPoint command = main.topLeft() + QPoint(227, 215);
    QString editorId;
    QRect editor;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            if (!(editor = WindowNamed(QStringLiteral("^Edit \\[Object: Load-object"), &editorId)).isEmpty())
                return true;
            Click(command, 3);
            zeltest::RunEventsFor(300);
            XDoTool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
            return zeltest::WaitUntil(
                [&] {
                    return !(editor = WindowNamed(QStringLiteral("^Edit \\[Object: Load-object"), &editorId)).isEmpty();
                },
                3000);
        },
        zeltest::SanitizerScaledMs(30000)))
        << "no editor";
    // The window manager places the editor where it overlaps least; at the
    // top left it leaves the tools window (beside the main window) free.
    XDoTool({QStringLiteral("windowmove"), editorId, QStringLiteral("0"), QStringLiteral("0")});
    // Its "Textures (I)" page holds the picture file; a double click there
    // brings the explorer page forward with the file selected: its preview
    // shows the red picture. A busy machine may lay the new editor out late
    // (the page's tab not there yet) or see the two clicks too far apart for
    // a double click: both are asked for again until the explorer shows it.
    // The window manager may still move the new editor after it first
    // showed: its place is looked up again for every try. Where the field
    // lies depends on the desktop's font: it is the first row of the page,
    // going down its left half, that a double click shows in the explorer
    // (the rows above it take two clicks without a change).
    bool shot = false;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            zeltest::RunEventsFor(500);
            const QRect placed = WindowNamed(QStringLiteral("^Edit \\[Object: Load-object"));
            if (!placed.isEmpty()) editor = placed;
            if (!Click(editor.topLeft() + QPoint(278, 78))) return false;
            zeltest::RunEventsFor(500);
            if (!std::exchange(shot, true)) Shot("editor");
            for (int y = 120; y < std::min(editor.height(), 480); y += 8) {
                const QPoint field = editor.topLeft() + QPoint(299, y);
                if (!XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(field.x()),
                              QString::number(field.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                              QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
                              QStringLiteral("1")}))
                    return false;
                if (zeltest::WaitUntil([&] { return RedPixels(tools) > 500; }, 600)) return true;
            }
            return false;
        },
        zeltest::SanitizerScaledMs(60000)))
        << "the explorer does not show the picture";
    Shot("explorer");
    Terminate(*program);
}

}  // namespace

namespace {

TEST_F(ToolWindowsProgram, AWindowOnAnotherWorkspaceHasNoShadowUntilThatWorkspaceShows) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreenAndManager()) << "the X server or the window manager did not start";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Initialize_AfterStartup...OK"))) << log.toStdString();
    QString toolsId;
    QRect tools;
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return !(tools = WindowNamed(QStringLiteral("^Tools$"), &toolsId)).isEmpty(); },
                           zeltest::SanitizerScaledMs(20000)));
    qsizetype before = -1;
    ASSERT_TRUE(WaitForSteadyShadows(toolsId, before, tools))
        << "the floating windows have shadows, the tools window's (at " << tools.x() << "," << tools.y() << " "
        << tools.width() << "x" << tools.height() << ") among them\n"
        << FShadowWindows.toStdString();

    // The tools window goes to the second workspace: its shadow goes.
    QList<int> shadows;
    ASSERT_TRUE(XDoTool({QStringLiteral("set_desktop_for_window"), toolsId, QStringLiteral("1")}));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            shadows = ShadowWorkspaces();
            return !ShadowAround(tools, shadows, 0) && shadows.count(0) < before && shadows.count(1) == 0;
        },
        zeltest::SanitizerScaledMs(15000)))
        << "shadows on workspace 0: " << shadows.count(0) << " (before " << before << ")\n"
        << FShadowWindows.toStdString();
    // That workspace shows: the tools window's shadow is back there, the
    // windows left on the first one have none.
    ASSERT_TRUE(XDoTool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            shadows = ShadowWorkspaces();
            return ShadowAround(tools, shadows, 1) && shadows.count(1) == 1 && shadows.count(0) < before - 1;
        },
        zeltest::SanitizerScaledMs(15000)))
        << "shadows on workspace 1: " << shadows.count(1) << ", on 0: " << shadows.count(0) << " (before " << before
        << ")\n"
        << FShadowWindows.toStdString();
    Shot("workspace_1");
    Terminate(*program);
}

}  // namespace

namespace {

// How far the dark ring reaches out from Frame on each side of the screen
// (left, top, right, bottom), looked at along the middle of each side over
// a light background: the pixels out from the frame's edge that are darker
// than it.
struct RingWidths {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RingWidths&) const = default;
};
RingWidths RingAround(const QImage& Screen, const QRect& Frame) {
    const auto dark = [&Screen](int X, int Y) {
        return Screen.rect().contains(X, Y) && qGray(Screen.pixel(X, Y)) < 200;
    };
    const auto reach = [&](QPoint From, QPoint Step) {
        int n = 0;
        while (n < 64 && dark(From.x() + n * Step.x(), From.y() + n * Step.y())) ++n;
        return n;
    };
    const QPoint c = Frame.center();
    return {reach({Frame.left() - 1, c.y()}, {-1, 0}), reach({c.x(), Frame.top() - 1}, {0, -1}),
            reach({Frame.right() + 1, c.y()}, {1, 0}), reach({c.x(), Frame.bottom() + 1}, {0, 1})};
}

TEST_F(ToolWindowsProgram, AFloatingWindowsShadowRingsItsFrameEquallyWhereverItGoes) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreenAndManager()) << "the X server or the window manager did not start";
    // A white desktop, over which the ring shows.
    xcb_connection_t* connection = xcb_connect(FDisplay.toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t white = 0xffffff;
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &white);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    xcb_flush(connection);

    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Initialize_AfterStartup...OK"))) << log.toStdString();
    QString mainId, toolsId;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            return !WindowNamed(QStringLiteral("^mirevo standard"), &mainId).isEmpty() &&
                   !WindowNamed(QStringLiteral("^Tools$"), &toolsId).isEmpty();
        },
        zeltest::SanitizerScaledMs(20000)));
    // The main window small in the top left corner, the tools window below
    // it in the free desktop, once the program has fitted its windows to
    // their frames (a fit after these requests would undo them).
    qsizetype shadowCount = 0;
    QRect tools;
    ASSERT_TRUE(WaitForSteadyShadows(toolsId, shadowCount, tools)) << FShadowWindows.toStdString();
    ASSERT_TRUE(XDoTool({QStringLiteral("windowsize"), mainId, QStringLiteral("300"), QStringLiteral("200")}));
    ASSERT_TRUE(XDoTool({QStringLiteral("windowsize"), toolsId, QStringLiteral("400"), QStringLiteral("300")}));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return WindowBounds(toolsId).size() == QSize(400, 300); }))
        << "the tools window has the size asked for";
    // The frame the window manager drew around the window: the client area
    // grown by the frame's extents (left, right, top, bottom).
    const auto frameOf = [&](const QRect& Client) {
        const QString extents =
            XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), toolsId, QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto match = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        if (!match.hasMatch()) return QRect();
        return Client.adjusted(-match.captured(1).toInt(), -match.captured(3).toInt(), match.captured(2).toInt(),
                               match.captured(4).toInt());
    };
    const auto expectRing = [&](const QPoint& To, const char* Name) {
        ASSERT_TRUE(XDoTool({QStringLiteral("windowmove"), toolsId, QString::number(To.x()), QString::number(To.y())}));
        ASSERT_TRUE(XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), toolsId}));
        QRect frame;
        RingWidths ring;
        const auto evenRing = [&] {
            frame = frameOf(WindowNamed(QStringLiteral("^Tools$")));
            if (frame.isEmpty() || frame.top() <= 0) return false;
            ring = RingAround(Screen(), frame);
            return ring.left >= 4 && ring.left < 64 && ring == RingWidths{ring.left, ring.left, ring.left, ring.left};
        };
        EXPECT_TRUE(zeltest::WaitUntil(evenRing, zeltest::SanitizerScaledMs(10000)))
            << Name << ": frame at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << ", ring left " << ring.left << " top " << ring.top << " right " << ring.right << " bottom "
            << ring.bottom;
        Shot(Name);
    };
    expectRing(QPoint(380, 420), "shadow_placed");
    expectRing(QPoint(520, 500), "shadow_moved");
    xcb_disconnect(connection);
    Terminate(*program);
}

}  // namespace
