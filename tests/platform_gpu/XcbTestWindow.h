/*
 * Starts an X server as a child process, learns its display number through a pipe, connects to it
 * and maps one window. A constructor step that fails returns early and leaves the object unusable,
 * and the destructor then cleans up as far as the steps had got. Screen() does not go through the
 * connection: it parses the file the server keeps in the temporary directory. The connection and
 * the window belong to this object, so a swap chain made on them has to be gone before it.
 */
#pragma once
// A virtual X server (Xvfb) with its frame buffer in a file, and a window on
// it, for swap-chain tests. Usable() is false when no server can be started;
// the test then skips.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

class XcbTestWindow {
public:
    XcbTestWindow(int Width, int Height) {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (server.isEmpty() || !FDir.isValid()) return;
        // The server picks a free display and writes its number to a pipe.
        // posix_spawn, not QProcess: its child runs only the C library's own
        // exec path, so a ThreadSanitizer build keeps its view of this thread.
        int pipeFds[2];
        // Close-on-exec keeps both pipe ends out of the server; the copy that dup2 puts on
        // descriptor 3 does not carry the flag and survives the exec.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        const std::string program = server.toStdString(), fbdir = FDir.path().toStdString(), displayFd = "3";
        std::vector<std::string> args = {program,      "-displayfd", displayFd, "-screen",   "0",
                                         "320x240x24", "-fbdir",     fbdir,     "-nolisten", "tcp"};
        // These pointers lead into the strings of args, which must stay unchanged until the spawn
        // has returned.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&FServerPid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, read() returns 0 once the server exits; otherwise
        // the loop below could not notice a server that died early.
        close(pipeFds[1]);
        if (spawned != 0) {
            // posix_spawn leaves the pid unspecified on failure, and the destructor signals any
            // pid above 0.
            FServerPid = -1;
            close(pipeFds[0]);
            return;
        }
        std::string display;
        // At most 100 waits of 100 ms, about 10 s for a silent server. The number may arrive in
        // pieces, so the newline marks its end: "12\n" becomes ":12".
        for (int i = 0; i < 100 && display.find('\n') == std::string::npos; ++i) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            display.append(buffer, size_t(n));
        }
        close(pipeFds[0]);
        if (display.find('\n') == std::string::npos) return;
        const std::string name = ":" + display.substr(0, display.find('\n'));
        FDisplay = QByteArray::fromStdString(name);
        FConnection = xcb_connect(name.c_str(), nullptr);
        if (!FConnection || xcb_connection_has_error(FConnection)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        FWindow = xcb_generate_id(FConnection);
        // The values must follow the order of the mask bits: back pixel first, then
        // override-redirect.
        const uint32_t values[] = {screen->black_pixel, 1 /* override-redirect: placed at 0,0 as asked */};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, uint16_t(Width),
                          uint16_t(Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(FConnection, FWindow);
        // xcb buffers requests; the reply proves that the server has handled the create and map
        // requests before it.
        free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));  // a round trip
        FUsable = true;
    }
    ~XcbTestWindow() {
        if (FConnection) {
            if (FWindow) xcb_destroy_window(FConnection, FWindow);
            xcb_disconnect(FConnection);
        }
        if (FServerPid > 0) {
            kill(FServerPid, SIGTERM);
            int status = 0;
            bool ended = false;
            // Up to 10 s for a normal exit, then SIGKILL. Waiting also reaps the child, and it
            // ends before FDir, destroyed after this body, removes the server's files.
            for (int i = 0; i < 1000 && !ended; ++i) {
                ended = waitpid(FServerPid, &status, WNOHANG) == FServerPid;
                if (!ended) QThread::msleep(10);
            }
            if (!ended) {
                kill(FServerPid, SIGKILL);
                waitpid(FServerPid, &status, 0);
            }
        }
    }

    bool Usable() const { return FUsable; }
    xcb_connection_t* Connection() const { return FConnection; }
    uint32_t Window() const { return FWindow; }
    // The server's display name (":N").
    QByteArray Display() const { return FDisplay; }

    // The screen as the server's frame-buffer file holds it (an XWD image,
    // 32 bits per pixel); null when it cannot be read.
    QImage Screen() const {
        QFile file(FDir.filePath(QStringLiteral("Xvfb_screen0")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = file.readAll();
        if (data.size() < 100) return {};
        const auto field = [&data](int Index) { return qFromBigEndian<quint32>(data.constData() + 4 * Index); };
        const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                      bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
        // The colour map, 12 bytes an entry, lies between header and pixels: a 160-byte header and
        // 256 colours put the first pixel at 3232.
        const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
        if (bitsPerPixel != 32 || byteOrder != 0 || offset + qint64(bytesPerLine) * height > data.size()) return {};
        QImage image(int(width), int(height), QImage::Format_RGB32);
        for (quint32 y = 0; y < height; ++y) {
            const uchar* row = reinterpret_cast<const uchar*>(data.constData() + offset + qint64(y) * bytesPerLine);
            for (quint32 x = 0; x < width; ++x)
                image.setPixel(int(x), int(y), qFromLittleEndian<quint32>(row + 4 * x) | 0xFF000000u);
        }
        return image;
    }

private:
    QTemporaryDir FDir;
    pid_t FServerPid = -1;
    QByteArray FDisplay;
    xcb_connection_t* FConnection = nullptr;
    uint32_t FWindow = 0;
    bool FUsable = false;
};

}  // namespace zeltest
