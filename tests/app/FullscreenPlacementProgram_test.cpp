// The program on a virtual X server with a window manager and a fresh data
// root: the full-screen item chosen on the Screen page (its key in the
// settings file) decides where the output's full-screen switch puts the
// output window. With a panel on top of the screen, "Borderless: Screen
// Workarea" covers the work area of the output window's monitor and leaves
// the panel free (screenshots/fullscreen_*.png); with the screen split into
// two RandR monitors "Borderless: Full desktop" spans both; an
// exclusive item gives the output the
// item's display mode through RandR and gives the old mode back when the
// output leaves full screen.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdlib>
#include <cstring>

namespace {

using apptest::kProgramTimeoutMs;

constexpr int kPanelHeight = 40;

// The test's own client of the X server: it holds a panel and offers a
// display mode; what it made lasts while it is connected.
class TScreenLayout {
public:
    explicit TScreenLayout(const QString& Display) {
        FConnection = xcb_connect(Display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(FConnection)) return;
        FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    }
    ~TScreenLayout() {
        if (FConnection) xcb_disconnect(FConnection);
    }
    bool Connected() const { return FScreen != nullptr; }

    xcb_atom_t Atom(const char* Name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(Name)), Name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    // A dock along the top edge that the window manager keeps the work area
    // from.
    void ShowPanel() {
        const xcb_window_t panel = xcb_generate_id(FConnection);
        const uint32_t values[] = {FScreen->white_pixel};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, panel, FScreen->root, 0, 0, FScreen->width_in_pixels,
                          kPanelHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        const xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, panel, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dock);
        const uint32_t strut[12] = {0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, uint32_t(FScreen->width_in_pixels - 1), 0, 0};
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, panel, Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                            32, 12, strut);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, panel, Atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut);
        // At its own place (the window manager would place it otherwise).
        uint32_t hints[18] = {};
        hints[0] = 1 | 2;  // the user's position and size
        hints[3] = FScreen->width_in_pixels;
        hints[4] = kPanelHeight;
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                            32, 18, hints);
        xcb_map_window(FConnection, panel);
        xcb_flush(FConnection);
        FPanel = panel;
    }
    void ShowPanelAgain() {
        xcb_unmap_window(FConnection, FPanel);
        xcb_map_window(FConnection, FPanel);
        xcb_flush(FConnection);
    }

    // The work area the window manager announces (empty while none).
    QRect WorkArea() {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection,
            xcb_get_property(FConnection, 0, FScreen->root, Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QRect area;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
        std::free(reply);
        return area;
    }

    // A further mode of the output "screen" (the server's one output).
    bool OfferMode(uint16_t Width, uint16_t Height) {
        xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
            FConnection, xcb_randr_get_screen_resources_current(FConnection, FScreen->root), nullptr);
        if (!resources) return false;
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
        std::free(resources);
        xcb_randr_mode_info_t info{};
        info.width = Width;
        info.height = Height;
        info.dot_clock = uint32_t(Width + 160) * uint32_t(Height + 30) * 60;
        info.htotal = uint16_t(Width + 160);
        info.vtotal = uint16_t(Height + 30);
        info.hsync_start = uint16_t(Width + 40);
        info.hsync_end = uint16_t(Width + 80);
        info.vsync_start = uint16_t(Height + 5);
        info.vsync_end = uint16_t(Height + 10);
        const QByteArray name = QByteArray::number(Width) + 'x' + QByteArray::number(Height);
        info.name_len = uint16_t(name.size());
        xcb_randr_create_mode_reply_t* mode = xcb_randr_create_mode_reply(
            FConnection, xcb_randr_create_mode(FConnection, FScreen->root, info, uint32_t(name.size()), name.data()),
            nullptr);
        if (!mode) return false;
        xcb_generic_error_t* error =
            xcb_request_check(FConnection, xcb_randr_add_output_mode_checked(FConnection, output, mode->mode));
        std::free(mode);
        std::free(error);
        return error == nullptr;
    }

    // The screen as two monitors side by side, as a machine with two
    // displays shows them: RandR monitors, the left one on the server's
    // output (in place of its own monitor), the right one without an
    // output. Sent as raw requests (this libxcb's SetMonitor request
    // miscounts its length).
    bool SplitIntoTwoMonitors() {
        std::free(xcb_randr_query_version_reply(FConnection, xcb_randr_query_version(FConnection, 1, 5), nullptr));
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(FConnection, &xcb_randr_id);
        xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
            FConnection, xcb_randr_get_screen_resources_current(FConnection, FScreen->root), nullptr);
        if (!randr || !randr->present || !resources) {
            std::free(resources);
            return false;
        }
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
        std::free(resources);
        const uint16_t half = uint16_t(FScreen->width_in_pixels / 2);
        for (int m = 0; m < 2; ++m) {
            const uint32_t outputs = m == 0 ? 1 : 0;
            QByteArray request(32 + 4 * int(outputs), '\0');
            auto* b = reinterpret_cast<uint8_t*>(request.data());
            const auto put16 = [b](int At, uint16_t V) { std::memcpy(b + At, &V, 2); };
            const auto put32 = [b](int At, uint32_t V) { std::memcpy(b + At, &V, 4); };
            b[0] = randr->major_opcode;
            b[1] = XCB_RANDR_SET_MONITOR;
            put16(2, uint16_t(request.size() / 4));
            put32(4, FScreen->root);
            put32(8, Atom(m == 0 ? "left" : "right"));
            b[12] = m == 0;  // primary
            put16(14, uint16_t(outputs));
            put16(16, uint16_t(m * half));
            put16(20, half);
            put16(22, FScreen->height_in_pixels);
            put32(24, uint32_t(half) / 4);
            put32(28, uint32_t(FScreen->height_in_pixels) / 4);
            if (outputs) put32(32, output);
            iovec part{request.data(), size_t(request.size())};
            xcb_protocol_request_t info{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
            const unsigned sequence =
                xcb_send_request(FConnection, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, &part, &info);
            xcb_generic_error_t* error = xcb_request_check(FConnection, xcb_void_cookie_t{sequence});
            const bool refused = error != nullptr || xcb_connection_has_error(FConnection);
            std::free(error);
            if (refused) return false;
        }
        xcb_randr_get_monitors_reply_t* reply =
            xcb_randr_get_monitors_reply(FConnection, xcb_randr_get_monitors(FConnection, FScreen->root, 1), nullptr);
        const int count = reply ? reply->nMonitors : 0;
        std::free(reply);
        return count == 2;
    }

    // The size of the mode the output "screen" shows now.
    QSize CurrentMode() {
        xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
            FConnection, xcb_randr_get_screen_resources_current(FConnection, FScreen->root), nullptr);
        if (!resources) return {};
        QSize size;
        const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_current_crtcs(resources)[0];
        if (xcb_randr_get_crtc_info_reply_t* info = xcb_randr_get_crtc_info_reply(
                FConnection, xcb_randr_get_crtc_info(FConnection, crtc, resources->config_timestamp), nullptr)) {
            size = QSize(info->width, info->height);
            std::free(info);
        }
        std::free(resources);
        return size;
    }

private:
    xcb_connection_t* FConnection = nullptr;
    xcb_screen_t* FScreen = nullptr;
    xcb_window_t FPanel = 0;
};

class FullscreenPlacementProgram : public apptest::VirtualScreenTest {
protected:
    void TearDown() override {
        FLayout.reset();
        apptest::VirtualScreenTest::TearDown();
    }

    // The server, the test's client and the window manager; skipped without
    // the tools.
    void StartDesktop() {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
        ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
        FLayout = std::make_unique<TScreenLayout>(FDisplay);
        ASSERT_TRUE(FLayout->Connected());
        FManager.setProcessEnvironment(FEnvironment);
        FManager.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {});
        ASSERT_TRUE(FManager.waitForStarted(kProgramTimeoutMs));
        ASSERT_TRUE(
            zeltest::WaitUntil([this] { return FLayout->WorkArea().isValid(); }, zeltest::SanitizerScaledMs(10000)))
            << "the window manager announced no work area";
    }

    // The Screen page's full-screen item (and multi-head off) in the data
    // root's settings file.
    bool WriteFullscreenItem(int Index) {
        const QString folder = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration"));
        QFile f(folder + QStringLiteral("/mirevo_zuzezuvo.INI"));
        const QByteArray text = "[Global Settings]\nSoftware-Version=600\n[Mirevo_Manager]\nFullscreenMode_Index=" +
                                QByteArray::number(Index) + "\n";
        return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    // The id and bounds of the visible window named Name.
    QRect WindowNamed(const QString& Name, QString* Id = nullptr) const {
        QString ids;
        if (!XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Name}, &ids))
            return {};
        const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        if (Id) *Id = id;
        return id.isEmpty() ? QRect() : WindowBounds(id);
    }
    QRect WindowBounds(const QString& Id) const {
        QString shell;
        if (!XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), Id}, &shell)) return {};
        const auto value = [&shell](const char* Key) {
            const auto match = QRegularExpression(QString::fromLatin1(Key) + QStringLiteral("=(-?\\d+)")).match(shell);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    // Starts the program with a grey picture, waits for its main and output
    // windows; MainId takes the main window's id.
    std::unique_ptr<zeltest::SpawnedProcess> StartProgram(QString& Log, QString& MainId) {
        FOutputId.clear();
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(QColor(128, 128, 128));
        const QString png = FHome.filePath(QStringLiteral("grey.png"));
        picture.save(png, "PNG");
        QStringList lines = ObjectTrackProjectHead(1);
        lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
              << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=100000000")
              << QStringLiteral("ImageFile=") + png;
        const QString project = WriteProjectLines(QStringLiteral("fullscreen_placement"), lines);
        auto program = Start({project});
        if (!WaitForLine(*program, Log, QStringLiteral("Opening project OK [") + project)) return program;
        zeltest::WaitUntil(
            [&] {
                return !WindowNamed(QStringLiteral("^Screen$"), &FOutputId).isEmpty() &&
                       !WindowNamed(QStringLiteral("^mirevo standard"), &MainId).isEmpty();
            },
            kProgramTimeoutMs);
        return program;
    }

    // Starts the program with full-screen item Item; Windowed takes the
    // output's windowed bounds once they settled (empty when the program
    // or its windows did not come up).
    std::unique_ptr<zeltest::SpawnedProcess> StartWithItem(int Item, QString& Log, QRect& Windowed) {
        Windowed = QRect();
        EXPECT_TRUE(WriteFullscreenItem(Item));
        QString mainId;
        auto program = StartProgram(Log, mainId);
        if (!mainId.isEmpty()) Windowed = SettledOutputBounds();
        return program;
    }

    // Whether the program logs Text (reading on until it does or the time is up).
    static bool LogShows(zeltest::SpawnedProcess& Program, QString& Log, const QString& Text) {
        return zeltest::WaitUntil(
            [&] {
                Log += QString::fromUtf8(Program.readAllStandardError());
                return Log.contains(Text);
            },
            zeltest::SanitizerScaledMs(10000));
    }

    // The output's windowed bounds once the start-up's arrangement is over
    // (on a busy machine the window still moves a while after it shows);
    // empty when they never settle.
    QRect SettledOutputBounds() const {
        QRect bounds;
        QElapsedTimer unchanged;
        unchanged.start();
        const bool settled = zeltest::WaitUntil([&] {
            const QRect now = WindowNamed(QStringLiteral("^Screen$"));
            if (now != bounds) {
                bounds = now;
                unchanged.restart();
            }
            return !bounds.isEmpty() && unchanged.elapsed() > 1500;
        });
        return settled ? bounds : QRect();
    }

    // The output's full-screen switch, as a show's remote command gives it.
    bool SwitchFullscreen(bool On) {
        auto command = Start({On ? QStringLiteral(".FULLSCREEN_ON") : QStringLiteral(".FULLSCREEN_OFF")});
        return command->waitForFinished(kProgramTimeoutMs);
    }

    // Waits until the output window covers Bounds and shows its picture
    // there; saves the screen as Shot.
    void ExpectOutputCovers(zeltest::SpawnedProcess& Program, QString& Log, const QRect& Bounds, const QString& Shot) {
        QRect output;
        QImage screen;
        QColor middle;
        const bool placed = zeltest::WaitUntil(
            [&] {
                Log += QString::fromUtf8(Program.readAllStandardError());
                output = WindowBounds(FOutputId);
                if (output != Bounds) return false;
                // The grey picture is drawn in the window's middle.
                screen = Screen();
                if (screen.isNull()) return false;
                middle = QColor::fromRgb(screen.pixel(Bounds.center().x(), Bounds.top() + Bounds.height() * 2 / 3));
                return std::abs(middle.green() - 128) < 12 && std::abs(middle.red() - middle.green()) < 8;
            },
            zeltest::SanitizerScaledMs(15000));
        EXPECT_TRUE(screen.save(zeltest::screenshotPath(Shot)));
        EXPECT_TRUE(placed) << "output at " << output.x() << "," << output.y() << " " << output.width() << "x"
                            << output.height() << ", wanted " << Bounds.x() << "," << Bounds.y() << " "
                            << Bounds.width() << "x" << Bounds.height() << ", middle " << middle.red() << ","
                            << middle.green() << "," << middle.blue() << "\n"
                            << Log.right(3000).toStdString();
    }

    std::unique_ptr<TScreenLayout> FLayout;
    // The output window.
    QString FOutputId;
};

// Item 1 is the work area of the output window's monitor (0 the monitor,
// 2 the monitor by number, 3 the whole desktop).
TEST_F(FullscreenPlacementProgram, TheWorkAreaItemCoversTheWorkAreaOfTheWindowsMonitorAndLeavesThePanel) {
    StartDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    FLayout->ShowPanel();
    const QRect desktop = Screen().rect();
    // A window manager still starting up may miss the panel's first
    // mapping: it is shown again until the work area leaves it room.
    QDeadlineTimer roomForPanel(zeltest::SlowWorkMs(15000));
    while (FLayout->WorkArea().top() != kPanelHeight && !roomForPanel.hasExpired()) {
        QThread::msleep(500);
        if (FLayout->WorkArea().top() != kPanelHeight) FLayout->ShowPanelAgain();
    }
    ASSERT_EQ(FLayout->WorkArea().top(), kPanelHeight)
        << "the window manager kept no room for the panel: work area " << FLayout->WorkArea().y() << " "
        << FLayout->WorkArea().height() << ", manager " << int(FManager.state()) << " "
        << FManager.readAllStandardError().toStdString();
    const QRect workArea(0, kPanelHeight, desktop.width(), desktop.height() - kPanelHeight);
    QString log;
    QRect windowed;
    auto program = StartWithItem(1, log, windowed);
    ASSERT_FALSE(windowed.isEmpty()) << log.right(3000).toStdString();
    const QRect& bounds = workArea;
    ASSERT_TRUE(SwitchFullscreen(true));
    ExpectOutputCovers(*program, log, bounds, QStringLiteral("fullscreen_workarea"));
    EXPECT_TRUE(LogShows(*program, log,
                         QStringLiteral("Screen: fullscreen borderless at %1,%2 %3x%4")
                             .arg(bounds.x())
                             .arg(bounds.y())
                             .arg(bounds.width())
                             .arg(bounds.height())));
    // The panel stays in view above the output.
    EXPECT_EQ(QColor::fromRgb(Screen().pixel(bounds.center().x(), kPanelHeight / 2)), QColor(Qt::white));
    // Off again: back to the window where it was (also where the window
    // manager places it anew as it leaves its full-screen state).
    ASSERT_TRUE(SwitchFullscreen(false));
    ExpectOutputCovers(*program, log, windowed, QStringLiteral("fullscreen_workarea_left"));
    Terminate(*program);
}

// Item 0, the output window's monitor: the window returns from full screen
// with the size and place it had, and has them again at the next start.
TEST_F(FullscreenPlacementProgram, TheMonitorItemGivesTheWindowBackAsItWasAlsoAtTheNextStart) {
    StartDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    QString log;
    QRect windowed;
    auto program = StartWithItem(0, log, windowed);
    ASSERT_FALSE(windowed.isEmpty()) << log.right(3000).toStdString();
    ASSERT_TRUE(SwitchFullscreen(true));
    ExpectOutputCovers(*program, log, Screen().rect(), QStringLiteral("fullscreen_monitor"));
    ASSERT_TRUE(SwitchFullscreen(false));
    ExpectOutputCovers(*program, log, windowed, QStringLiteral("fullscreen_monitor_left"));
    // Saved as it is now.
    QThread::msleep(1500);
    Terminate(*program);
    // Started again on the settings the program kept: written anew, they
    // would lack what tells the program that it saved a window layout, and
    // it would take its standard arrangement in place of the saved one.
    QString again, mainId;
    program = StartProgram(again, mainId);
    const QRect restarted = mainId.isEmpty() ? QRect() : SettledOutputBounds();
    EXPECT_EQ(restarted, windowed) << "came back at " << restarted.x() << "," << restarted.y() << " "
                                   << restarted.width() << "x" << restarted.height() << ", was " << windowed.x() << ","
                                   << windowed.y() << " " << windowed.width() << "x" << windowed.height();
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("fullscreen_monitor_restarted"))));
    Terminate(*program);
}

// With two monitors the items are the window's monitor (0), its work area
// (1), each monitor (2, 3) and the whole desktop (4): "Full desktop" spans
// both monitors, and the window comes back to where it was.
TEST_F(FullscreenPlacementProgram, TheFullDesktopItemSpansBothMonitors) {
    StartDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!FLayout->SplitIntoTwoMonitors()) GTEST_SKIP() << "the X server takes no second RandR monitor";
    const QRect desktop = Screen().rect();
    QString log;
    QRect windowed;
    auto program = StartWithItem(4, log, windowed);
    ASSERT_FALSE(windowed.isEmpty()) << log.right(3000).toStdString();
    ASSERT_TRUE(SwitchFullscreen(true));
    ExpectOutputCovers(*program, log, desktop, QStringLiteral("fullscreen_full_desktop"));
    EXPECT_TRUE(LogShows(
        *program, log,
        QStringLiteral("Screen: fullscreen borderless at 0,0 %1x%2").arg(desktop.width()).arg(desktop.height())));
    ASSERT_TRUE(SwitchFullscreen(false));
    ExpectOutputCovers(*program, log, windowed, QStringLiteral("fullscreen_full_desktop_left"));
    Terminate(*program);
}

// The exclusive items follow the borderless ones (four with one monitor):
// the output's own mode first, then the mode the test offered.
TEST_F(FullscreenPlacementProgram, AnExclusiveItemSwitchesTheDisplayModeAndGivesItBack) {
    StartDesktop();
    if (IsSkipped() || HasFatalFailure()) return;
    const QSize before = FLayout->CurrentMode();
    ASSERT_TRUE(FLayout->OfferMode(1024, 768)) << "the X server takes no further mode";
    QString log;
    QRect windowed;
    auto program = StartWithItem(5, log, windowed);
    ASSERT_FALSE(windowed.isEmpty()) << log.right(3000).toStdString();
    ASSERT_TRUE(SwitchFullscreen(true));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return FLayout->CurrentMode() == QSize(1024, 768); }, kProgramTimeoutMs))
        << log.right(3000).toStdString();
    // The window covers the new mode also where the window system tells
    // the new screen size after the switch.
    ExpectOutputCovers(*program, log, QRect(0, 0, 1024, 768), QStringLiteral("fullscreen_exclusive"));
    EXPECT_TRUE(LogShows(*program, log, QStringLiteral("Screen: display mode of screen set to 1024x768")))
        << log.right(3000).toStdString();
    ASSERT_TRUE(SwitchFullscreen(false));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return FLayout->CurrentMode() == before; }, kProgramTimeoutMs));
    ExpectOutputCovers(*program, log, windowed, QStringLiteral("fullscreen_exclusive_left"));
    EXPECT_TRUE(LogShows(*program, log, QStringLiteral("Screen: display mode of screen restored")));
    Terminate(*program);
}

}  // namespace
