// The running program on a virtual X server with a window manager: the
// control-track commander's "Print..." opens the print dialog, and its Print
// button writes the list into a PDF file (the machine has no printer). The
// screens go to screenshots/commander_print_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

// Runs a window manager beside the virtual screen, and finds and operates windows from outside the
// program, by their titles, with xdotool and xwininfo.
class CommanderPrintProgram : public apptest::VirtualScreenTest {
protected:
    void TearDown() override {
        // The manager is a client of the X server, so it is ended before the base class tears the
        // screen down. It is asked to end first and killed only when the time runs out.
        if (FManager.state() != QProcess::NotRunning) {
            FManager.terminate();
            if (!FManager.waitForFinished(kProgramTimeoutMs)) FManager.kill();
        }
        apptest::VirtualScreenTest::TearDown();
    }
    bool StartScreenAndManager() {
        if (!StartScreen()) return false;
        // The manager takes the environment as it is here; the HOME set further down does not
        // reach it.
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
        // The search prints one id per line and the first match counts. With no output, value(0)
        // gives an empty string instead of failing.
        const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        if (id.isEmpty()) return {};
        QProcess info;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this, xwininfo would ask the display the test itself was started on, where the
        // id means nothing.
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (!info.waitForFinished(kProgramTimeoutMs) || info.exitCode() != 0) return {};
        const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
        // Reads the number behind "Key:", so "Width: 640" gives 640. A missing key gives -1, and a
        // width of -1 makes the rectangle empty, which callers take as "no such window".
        const auto value = [&text](const char* Key) {
            const auto match = QRegularExpression(QString::fromLatin1(Key) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        // Written only on success: after a failed search the caller's id keeps its old value.
        if (Id) *Id = id;
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    }
    // Moves and clicks in one xdotool call; --sync holds the click back until the pointer has
    // arrived. Button 1 is the left one, 3 the right one.
    bool Click(const QPoint& At, int Button = 1) const {
        return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(At.x()),
                        QString::number(At.y()), QStringLiteral("click"), QString::number(Button)});
    }
    void Shot(const char* Name) const {
        const QImage screen = Screen();
        if (!screen.isNull())
            screen.save(zeltest::screenshotPath(QStringLiteral("commander_print_") + QString::fromLatin1(Name)));
    }
    // The PDF files below the home folder.
    QStringList PdfFiles() const {
        // Searched anew on each call, so a polling caller sees a file as soon as it appears.
        QStringList files;
        for (QDirIterator it(FHome.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    }

    QProcess FManager;
};

TEST_F(CommanderPrintProgram, PrintWritesTheListIntoAPdfFile) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreenAndManager()) << "the X server or the window manager did not start";
    // CommandCount must match the [Command_n] sections. The two comments lie apart and within the
    // project's length: the first runs from 20000000 to 30000000, the second from 50000000 to
    // 60000000, of 100000000.
    const QString project = WriteProjectLines(
        QStringLiteral("commander_print"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("Length=100000000"), QStringLiteral("TrackCount=1"),
         QStringLiteral("[TrackInfos_0]"), QStringLiteral("Type=TControlSpurControl"), QStringLiteral("Address=0"),
         QStringLiteral("[Project_Globals]"), QStringLiteral("CommandCount=2"), QStringLiteral("[Command_0]"),
         QStringLiteral("Type=9"), QStringLiteral("CommandGUID=1"), QStringLiteral("Address=0"),
         QStringLiteral("ChannelNr=0"), QStringLiteral("StartTime=20000000"), QStringLiteral("Duration=10000000"),
         QStringLiteral("ID=1"), QStringLiteral("Comment=Curtain up"), QStringLiteral("[Command_1]"),
         QStringLiteral("Type=9"), QStringLiteral("CommandGUID=2"), QStringLiteral("Address=0"),
         QStringLiteral("ChannelNr=0"), QStringLiteral("StartTime=50000000"), QStringLiteral("Duration=10000000"),
         QStringLiteral("ID=2"), QStringLiteral("Comment=Interval")});
    auto program = Start({project});
    QString log;
    // The windows are looked for only after the project is reported open, so the list already
    // belongs to it.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();

    // The commander is a page of the tools window: its tab comes first.
    QRect tools;
    // The assignment inside the condition keeps the rectangle of the successful poll for the
    // clicks below. The name is a regular expression, anchored so that a longer title containing
    // "Tools" does not match.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !(tools = WindowNamed(QStringLiteral("^Tools$"))).isEmpty(); },
                                   zeltest::SlowWorkMs(20000)));
    ASSERT_TRUE(Click(tools.topLeft() + QPoint(60, 12)));
    // Its list's menu, from its lowest part: "Print..." is the second item
    // from the end.
    const QPoint inList(tools.center().x(), tools.bottom() - 40);
    QString dialogId;
    // Opening the menu is repeated until the dialog shows, since a click or key may come before
    // the program is ready for it.
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            // Checked first in each round: a dialog that came up after the previous round's two
            // seconds must not get another click and more keys.
            if (!WindowNamed(QStringLiteral("^Print comment-list$"), &dialogId).isEmpty()) return true;
            Click(inList, 3);
            // Gives the menu time to open; keys sent earlier would go elsewhere.
            zeltest::RunEventsFor(300);
            // The first Up selects the last item, the second the one before it, and Return chooses
            // that.
            XDoTool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
            return zeltest::WaitUntil(
                [&] { return !WindowNamed(QStringLiteral("^Print comment-list$"), &dialogId).isEmpty(); }, 2000);
        },
        zeltest::SlowWorkMs(30000)))
        << "no print dialog";
    Shot("dialog");
    // The dialog's Print button (its default) prints into the proposed file.
    ASSERT_TRUE(XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialogId, QStringLiteral("key"),
                         QStringLiteral("Return")}));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !PdfFiles().isEmpty(); }, zeltest::SlowWorkMs(20000)))
        << log.right(3000).toStdString();
    // The file can exist before its content is complete, so its header is read only after the
    // program has logged the end of printing.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Printing the comment-list OK (")));
    Shot("printed");
    // The wait for a PDF file above has passed, so the list has a first entry.
    QFile pdf(PdfFiles().first());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with this marker; the check shows that a PDF was written, not what is on
    // its pages.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    Terminate(*program);
}

}  // namespace
