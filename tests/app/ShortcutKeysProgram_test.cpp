// The program on a virtual X server with a window manager that keeps no keys
// of its own, a fresh data root, its web server on loopback and a project
// with a red picture from 2 s to 4 s and control commands with the IDs "12"
// at 2.5 s, "3.5" at 5 s, "4:2" at 7.5 s and "1234567890" at 9 s. The keys of
// the main window's shortcut table are sent by xdotool to the running
// program, and what they did is read where the program shows it: the play
// position, status, speed, volume, continue flag and control commands from
// the web server's live channels, the output window's picture, the window
// layout, the main window's pixels, the log and the settings the program
// keeps when it ends. The zoom keys are sent on the German layout, whose "<"
// key they were made for. The tray test runs a system tray (trayer) and
// drives the program through its icon's menu. The screens are saved to
// screenshots/shortcut_keys_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebSocket>

#include <functional>

namespace {

class ShortcutKeysProgram : public apptest::VirtualScreenTest {
protected:
    void TearDown() override {
        EndProcess(FTray);
        apptest::VirtualScreenTest::TearDown();
    }
    // A window manager without key bindings of its own, so that every key
    // (Alt+Tab too) reaches the program.
    bool StartWindowManager() { return StartKeylessWindowManager(FManager); }
    // A system tray (XEmbed) at the top right of the screen.
    bool StartTray() {
        FTray.setProcessEnvironment(FEnvironment);
        FTray.start(
            QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("left"),
             QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("64"),
             QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
             QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--tint"),
             QStringLiteral("0x000000"), QStringLiteral("--transparent"), QStringLiteral("false")});
        return FTray.waitForStarted(apptest::kProgramTimeoutMs);
    }
    static quint16 FreeLoopbackPort() {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    // The program's settings: its web server on loopback, and a view that
    // scrolls only when told to.
    bool WriteSettings(quint16 Port) {
        return WriteOutputSettings(
            QStringLiteral(
                "[HTTP Server]\nEnabled=1\nInterface=127.0.0.1\nPort=%1\n[FormMehrspurEditor]\nScrollMode=0\n")
                .arg(Port)
                .toUtf8());
    }
    QString SettingsFile() const {
        return FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
    }

    // Subscribes to the live channels until each has spoken; afterwards
    // FValues holds the last value of each.
    bool Subscribe(const QStringList& Channels) {
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString& Text) {
            const QJsonObject params = QJsonDocument::fromJson(Text.toUtf8()).object().value("params").toObject();
            if (params.contains(QStringLiteral("channel")))
                FValues[params.value("channel").toString()] = params.value("message").toString();
        });
        QElapsedTimer attempt;
        if (!zeltest::WaitUntil(
                [&] {
                    ReadLog();
                    if (FSocket.state() == QAbstractSocket::ConnectedState) return true;
                    if (FSocket.state() == QAbstractSocket::UnconnectedState &&
                        (!attempt.isValid() || attempt.elapsed() > 250)) {
                        attempt.start();
                        FSocket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(FPort)));
                    }
                    return false;
                },
                apptest::kProgramTimeoutMs))
            return false;
        QElapsedTimer sinceSubscribe;
        return zeltest::WaitUntil(
            [&] {
                ReadLog();
                bool all = true;
                for (const QString& channel : Channels) all = all && FValues.contains(channel);
                if (all) return true;
                if (!sinceSubscribe.isValid() || sinceSubscribe.elapsed() > 500) {
                    sinceSubscribe.start();
                    for (const QString& channel : Channels) {
                        const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                  {QStringLiteral("method"), QStringLiteral("sgc@subscribe")},
                                                  {QStringLiteral("params"), QJsonObject{{"channel", channel}}}};
                        FSocket.sendTextMessage(
                            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
                    }
                }
                return false;
            },
            apptest::kProgramTimeoutMs);
    }
    void ReadLog() {
        QCoreApplication::processEvents();
        if (FProgram) FLog += QString::fromUtf8(FProgram->readAllStandardError());
    }
    // Waits until Channel says Value.
    bool ChannelIs(const QString& Channel, const QString& Value) {
        return zeltest::WaitUntil([&] {
            ReadLog();
            return FValues.value(Channel) == Value;
        });
    }
    // The transport's rate, the first number of the speed channel.
    bool RateIs(double Rate) {
        return zeltest::WaitUntil([&] {
            ReadLog();
            const QString first = FValues.value(QStringLiteral("PlaybackSpeed")).section(QLatin1Char(' '), 0, 0);
            return !first.isEmpty() && std::abs(first.toDouble() - Rate) < 1e-6;
        });
    }
    bool LogShows(const QString& Line) {
        return zeltest::WaitUntil([&] {
            ReadLog();
            return FLog.contains(Line);
        });
    }
    QImage Shot(const char* Name) const {
        const QImage screen = Screen();
        if (!screen.isNull())
            screen.save(zeltest::screenshotPath(QStringLiteral("shortcut_keys_") + QString::fromLatin1(Name)));
        return screen;
    }
    // The middle of the output window is the red picture (or not).
    bool OutputShowsRed(const QRect& Output, bool Red, const char* Name) const {
        QImage screen;
        const bool reached = zeltest::WaitUntil([&] {
            screen = Screen();
            if (screen.isNull()) return false;
            const QColor middle = QColor::fromRgb(screen.pixel(Output.center()));
            const bool red = middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
            return red == Red;
        });
        if (!screen.isNull())
            screen.save(zeltest::screenshotPath(QStringLiteral("shortcut_keys_") + QString::fromLatin1(Name)));
        return reached;
    }
    zeltest::SpawnedProcess FTray;
    std::unique_ptr<zeltest::SpawnedProcess> FProgram;
    QString FLog;
    quint16 FPort = 0;
    QWebSocket FSocket;
    QMap<QString, QString> FValues;
};

TEST_F(ShortcutKeysProgram, EveryKeyOfTheTableDoesItsActionInTheRunningProgram) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(StartWindowManager());
    FPort = FreeLoopbackPort();
    ASSERT_NE(FPort, 0);
    ASSERT_TRUE(WriteSettings(FPort));
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("Length=1000000000"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TControlSpurControl"),
                         QStringLiteral("Address=0"),
                         QStringLiteral("[GlobalMediaManager]"),
                         QStringLiteral("Playbackrate_Min=-2"),
                         QStringLiteral("Playbackrate_Backwards_Default=-1.5"),
                         QStringLiteral("Playbackrate_Vorwards_Slowmotion_Default=0.25"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=5"),
                         QStringLiteral("[Command_0]"),
                         QStringLiteral("Type=13"),
                         QStringLiteral("CommandGUID=1"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("StartTime=20000000"),
                         QStringLiteral("Duration=20000000"),
                         QStringLiteral("ImageFile=") + png};
    const struct {
        const char* Id;
        int64_t Start;
    } cues[] = {{"12", 25000000}, {"3.5", 50000000}, {"4:2", 75000000}, {"1234567890", 90000000}};
    for (int i = 0; i < 4; ++i)
        lines << QStringLiteral("[Command_%1]").arg(i + 1) << QStringLiteral("Type=9")
              << QStringLiteral("CommandGUID=%1").arg(i + 2) << QStringLiteral("Address=0")
              << QStringLiteral("ChannelNr=0") << QStringLiteral("StartTime=%1").arg(cues[i].Start)
              << QStringLiteral("Duration=10000000") << QStringLiteral("ID=") + QString::fromLatin1(cues[i].Id)
              << QStringLiteral("Comment=cue %1").arg(i + 1);
    const QString project = WriteProjectLines(QStringLiteral("shortcut_keys"), lines);
    FProgram = Start({project});
    const auto stop = qScopeGuard([&] {
        if (FProgram->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*FProgram);
    });
    ASSERT_TRUE(WaitForLine(*FProgram, FLog, QStringLiteral("Opening project OK [") + project)) << FLog.toStdString();
    ASSERT_TRUE(WaitForLine(*FProgram, FLog, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << FLog.toStdString();
    const QString position = QStringLiteral("Playposition_long"), status = QStringLiteral("PlaybackStatus"),
                  speed = QStringLiteral("PlaybackSpeed"), volume = QStringLiteral("Vol_Out"),
                  continueFlag = QStringLiteral("PlaybackContinue"), commands = QStringLiteral("ControlCommandsList");
    ASSERT_TRUE(Subscribe({position, status, speed, volume, continueFlag, commands})) << FLog.right(3000).toStdString();

    QString mainId;
    QRect output;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        output = WindowNamed(QStringLiteral("^Screen$"));
        return !output.isEmpty() && !WindowNamed(QStringLiteral("^mirevo standard"), &mainId).isEmpty();
    }));
    EXPECT_TRUE(OutputShowsRed(output, false, "start")) << "at 0 no picture";
    const auto send = [&](const QStringList& K) { return Keys(mainId, K); };
    const auto at = [&](int Ms) {
        const QString text = QStringLiteral("%1:%2:%3.%4")
                                 .arg(Ms / 3600000)
                                 .arg(Ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(Ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(Ms % 1000, 3, 10, QLatin1Char('0'));
        return std::function<bool()>([&, text] { return ChannelIs(position, text); });
    };
    const auto is = [&](const QString& Channel, const QString& Value) {
        return std::function<bool()>([&, Channel, Value] { return ChannelIs(Channel, Value); });
    };
    const auto rate = [&](double Rate) { return std::function<bool()>([&, Rate] { return RateIs(Rate); }); };
    const QString noMixer = QStringLiteral("Application volume: this machine has no system mixer");
    const auto noMixerLines = [&](int Count) {
        return std::function<bool()>([&, Count] {
            return zeltest::WaitUntil([&] {
                ReadLog();
                return FLog.count(noMixer) == Count;
            });
        });
    };
    struct TStep {
        QStringList Keys;
        std::function<bool()> Done;
        const char* What;
    };
    const auto keys = [](std::initializer_list<const char*> Names) {
        QStringList list;
        for (const char* name : Names) list << QString::fromLatin1(name);
        return list;
    };
    const QList<TStep> steps = {
        // The ID entry: digits, "." and ":" in all their keys, Enter goes there.
        {keys({"1", "2", "Return"}), at(2500), "1 2 Enter: the control command with the ID 12"},
        {keys({"Next"}), at(5000), "PageDown: the next control command"},
        {keys({"Prior"}), at(2500), "PageUp: the previous control command"},
        {keys({"alt+BackSpace"}), at(0), "Alt+Backspace: position 0"},
        {keys({"3", "period", "5", "Return"}), at(5000), "\".\" adds a point to the ID"},
        {keys({"4", "colon", "2", "Return"}), at(7500), "\":\" adds a colon"},
        {keys({"3", "comma", "5", "Return"}), at(5000), "\",\" adds a point"},
        {keys({"4", "shift+comma", "2", "Return"}), at(7500), "Shift+\",\" adds a colon"},
        {keys({"1", "2", "KP_Enter"}), at(2500), "keypad Enter goes to the ID"},
        {keys({"4", "shift+period", "2", "Return"}), at(7500), "Shift+\".\" adds a colon"},
        {keys({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Return"}), at(9000), "the digit keys"},
        {keys({"KP_1", "KP_2", "Return"}), at(2500), "the keypad's digits 1 and 2"},
        {keys({"3", "KP_Decimal", "5", "Return"}), at(5000), "the keypad's point adds a point"},
        {keys({"KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9", "KP_0", "Return"}), at(9000),
         "the keypad's digits"},
        // Position steps: a second, Ctrl a tenth, Shift a millisecond, both a minute.
        {keys({"1", "2", "Return"}), at(2500), "back to 12"},
        {keys({"Right"}), at(3500), "Right: a second on"},
        {keys({"ctrl+Right"}), at(3600), "Ctrl+Right: a tenth on"},
        {keys({"shift+Right"}), at(3601), "Shift+Right: a millisecond on"},
        {keys({"shift+ctrl+Right"}), at(63601), "Shift+Ctrl+Right: a minute on"},
        {keys({"Left"}), at(62601), "Left: a second back"},
        {keys({"ctrl+Left"}), at(62501), "Ctrl+Left: a tenth back"},
        {keys({"shift+Left"}), at(62500), "Shift+Left: a millisecond back"},
        {keys({"shift+ctrl+Left"}), at(2500), "Shift+Ctrl+Left: a minute back"},
        // Speed.
        {keys({"Up"}), rate(1.01), "Up: faster"},
        {keys({"ctrl+Up"}), rate(1.011), "Ctrl+Up: a little faster"},
        {keys({"Down"}), rate(1.0), "Down: slower (in hundredths)"},
        {keys({"ctrl+Down"}), rate(0.999), "Ctrl+Down: a little slower"},
        {keys({"Up", "shift+Up"}), rate(1.0), "Shift+Up: normal speed"},
        {keys({"Up", "shift+Down"}), rate(1.0), "Shift+Down: normal speed"},
        {keys({"ctrl+Tab"}), rate(-1.5), "Ctrl+Tab: the default backwards speed"},
        {keys({"ctrl+alt+Tab"}), rate(1.5), "Ctrl+Alt+Tab: the direction turns"},
        {keys({"shift+alt+Tab"}), rate(0.25), "Shift+Alt+Tab: the default slow motion"},
        {keys({"alt+Tab"}), rate(1.0), "Alt+Tab: the default forwards speed"},
        {keys({"alt+Up", "alt+Down", "Up"}), rate(1.01), "Alt+Up/Down are the loop players' and leave the transport"},
        {keys({"shift+Up"}), rate(1.0), "normal speed again"},
        // Continue, volumes.
        {keys({"BackSpace"}), is(continueFlag, QStringLiteral("True")), "Backspace: continue on"},
        {keys({"shift+BackSpace"}), is(continueFlag, QStringLiteral("False")), "Shift+Backspace: continue off"},
        {keys({"KP_Subtract"}), is(volume, QStringLiteral("99")), "keypad minus: playback volume down"},
        {keys({"KP_Add"}), is(volume, QStringLiteral("100")), "keypad plus: playback volume up"},
        {keys({"alt+KP_Add"}), noMixerLines(1), "Alt+keypad plus: the system volume (none here)"},
        {keys({"alt+KP_Subtract"}), noMixerLines(2), "Alt+keypad minus: the system volume (none here)"},
        {keys({"KP_Subtract"}), is(volume, QStringLiteral("99")), "the system volume keys left the playback volume"},
        {keys({"ctrl+KP_Subtract", "ctrl+KP_Subtract", "ctrl+KP_Subtract", "ctrl+KP_Subtract", "ctrl+KP_Subtract",
               "ctrl+Return", "ctrl+KP_Subtract", "ctrl+KP_Subtract", "ctrl+KP_Subtract", "ctrl+KP_Add", "KP_Add"}),
         is(volume, QStringLiteral("100")), "Ctrl with keypad minus, Enter, plus: the brightness (kept at the end)"},
        // Playback.
        {keys({"space"}), is(status, QStringLiteral("Playing")), "Space: start"},
        {keys({"shift+space"}), is(status, QStringLiteral("Paused")), "Shift+Space: pause"},
        {keys({"ctrl+space"}), is(status, QStringLiteral("Playing")), "Ctrl+Space: start"},
        {keys({"shift+ctrl+space"}), is(status, QStringLiteral("Stopped")), "Shift+Ctrl+Space: stop"},
        {keys({"space"}), is(status, QStringLiteral("Playing")), "Space: start"},
        {keys({"space"}), is(status, QStringLiteral("Paused")), "Space: pause"},
        {keys({"alt+BackSpace"}), at(0), "Alt+Backspace: position 0"},
    };
    for (const TStep& step : steps) {
        // The program takes a second step, or a second start/pause toggle,
        // only some time after the one before (50 and 100 ms).
        for (QDeadlineTimer gap(150); !gap.hasExpired();) {
            FProgram->waitForReadyRead(int(std::max<qint64>(gap.remainingTime(), 1)));
            ReadLog();
        }
        ASSERT_TRUE(send(step.Keys));
        EXPECT_TRUE(step.Done()) << step.What << ": " << step.Keys.join(QLatin1Char(' ')).toStdString() << " pos "
                                 << FValues.value(position).toStdString() << " speed "
                                 << FValues.value(speed).toStdString() << " status "
                                 << FValues.value(status).toStdString();
    }

    // Keys whose effect the main window shows: a part of the screen changes.
    QString toolsId;
    ASSERT_FALSE(WindowNamed(QStringLiteral("^mirevo standard"), &mainId).isEmpty());
    const QRect main = WindowNamed(QStringLiteral("^mirevo standard"));
    // The tracks right of their headers, from the view's time bar (which
    // shows the zoom) down past the second track row: the tool area above
    // them is a row higher or lower with the panels' layout, which moved a
    // narrower band off the track row onto the empty space below it.
    const QRect tracks(main.x() + 340, main.y() + 110, main.width() - 360, 120);
    const QRect modeText(main.x(), main.bottom() - 30, 160, 30);
    const auto changes = [&](const QStringList& K, const QRect& Area, const char* Name) {
        const QImage before = Screen().copy(Area);
        if (!send(K)) return false;
        // Changed, and then still for a moment: on a slow machine a repaint
        // of the view may come before the key's own effect has landed.
        QImage last;
        QElapsedTimer still;
        const bool changed = zeltest::WaitUntil([&] {
            ReadLog();
            const QImage now = Screen();
            if (now.isNull()) return false;
            const QImage area = now.copy(Area);
            if (area == before) return false;
            if (area != last) {
                last = area;
                still.start();
                return false;
            }
            return still.elapsed() >= zeltest::SlowWorkMs(700);
        });
        Shot(Name);
        if (!changed) {
            // Which window had the keys, as the window system saw it.
            QString focused, active;
            XDoTool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}, &focused);
            XDoTool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &active);
            ADD_FAILURE() << Name << ": nothing changed; focus on \"" << focused.trimmed().toStdString()
                          << "\", active \"" << active.trimmed().toStdString() << "\"";
        }
        return changed;
    };
    // The edit modes: the key left of "1" steps through the insert modes,
    // as Insert does; Shift with it goes back to the mode used last.
    const QImage editing = Screen().copy(modeText);
    EXPECT_TRUE(changes({QStringLiteral("grave")}, modeText, "insert_mode")) << "`: the next insert mode";
    EXPECT_TRUE(changes({QStringLiteral("shift+grave")}, modeText, "edit_mode")) << "Shift+`: the mode used last";
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Screen().copy(modeText) == editing; })) << "editing again";
    EXPECT_TRUE(changes({QStringLiteral("Insert")}, modeText, "insert_key")) << "Insert: the next insert mode";
    EXPECT_TRUE(changes({QStringLiteral("shift+grave")}, modeText, "edit_mode_again"));

    // Ctrl with the key left of "1": the standard window layout, the tools
    // window back in its place.
    QRect tools;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        tools = WindowNamed(QStringLiteral("^Tools$"), &toolsId);
        return !tools.isEmpty();
    }));
    ASSERT_TRUE(XDoTool({QStringLiteral("windowmove"), toolsId, QStringLiteral("20"), QStringLiteral("300")}));
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return WindowNamed(QStringLiteral("^Tools$")).topLeft() != tools.topLeft(); }));
    ASSERT_TRUE(send({QStringLiteral("ctrl+grave")}));
    QRect placed;
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        ReadLog();
        placed = WindowNamed(QStringLiteral("^Tools$"));
        return placed == tools;
    })) << "Ctrl+`: the tools window at "
        << placed.x() << "," << placed.y() << ", was at " << tools.x() << "," << tools.y();
    Shot("window_layout");

    // The zoom keys, on the layout whose "<" key they were made for.
    ASSERT_TRUE(zeltest::SpawnedProcess::execute(
                    QStringLiteral("setxkbmap"),
                    {QStringLiteral("-display"), FDisplay, QStringLiteral("de"), QStringLiteral("nodeadkeys")}) == 0);
    ASSERT_TRUE(send({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Return")}));
    ASSERT_TRUE(at(2500)());
    // The zoom keys are the main window's shortcuts: it is made the active
    // window, as a click on it would, after the layout raised the others.
    ASSERT_TRUE(XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId}));
    EXPECT_TRUE(changes({QStringLiteral("shift+alt+less")}, tracks, "zoom_10s")) << "Shift+Alt+<: 10 s";
    EXPECT_TRUE(changes({QStringLiteral("ctrl+alt+less")}, tracks, "zoom_all")) << "Ctrl+Alt+<: the whole project";
    const QImage all = Screen().copy(tracks);
    EXPECT_TRUE(changes({QStringLiteral("shift+alt+less")}, tracks, "zoom_10s")) << "Shift+Alt+<: 10 s";
    EXPECT_TRUE(changes({QStringLiteral("shift+ctrl+less")}, tracks, "zoom_1min")) << "Shift+Ctrl+<: 1 min";
    EXPECT_TRUE(changes({QStringLiteral("less")}, tracks, "zoom_in")) << "<: zoom in";
    EXPECT_TRUE(changes({QStringLiteral("greater")}, tracks, "zoom_out")) << "> (Shift+<): zoom out";
    EXPECT_TRUE(changes({QStringLiteral("ctrl+alt+less")}, tracks, "zoom_all_again"));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Screen().copy(tracks) == all; })) << "the whole project as before";
    // On this layout Shift+"," and Shift+"." type ";" and ":": both the colon of the ID.
    ASSERT_TRUE(
        send({QStringLiteral("4"), QStringLiteral("semicolon"), QStringLiteral("2"), QStringLiteral("Return")}));
    EXPECT_TRUE(at(7500)()) << "Shift+\",\": a colon";
    ASSERT_TRUE(send({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Return")}));
    ASSERT_TRUE(at(2500)());
    // The zoom keys are the main window's shortcuts: it is made the active
    // window, as a click on it would, after the layout raised the others.
    ASSERT_TRUE(XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId}));
    ASSERT_TRUE(send({QStringLiteral("4"), QStringLiteral("colon"), QStringLiteral("2"), QStringLiteral("Return")}));
    EXPECT_TRUE(at(7500)()) << "Shift+\".\": a colon";

    // Tab scrolls the view to the locator, which a minute on lies outside
    // the 10 s view (the view is not scrolled by the program here).
    ASSERT_TRUE(send({QStringLiteral("shift+alt+less"), QStringLiteral("shift+ctrl+Right")}));
    ASSERT_TRUE(at(67500)());
    EXPECT_TRUE(changes({QStringLiteral("Tab")}, tracks, "scroll_to_locator")) << "Tab: the view shows the locator";

    // Ctrl+A selects all commands, Delete deletes them.
    ASSERT_TRUE(FValues.value(commands).contains(QStringLiteral("cue 1")));
    ASSERT_TRUE(send({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(LogShows(QStringLiteral("selected commands...OK"))) << FLog.right(3000).toStdString();
    // Delete is offered once the window's next status pass saw the
    // selection; it asks first, and OK deletes.
    QString questionId;
    const QString question = QStringLiteral("^Are you sure\\?$");
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        if (!send({QStringLiteral("Delete")})) return false;
        for (QDeadlineTimer wait(300); !wait.hasExpired();) {
            ReadLog();
            if (!WindowNamed(question, &questionId).isEmpty()) return true;
        }
        return false;
    })) << "Delete asks whether the selected commands are to go";
    Shot("delete_question");
    ASSERT_TRUE(Keys(questionId, {QStringLiteral("Return")}));
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        ReadLog();
        return !FValues.value(commands).contains(QStringLiteral("cue 1"));
    })) << "Delete: the selected commands are gone";
    Shot("end");
    Terminate(*FProgram);
    // The full-screen brightness: five down, back to the default, three
    // down, one up.
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Mirevo_Manager/FullscreenBrightness")).toString(), QStringLiteral("253"));
}

TEST_F(ShortcutKeysProgram, TheTrayIconsMenuShowsHidesAndDrivesTheTransport) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox", "trayer"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(StartWindowManager());
    ASSERT_TRUE(StartTray());
    FPort = FreeLoopbackPort();
    ASSERT_NE(FPort, 0);
    ASSERT_TRUE(WriteSettings(FPort));
    const QString project = WriteProjectFile(QStringLiteral("tray"), 60);
    FProgram = Start({project});
    const auto stop = qScopeGuard([&] {
        if (FProgram->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*FProgram);
    });
    ASSERT_TRUE(WaitForLine(*FProgram, FLog, QStringLiteral("Opening project OK [") + project)) << FLog.toStdString();
    const QString status = QStringLiteral("PlaybackStatus");
    ASSERT_TRUE(Subscribe({status})) << FLog.right(3000).toStdString();
    ASSERT_FALSE(FLog.contains(QStringLiteral("No system tray on this desktop")));

    // The tray holds the program's icon once the program found it.
    QString trayId;
    QRect tray;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        ReadLog();
        QString ids;
        if (!XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                      QStringLiteral("trayer")},
                     &ids))
            return false;
        trayId = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        QString shell;
        if (trayId.isEmpty() ||
            !XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), trayId}, &shell))
            return false;
        const auto value = [&shell](const char* Key) {
            const auto match = QRegularExpression(QString::fromLatin1(Key) + QStringLiteral("=(\\d+)")).match(shell);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        tray = QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
        return tray.width() > 0;
    })) << "the tray host shows";
    // The program's windows inside the tray's bounds (its icon) or as high
    // as a menu, from the X server's window tree.
    // The program's unnamed windows shown now; with TopLevelOnly those the
    // window manager did not frame (a popup menu), not a window inside a
    // frame, the tray or another window.
    const auto programWindows = [&](bool TopLevelOnly) {
        zeltest::SpawnedProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tool.waitForFinished(apptest::kProgramTimeoutMs);
        // Only those mapped now: a hidden icon or menu keeps its window.
        QString shown;
        XDoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                 QStringLiteral("mirevo_zuzezuvo")},
                &shown);
        QSet<qulonglong> visible;
        for (const QString& id : shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) visible.insert(id.toULongLong());
        QList<QRect> windows;
        static const QRegularExpression line(
            QStringLiteral("(?m)^( +)(0x[0-9a-f]+) \"mirevo_zuzezuvo\": \\(\"mirevo_zuzezuvo\" "
                           "\"mirevo_zuzezuvo\"\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
        for (auto it = line.globalMatch(QString::fromLocal8Bit(tool.readAllStandardOutput())); it.hasNext();) {
            const auto m = it.next();
            // The root's own children stand five blanks in.
            if (!visible.contains(m.captured(2).toULongLong(nullptr, 16)) ||
                (TopLevelOnly && m.captured(1).size() != 5))
                continue;
            windows << QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(),
                             m.captured(4).toInt());
        }
        return windows;
    };
    QRect icon;
    const auto findIcon = [&] {
        return zeltest::WaitUntil([&] {
            ReadLog();
            icon = {};
            for (const QRect& w : programWindows(false))
                if (w.width() >= 8 && tray.contains(w)) icon = w;
            return !icon.isEmpty();
        });
    };
    ASSERT_TRUE(findIcon()) << "the program's icon in the tray";
    Shot("tray_icon");
    const auto mainShows = [&] { return !WindowNamed(QStringLiteral("^mirevo standard")).isEmpty(); };
    // Opens the icon's menu and picks its Index-th entry (from 1, separators
    // left out) with the keyboard.
    const auto menuOpen = [&](const QImage& Before) {
        QRect menu;
        for (const QRect& w : programWindows(true))
            if (w.height() > 150 && w.width() > 100 && w.width() < 600 &&
                std::abs(w.bottom() - icon.center().y()) < 300)
                menu = w;
        if (menu.isEmpty()) return false;
        const QImage now = Screen();
        QSet<QRgb> colours;
        for (int yy = menu.top() + 2; yy < menu.bottom() - 2; yy += 2)
            for (int xx = menu.left() + 2; xx < menu.right() - 2; xx += 2) colours.insert(now.pixel(xx, yy));
        return colours.size() > 4 && now != Before;
    };
    const auto pick = [&](int Index, const char* Name) {
        const QImage before = Screen();
        // The menu opens beside the icon and shows its entries. A click the
        // icon missed while the tray placed it anew (the program shows its
        // icon again after its first passes) is given again.
        if (!zeltest::WaitUntil([&] {
                if (!findIcon()) return false;
                const QString x = QString::number(icon.center().x()), y = QString::number(icon.center().y());
                if (!XDoTool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500"),
                              QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3")}))
                    return false;
                for (QDeadlineTimer wait(zeltest::SlowWorkMs(1500)); !wait.hasExpired();) {
                    ReadLog();
                    if (menuOpen(before)) return true;
                }
                return false;
            }))
            return false;
        Shot(Name);
        QStringList keys;
        for (int i = 0; i < Index; ++i) keys << QStringLiteral("key") << QStringLiteral("Down");
        keys << QStringLiteral("key") << QStringLiteral("Return");
        return XDoTool(keys);
    };
    // Start, Pause, Stop, Screen only, Show main window, Hide main window,
    // Restore / Activate, Minimize / Hide, Exit, Close this menu.
    ASSERT_TRUE(pick(1, "tray_menu"));
    EXPECT_TRUE(ChannelIs(status, QStringLiteral("Playing"))) << "Start";
    ASSERT_TRUE(pick(2, "tray_menu_pause"));
    EXPECT_TRUE(ChannelIs(status, QStringLiteral("Paused"))) << "Pause";
    ASSERT_TRUE(pick(3, "tray_menu_stop"));
    EXPECT_TRUE(ChannelIs(status, QStringLiteral("Stopped"))) << "Stop";
    ASSERT_TRUE(mainShows());
    ASSERT_TRUE(pick(6, "tray_menu_hide"));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !mainShows(); })) << "Hide main window";
    ASSERT_TRUE(pick(5, "tray_menu_show"));
    EXPECT_TRUE(zeltest::WaitUntil(mainShows)) << "Show main window";
    ASSERT_TRUE(pick(8, "tray_menu_minimize"));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !mainShows(); })) << "Minimize / Hide";
    // A click on the icon brings the program back.
    ASSERT_TRUE(findIcon());
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(icon.center().x()),
                         QString::number(icon.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(zeltest::WaitUntil(mainShows)) << "a click on the icon";
    Shot("tray_restored");
    ASSERT_TRUE(pick(8, "tray_menu_minimize_again"));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !mainShows(); })) << "Minimize / Hide";
    ASSERT_TRUE(pick(7, "tray_menu_restore"));
    EXPECT_TRUE(zeltest::WaitUntil(mainShows)) << "Restore / Activate";
    // Exit asks, as the program's own Exit does, whether to end; nobody
    // answering (the question's time runs out on Cancel) keeps the show
    // running.
    ASSERT_TRUE(pick(9, "tray_menu_exit"));
    QString questionId;
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        ReadLog();
        return !WindowNamed(QStringLiteral("^Confirm closing software$"), &questionId).isEmpty();
    })) << "Exit asks first";
    Shot("tray_exit_question");
    // The question gives up after its 10 s.
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] { return WindowNamed(QStringLiteral("^Confirm closing software$")).isEmpty() && mainShows(); },
        zeltest::SanitizerScaledMs(20000)));
    EXPECT_EQ(FProgram->state(), zeltest::SpawnedProcess::Running);
}

}  // namespace
