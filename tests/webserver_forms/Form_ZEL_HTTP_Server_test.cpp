// The web server window: settings shown and applied, the port check, the
// password, the lists and the caption.
#include "webserver/forms/Form_ZEL_HTTP_Server.h"
#include "foundation/Global_IniFile.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "webserver/ZEL_HTTP_Server.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace {

TEST(FormZEL_HTTP_Server, ShowsAndAppliesTheSettings) {
    GlobalIni_WriteString(QStringLiteral("HTTP Server"), QStringLiteral("GlobalWebCommands"), QStringLiteral("one"));
    GlobalIni_WriteInteger(QStringLiteral("HTTP Server"), QStringLiteral("GlobalWebCommands_Lines"), 2);
    GlobalIni_WriteString(QStringLiteral("HTTP Server"), QStringLiteral("GlobalWebCommands_Line2"),
                          QStringLiteral("<Command>.START</Command>"));
    GlobalIni_WriteString(QStringLiteral("HTTP Server"), QStringLiteral("AllowedOrigins"),
                          QStringLiteral("stage.example"));
    TZEL_HTTP_Server server;
    TFormZEL_HTTP_Server form(&server);
    form.resize(640, 480);
    server.IdleAction(nullptr, 1);
    form.IdleAction(nullptr, 1);
    EXPECT_EQ(form.Edit_Port->text(), QStringLiteral("80"));
    EXPECT_EQ(form.Memo_GlobalWebCommands->toPlainText(), QStringLiteral("one\n<Command>.START</Command>"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ZEL-Web Server"));
    // The allowed origins are shown and edited with the other settings.
    EXPECT_EQ(form.Edit_AllowedOrigins->text(), QStringLiteral("stage.example"));
    form.Edit_AllowedOrigins->clear();
    QTest::keyClicks(form.Edit_AllowedOrigins, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server.AllowedOrigins, QStringLiteral("127.0.0.1"));

    // A port text that is no number is refused with a message, not applied.
    form.Edit_Port->setText(QStringLiteral("eighty"));
    form.ApplyPort();
    EXPECT_TRUE(form.Label_Status->text().contains(QStringLiteral("is no port number")));
    EXPECT_EQ(form.Edit_Port->text(), QStringLiteral("80"));
    form.Edit_Port->setText(QStringLiteral("0"));
    form.ApplyPort();
    EXPECT_EQ(server.Port, QStringLiteral("80"));

    // The password is kept as a hash only.
    form.Edit_Password->setText(QStringLiteral("stage-pass"));
    form.ApplyPassword();
    EXPECT_TRUE(form.Edit_Password->text().isEmpty());
    EXPECT_TRUE(VerifyPassword(server.PasswordHash, QStringLiteral("stage-pass")));

    // Running: the caption counts the clients, the lists show them.
    server.Port = QStringLiteral("0");
    server.Interface = QStringLiteral("127.0.0.1");
    form.CheckBox_Enabled->setChecked(true);
    ASSERT_TRUE(server.SetEnabled(true));
    server.ChannelPass();
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.ServerPort())));
    zeltest::WaitUntil([&] { return server.ConnectionCount() > 0; }, 3000);
    form.IdleAction(nullptr, 2);
    EXPECT_TRUE(form.CheckBox_Active->isChecked());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ZEL-Web Server (ON 1)"));
    EXPECT_EQ(form.ListBox_ClientList->count(), 1);
    EXPECT_EQ(form.ListBox_Channels->count(), 18);
    EXPECT_EQ(form.ListBox_Channels->item(0)->text(), QStringLiteral("ControlCommandsList [0]"));

    form.show();
    QCoreApplication::processEvents();
    const QImage shot = form.grab().toImage();
    shot.save(zeltest::screenshotPath(QStringLiteral("Form_ZEL_HTTP_Server")));
    // Controls are drawn: the window is not one flat colour.
    const QRgb first = shot.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < shot.height() && !varied; y += 7)
        for (int x = 0; x < shot.width() && !varied; x += 7) varied = shot.pixel(x, y) != first;
    EXPECT_TRUE(varied);
    client.close();
    server.SetEnabled(false);
}

TEST(FormZEL_HTTP_Server, LogViewShowsTheNewestLinesEvery250ms) {
    TZEL_HTTP_Server server;
    FormZEL_HTTP_Server = &server;
    server.Logging = true;
    TFormZEL_HTTP_Server form(&server);
    form.resize(640, 480);
    form.show();
    server.IdleAction(nullptr, 1000);
    form.IdleAction(nullptr, 1000);
    server.TakeLogLines();
    const auto lines = [&] { return form.scMemo_Log->toPlainText().split(QLatin1Char('\n')); };
    const auto log = [](int From, int To) {
        for (int i = From; i < To; ++i) TZEL_HTTP_Server::WebServerLog(QStringLiteral("line %1").arg(i));
    };

    log(0, 60);
    form.IdleAction(nullptr, 1250);  // not yet 250 ms
    EXPECT_TRUE(form.scMemo_Log->toPlainText().isEmpty());
    form.IdleAction(nullptr, 1251);
    ASSERT_EQ(lines().size(), 60);
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral(": line 59")));

    log(60, 120);
    form.IdleAction(nullptr, 1501);
    EXPECT_EQ(lines().size(), 60);
    form.IdleAction(nullptr, 1502);
    ASSERT_EQ(lines().size(), TFormZEL_HTTP_Server::cLogViewLines);
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral(": line 20")));
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral(": line 119")));
    QCoreApplication::processEvents();
    const QScrollBar* bar = form.scMemo_Log->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    FormZEL_HTTP_Server = nullptr;
}

}  // namespace
