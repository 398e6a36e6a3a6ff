#pragma once
// The program on a virtual X server of its own whose frame buffer the test
// reads: StartScreen() starts the server and points the program's
// environment at it, Screen() is what the screen shows now.

#include "app/ProgramProcessFixture.h"

#include <QByteArray>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace apptest {

// The screen as the server's frame-buffer file holds it (X window dump
// format, 32 bits per pixel); a null image for anything else.
inline QImage ReadFrameBuffer(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    if (data.size() < 100) return {};
    const auto field = [&data](int Index) { return qFromBigEndian<quint32>(data.constData() + 4 * Index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                  bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
    if (bitsPerPixel != 32 || byteOrder != 0 || offset + qint64(bytesPerLine) * height > data.size()) return {};
    // Little-endian 32-bit pixels are the layout of an RGB32 image here;
    // copied at once, so that a test can look often during a short start-up.
    return QImage(reinterpret_cast<const uchar*>(data.constData() + offset), int(width), int(height), int(bytesPerLine),
                  QImage::Format_RGB32)
        .copy();
}

// The bounds of the pixels of Screen inside Where that Takes (empty without
// any).
template <typename TTakes>
QRect PixelBox(const QImage& Screen, const QRect& Where, TTakes Takes) {
    QRect box;
    const QRect area = Where.intersected(Screen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Takes(QColor::fromRgb(Screen.pixel(x, y)))) box |= QRect(x, y, 1, 1);
    return box;
}

// The mean grey of the output window's area (top right in the standard
// arrangement) where it shows a grey picture; -1 without one.
inline double OutputWindowGrey(const QImage& Screen) {
    double sum = 0;
    int count = 0;
    for (int y = Screen.height() / 20; y < Screen.height() * 3 / 10; y += 4)
        for (int x = Screen.width() * 65 / 100; x < Screen.width() * 95 / 100; x += 4) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            if (c.green() < 12 || std::abs(c.red() - c.green()) > 10 || std::abs(c.blue() - c.green()) > 10) continue;
            sum += c.green();
            ++count;
        }
    return count > 50 ? sum / count : -1;
}

class VirtualScreenTest : public ProgramProcessTest {
protected:
    // The program's Vulkan instance runs with the validation layer, which
    // writes what it reports (its start included) into the file returned.
    QString EnableVulkanValidation() {
        const QString log = FHome.filePath(QStringLiteral("validation.log"));
        QFile settings(FHome.filePath(QStringLiteral("vk_layer_settings.txt")));
        if (!settings.open(QIODevice::WriteOnly)) return {};
        settings.write(("khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                        "khronos_validation.report_flags = info,warn,error\n"
                        "khronos_validation.log_filename = " +
                        log.toStdString() + "\n")
                           .c_str());
        FEnvironment.insert(QStringLiteral("VK_LAYER_SETTINGS_PATH"), FHome.path());
        FEnvironment.insert(QStringLiteral("VK_INSTANCE_LAYERS"), QStringLiteral("VK_LAYER_KHRONOS_validation"));
        return log;
    }
    // Checks what the validation layer reported into File: it ran, and
    // reported no error or warning.
    static void ExpectNoValidationMessages(const QString& File) {
        QFile reported(File);
        const QString messages = reported.open(QIODevice::ReadOnly) ? QString::fromUtf8(reported.readAll()) : QString();
        EXPECT_TRUE(messages.contains(QStringLiteral("Khronos Validation Layer Active"))) << messages.toStdString();
        EXPECT_FALSE(messages.contains(QStringLiteral("Validation Error"))) << messages.left(4000).toStdString();
        EXPECT_FALSE(messages.contains(QStringLiteral("Validation Warning"))) << messages.left(4000).toStdString();
    }

    void TearDown() override {
        EndProcess(FManager);
        EndProcess(FServer);
    }
    // Ends a process the test started (asked first, then killed).
    static void EndProcess(zeltest::SpawnedProcess& Process) {
        if (Process.state() == zeltest::SpawnedProcess::NotRunning) return;
        Process.terminate();
        if (!Process.waitForFinished(kProgramTimeoutMs)) Process.kill();
    }

    // False when no server is installed or it gave no display. Size: the
    // screen's, as the server takes it.
    bool StartScreen(const QString& Size = QStringLiteral("1280x900x24")) {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty()) return false;
        FFrameBuffers = FHome.filePath(QStringLiteral("framebuffer"));
        if (!QDir().mkpath(FFrameBuffers)) return false;
        // The server picks a free display and writes its number to its output.
        FServer.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), Size, QStringLiteral("-fbdir"), FFrameBuffers,
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!FServer.waitForStarted(kProgramTimeoutMs)) return false;
        QByteArray display;
        QDeadlineTimer serverDeadline(kProgramTimeoutMs);
        while (!display.contains('\n') && !serverDeadline.hasExpired() &&
               FServer.state() == zeltest::SpawnedProcess::Running) {
            FServer.waitForReadyRead(100);
            display += FServer.readAllStandardOutput();
        }
        if (!display.contains('\n')) return false;
        FDisplay = QLatin1Char(':') + QString::fromLatin1(display.trimmed());
        FEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FEnvironment.insert(QStringLiteral("DISPLAY"), FDisplay);
        return true;
    }

    // What the screen shows now: a read that no drawing changed while it
    // ran. The server writes a frame into the file while the test may be
    // reading it, and such a torn read holds the old frame's upper rows and
    // the new one's lower rows (a picture fading in looked cut off at its
    // top). Two reads in a row that agree are whole; a screen that changes
    // faster than it can be read twice gives its last read. A test that
    // waits for a picture ends here once a program it started has died.
    QImage Screen() const {
        ThrowIfAProgramDied();
        const QString file = FFrameBuffers + QStringLiteral("/Xvfb_screen0");
        QImage last = ReadFrameBuffer(file);
        for (int attempt = 0; attempt < 20 && !last.isNull(); ++attempt) {
            QImage again = ReadFrameBuffer(file);
            if (again == last) return again;
            last = std::move(again);
        }
        return last;
    }

    // Starts openbox on this test's X server as Manager, without key or
    // mouse bindings of its own, so that every key reaches the program.
    bool StartKeylessWindowManager(zeltest::SpawnedProcess& Manager) {
        const QString config = FHome.filePath(QStringLiteral("openbox.xml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(
            "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
            "<keyboard></keyboard><mouse></mouse></openbox_config>\n");
        file.close();
        Manager.setProcessEnvironment(FEnvironment);
        Manager.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config});
        return Manager.waitForStarted(kProgramTimeoutMs);
    }

    // Runs xdotool on this test's X server (or on Display); Output takes
    // what it printed.
    bool XDoTool(const QStringList& Arguments, QString* Output = nullptr, const QString& Display = {}) const {
        zeltest::SpawnedProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), Display.isEmpty() ? FDisplay : Display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), Arguments);
        const bool ok = tool.waitForFinished(kProgramTimeoutMs) && tool.exitCode() == 0;
        if (Output) *Output = QString::fromUtf8(tool.readAllStandardOutput());
        return ok;
    }

    // The id and bounds of the visible window named Name (a pattern), on
    // this test's X server or on Display.
    QRect WindowNamed(const QString& Name, QString* Id = nullptr, const QString& Display = {}) const {
        QString ids;
        if (!XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), Name}, &ids,
                     Display))
            return {};
        const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        if (id.isEmpty()) return {};
        const QRect bounds = WindowBounds(id, Display);
        if (bounds.isEmpty()) return {};
        if (Id) *Id = id;
        return bounds;
    }
    // The bounds of the window with the id Id (empty when it is gone).
    QRect WindowBounds(const QString& Id, const QString& Display = {}) const {
        QString shell;
        if (!XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), Id}, &shell, Display)) return {};
        const auto value = [&shell](const char* Key) {
            const auto match = QRegularExpression(QString::fromLatin1(Key) + QStringLiteral("=(\\d+)")).match(shell);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }
    // Gives Window the focus and types Keys (xdotool's key names) into it.
    // xdotool's own wait for the focus ends after some seconds without a
    // word and types into whichever window has it then: a busy machine's
    // program may still be handing the focus to the window a dialog came
    // from. The focus is asked for until the window has it.
    bool Keys(const QString& Window, const QStringList& Keys) const {
        zeltest::WaitUntil(
            [&] {
                QString focused;
                if (XDoTool({QStringLiteral("getwindowfocus")}, &focused) && focused.trimmed() == Window) return true;
                XDoTool({QStringLiteral("windowfocus"), Window});
                zeltest::RunEventsFor(100);
                return false;
            },
            zeltest::SanitizerScaledMs(20000));
        QStringList arguments{QStringLiteral("windowfocus"), QStringLiteral("--sync"), Window};
        for (const QString& key : Keys) arguments << QStringLiteral("key") << key;
        return XDoTool(arguments);
    }

    // The data root's settings file with the visual output manager's Keys.
    // The output window keeps the size the standard arrangement gives it
    // (KeepAspectRatio: unless it is to take the project's picture ratio),
    // so that the tests know where the picture is; the back buffer's outline
    // of the first 3 s after the renderer's start is off.
    bool WriteOutputSettings(const QByteArray& Keys, bool KeepAspectRatio = false) {
        const QString folder = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration"));
        QFile f(folder + QStringLiteral("/mirevo_zuzezuvo.INI"));
        const QByteArray text = "[Global Settings]\nSoftware-Version=600\n[Mirevo_Manager]\n" +
                                (KeepAspectRatio ? QByteArray() : QByteArray("KeepAspectRatioInWindowMode=0\n")) +
                                "DoDrawBackBufferRect_UntilTime=0\n" + Keys;
        return QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    // The output's status line ("Stopped", "Paused" bottom left, in white)
    // off, for tests that count lit pixels in the whole output.
    bool HidePlayStatus() { return WriteOutputSettings("Display_PlayStatus=0\n"); }

    // A white picture of Size in the home folder ("white.png"); its path
    // (empty when it could not be written).
    QString WriteWhitePicture(QSize Size = {64, 48}) {
        QImage picture(Size, QImage::Format_ARGB32);
        picture.fill(QColor(255, 255, 255));
        const QString png = FHome.filePath(QStringLiteral("white.png"));
        return picture.save(png, "PNG") ? png : QString();
    }

    zeltest::SpawnedProcess FServer;
    // The window manager a test started on the screen (ended before it).
    zeltest::SpawnedProcess FManager;
    QString FFrameBuffers;
    QString FDisplay;
};

}  // namespace apptest
