// A real browser against the running web server: headless Chromium loads
// the start page, follows the play position over the WebSocket and sends a
// command that the transport obeys.
#include "control/QMX_RemoteCommands_Manager.h"
#include "support/TestEvents.h"
#include "timeline/TransportTestDoubles.h"
#include "webserver/ZEL_HTTP_Server.h"

#include "support/SpawnedProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using transporttest::LogLines;
using transporttest::TransportFixture;

// The page a show's operator might write: it shows the play position and
// has a start button; here the script presses it once it is connected and
// reports what it showed as a notification.
const char* cPage = R"(<!DOCTYPE html>
<html><body>
<div>Position: <span id="pos">-</span></div>
<button id="start">Start</button>
<script>
const ws = new WebSocket("ws://" + location.host + "/");
const shown = [];
const rpc = (method, params, id) => ws.send(JSON.stringify(
  Object.assign({jsonrpc: "2.0", method: method, params: params}, id ? {id: id} : {})));
document.getElementById("start").onclick = () => rpc("sgc@message", {message: ".START"});
ws.onopen = () => rpc("sgc@authentication", {user: "web", password: location.hash.substring(1)}, 1);
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (m.result && m.result.authenticated) {
    rpc("sgc@subscribe", {channel: "Playposition"});
    document.getElementById("start").click();
  }
  if (m.params && m.params.channel === "Playposition") {
    document.getElementById("pos").textContent = m.params.message;
    shown.push(document.getElementById("pos").textContent);
    if (new Set(shown).size >= 3) rpc("shown", {positions: shown.join(" ")});
  }
};
</script>
</body></html>
)";

// Fixture that puts a real command interpreter and web server on top of the transport fixture. The
// unique_ptr members own both objects; the globals set in SetUp are plain pointers to them, so
// they are valid only between SetUp and TearDown.
class WebServerBrowser : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        GlobalFinishedInitialization.store(true);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
        Server = std::make_unique<TZEL_HTTP_Server>();
        FormZEL_HTTP_Server = Server.get();
    }
    // Undoes SetUp in reverse: the server goes first, while the interpreter still exists, and the
    // global interpreter pointer is cleared before its object is destroyed, so it never dangles.
    void TearDown() override {
        Server.reset();
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        GlobalFinishedInitialization.store(false);
        TransportFixture::TearDown();
    }
    // Substring search over the lines captured so far; the position of a match and its count do
    // not matter.
    static bool Logged(const QString& Part) {
        const QStringList lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& L) { return L.contains(Part); });
    }
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TZEL_HTTP_Server> Server;
};

TEST_F(WebServerBrowser, ChromiumFollowsThePositionAndStartsTheShow) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    // Both folders are declared before the browser process, so they are destroyed after it. The
    // separate profile keeps the run apart from the user's own browser data.
    QTemporaryDir site;
    QTemporaryDir profile;
    QFile page(site.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(cPage);
    // Closing flushes the buffered text to disk, so the server reads the whole page.
    page.close();
    Server->Page = page.fileName();
    // Port 0 lets the system pick a free port; the URL below takes the real one from ServerPort().
    Server->Port = QStringLiteral("0");
    Server->Interface = QStringLiteral("127.0.0.1");
    // The page's button sends .START, which is accepted only because it is offered here.
    Server->GlobalWebCommands = QStringLiteral("<Command>.START</Command>");
    Server->SetPassword(QStringLiteral("stage-pass"));
    ASSERT_TRUE(Server->SetEnabled(true));
    // The first pass creates the channels. Without it the page's subscription to Playposition
    // could come too early and be denied.
    Server->ChannelPass();

    zeltest::SpawnedProcess browser;
    browser.setProgram(chromium);
    // The password follows the # of the URL: a browser keeps that part out of the HTTP request,
    // and the script reads it from location.hash for its login.
    browser.setArguments({QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("http://127.0.0.1:%1/#stage-pass").arg(Server->ServerPort())});
    browser.start();
    ASSERT_TRUE(browser.waitForStarted());

    // The show runs while the browser watches: the clock advances and the
    // channel pass publishes every 50 ms.
    QDeadlineTimer deadline(60000);
    bool reported = false;
    // The assignment inside the condition keeps the result for the check at the end. The page
    // sends "shown" after three different positions, so "a a b" is not enough and "a a b c" is.
    while (!deadline.hasExpired() && !(reported = Logged(QStringLiteral("Notification: Method=shown")))) {
        zeltest::ProcessEventsAndWait();
        // The clock moves only once the browser's command has started playback. Run(50) then
        // advances the position by 500'000 units of 100 ns, which the pass below publishes.
        if (Manager->Status() == msPlaying) Run(50);
        Server->ChannelPass();
    }
    browser.kill();
    // Waits for the process to end before its profile folder is removed.
    browser.waitForFinished();
    EXPECT_TRUE(Logged(QStringLiteral("-> Serving [text/html]: ") + page.fileName()));
    EXPECT_TRUE(Logged(QStringLiteral("Command execution[.START (Handled=True)]")));
    EXPECT_EQ(Manager->Status(), msPlaying);
    // On failure the whole captured log is printed, as it shows how far the page got.
    EXPECT_TRUE(reported) << LogLines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
