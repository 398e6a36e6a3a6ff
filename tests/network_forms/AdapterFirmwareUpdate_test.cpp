// The adapter firmware update against an adapter simulator that speaks the
// DataFlash exchange on loopback: a generated image arrives byte for byte, a
// late burn confirmation within the logged time succeeds, each missing
// confirmation gives its error text, and the menu item reaches the update.
// A screenshot of the progress dialog with pixel checks.
#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "network/forms/Form_QMX_LAN_Adapter.h"
#include "network/forms/QMX_LAN_Adapter_Device_Frame.h"
#include "network/forms/QMX_LAN_Adapter_FirmwareUpdate.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The adapter's side: greets, answers "DataFlash:writebank=" with
// "DataFlash:sendstream", takes the size and the image, confirms the bank
// and, after BurnDelayMS, the burn. Each answer can be left out.
class TDataFlashSimulator {
public:
    TDataFlashSimulator() {
        // Port 0 lets the system choose a free port, which Port() then reports to the fixture.
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                // Holds the latest connection; SetUp waits for it to become non-null before a test
                // goes on.
                Client = s;
                s->write(AdapterGreeting);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { OnRead(s); });
            }
        });
    }
    quint16 Port() const { return Server.serverPort(); }

    QTcpServer Server;
    QTcpSocket* Client = nullptr;
    QStringList Lines;
    QByteArray Image;
    // -1 means that no size has been read. OnRead also uses this value to decide whether incoming
    // bytes belong to an image.
    int32_t Announced = -1;
    bool AnswerSendstream = true;
    QByteArray WritebankAnswer = "DataFlash:writebank:OK\n";
    QByteArray BurnAnswer = "DataFlash:burnbank:OK\n";
    int BurnDelayMS = 0;

private:
    // Works as a small state machine over Pending, because TCP may split or join what the other
    // side wrote. The loop goes on until the bytes at hand cannot complete the next unit: image
    // data first, then a four-byte size, then a text line.
    void OnRead(QTcpSocket* s) {
        Pending += s->readAll();
        for (;;) {
            // Tested before the line search, since image bytes may contain a line feed and must
            // not be read as commands. The branch stays active until Image has reached Announced.
            if (Announced >= 0 && Image.size() < Announced) {
                const qsizetype take = std::min<qsizetype>(Announced - Image.size(), Pending.size());
                Image += Pending.left(take);
                Pending.remove(0, take);
                if (Image.size() < Announced) return;
                // Sent once per image: with the last byte in, Image.size() equals Announced and
                // the branch above is not entered again. The loop then continues, as a command may
                // already follow in Pending.
                if (!WritebankAnswer.isEmpty()) s->write(WritebankAnswer);
                continue;
            }
            if (ExpectSize) {
                if (Pending.size() < 4) return;
                const auto* b = reinterpret_cast<const unsigned char*>(Pending.constData());
                // Lowest byte first: E8 03 00 00 gives 232 + 3 * 256 = 1000. The top byte is made
                // unsigned before the shift, so a value of 128 or more does not overflow a signed
                // int.
                Announced = int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
                Pending.remove(0, 4);
                ExpectSize = false;
                continue;
            }
            // An incomplete line stays in Pending until a later readyRead brings its line feed.
            const qsizetype lf = Pending.indexOf('\n');
            if (lf < 0) return;
            const QString line = QString::fromLatin1(Pending.left(lf));
            Pending.remove(0, lf + 1);
            Lines << line;
            if (line.startsWith(QStringLiteral("DataFlash:writebank=")) && AnswerSendstream) {
                s->write("DataFlash:sendstream\n");
                // Set only when the request was answered; otherwise the simulator stays in line
                // mode and takes no size.
                ExpectSize = true;
            } else if (line.startsWith(QStringLiteral("DataFlash:burnbank=")) && !BurnAnswer.isEmpty()) {
                // The answer is copied when the timer starts, so changing BurnAnswer later does
                // not affect a pending reply. With the socket as context object, the reply is
                // dropped if the socket is destroyed first.
                QTimer::singleShot(BurnDelayMS, s, [s, answer = BurnAnswer] { s->write(answer); });
            }
        }
    }
    QByteArray Pending;
    bool ExpectSize = false;
};

class AdapterFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        // Created once and not freed in TearDown, so later tests in the same process reuse it.
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        PreviousFolder = Path_Presets_LANAdapter;
        Path_Presets_LANAdapter = Folder.path() + QLatin1Char('/');
        // Written before the manager is constructed; the tests work with adapter 0 and its frame.
        GlobalIni_WriteInteger(QStringLiteral("ZEL_LAN_Adapter_Settings"), QStringLiteral("AdapterCount"), 1);
        TWindowLayerServices windows;
        windows.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            // Keeps each message as "Caption | Text" and answers OK at once, so no box waits for a
            // user and a test can compare the exact wording.
            Boxes << Caption + QStringLiteral(" | ") + Text;
            return int(mrOk);
        };
        SetWindowLayerServices(windows);
        Manager = std::make_unique<TQMX_LAN_Adapter_Manager>();
        ZEL_LAN_Adapter_Manager = Manager.get();
        Window = std::make_unique<TFormZEL_LAN_Adapter_Manager>();
        Window->IdleAction(nullptr, 1000);
        Frame = Window->Frame(0);
        TQMX_LAN_Adapter_Device* a = Manager->Adapter(0);
        a->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
        a->SetAdapterPort(QString::number(Sim.Port()));
        // Activated after address and port are set, so that the connection goes to the simulator.
        a->SetActive(true);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Sim.Client && a->Connected(); }));
        // Shortens the pauses between steps. The waits for confirmations keep their defaults
        // unless a test changes them.
        Frame->FirmwareUpdateTimes.SettleMS = 50;
        Frame->FirmwareUpdateTimes.BurnSettleMS = 50;
    }
    void TearDown() override {
        // Order matters: the window is told that the adapters are going and is destroyed while the
        // manager still exists. The global pointer is cleared before the manager it points to is
        // freed.
        if (Window) Window->AdaptersFreed();
        Window.reset();
        ZEL_LAN_Adapter_Manager = nullptr;
        Manager.reset();
        SetWindowLayerServices({});
        Path_Presets_LANAdapter = PreviousFolder;
        GlobalFinishedInitialization.store(false);
    }
    // Writes a file into the temporary preset folder and returns its path. The file is closed, and
    // so flushed, when f leaves scope, before the update opens it. The digit ending the extension
    // selects the bank: Driver1 leads to "writebank=1", Driver0 to "writebank=0".
    QString ImageFile(const QString& Name, const QByteArray& Bytes) {
        const QString path = Folder.filePath(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return path;
    }

    QTemporaryDir Folder;
    QString PreviousFolder;
    QStringList Boxes;
    // Declared before Manager and Window, so it is destroyed after them and the adapter's peer
    // outlives the connection.
    TDataFlashSimulator Sim;
    std::unique_ptr<TQMX_LAN_Adapter_Manager> Manager;
    std::unique_ptr<TFormZEL_LAN_Adapter_Manager> Window;
    TFrame_ZEL_LAN_Adapter_Device* Frame = nullptr;
};

TEST_F(AdapterFirmware, AnImageOfAbout100KBArrivesWholeAndALateBurnWithinTheLoggedTimeSucceeds) {
    // 102437 bytes: the extra 37 keep the size from being a multiple of 1024, so a short last
    // block is covered too.
    QByteArray image(100 * 1024 + 37, '\0');
    // i * 131 alone would repeat every 256 bytes. The i / 251 term shifts the pattern (byte 0 is
    // 0, byte 256 is 1), so a lost, doubled or swapped block makes the comparison fail.
    for (int i = 0; i < image.size(); ++i) image[i] = char((i * 131 + i / 251) & 0xFF);
    const QString file = ImageFile(QStringLiteral("stage.ZEL_LAN_Adapter_Driver1"), image);
    // Later than the 10 s the first design waited, well within the 2 minutes
    // the log line names.
    Sim.BurnDelayMS = 10500;
    bool pausedDuringUpdate = false;
    QImage shot;
    QTimer probe;
    probe.setInterval(200);
    // UpdateAdapterDriver returns only when the update has ended, so the state in between can be
    // seen only from a timer that fires while it waits.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        TAdapterFirmwareUpdate* u = TAdapterFirmwareUpdate::Running();
        // Waits until the burn command has reached the simulator, which puts the picture inside
        // the 10.5 s burn delay. A filled shot stops further captures.
        if (!u || !u->ProgressDialog() || !shot.isNull() || !Sim.Lines.contains(QStringLiteral("DataFlash:burnbank=1")))
            return;
        // The adapter's idle action must be held back during the update; after the return it has
        // to be allowed again.
        pausedDuringUpdate = !Manager->Adapter(0)->IdleActionAllowed();
        shot = u->ProgressDialog()->grab().toImage();
    });
    probe.start();
    const QString result = Frame->UpdateAdapterDriver(file);
    probe.stop();

    // The answer is quoted raw, including its line feed.
    EXPECT_EQ(result, QStringLiteral("Driver update OK (DataFlash:burnbank:OK\n)"));
    EXPECT_EQ(Sim.Lines.value(0), QStringLiteral("DataFlash:writebank=1"));
    EXPECT_EQ(Sim.Announced, image.size());
    EXPECT_TRUE(Sim.Image == image) << "image differs";
    EXPECT_TRUE(Sim.Lines.contains(QStringLiteral("DataFlash:burnbank=1")));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Driver update OK | DataFlash:burnbank:OK\n")});
    EXPECT_TRUE(pausedDuringUpdate);
    EXPECT_TRUE(Manager->Adapter(0)->IdleActionAllowed());
    EXPECT_EQ(TAdapterFirmwareUpdate::Running(), nullptr);

    // The progress dialog as the user saw it while the adapter burned.
    ASSERT_FALSE(shot.isNull());
    shot.save(zeltest::screenshotPath(QStringLiteral("AdapterFirmwareUpdate_Progress")));
    // The corner pixel serves as background colour. Sampling every third pixel in both directions
    // is enough to tell a drawn dialog from a blank one.
    const QRgb corner = shot.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) differing += shot.pixel(x, y) != corner ? 1 : 0;
    EXPECT_GT(differing, 50);  // the label text and the button are drawn
}

TEST_F(AdapterFirmware, EachMissingConfirmationAndABadFileGivesItsError) {
    // Short limits keep the cases with a missing answer quick, as those run until the wait
    // expires.
    Frame->FirmwareUpdateTimes.SendstreamMS = 300;
    Frame->FirmwareUpdateTimes.WritebankMS = 3000;
    Frame->FirmwareUpdateTimes.BurnMS = 300;
    const QByteArray kilo(1000, 'z');
    const QString bank0 = ImageFile(QStringLiteral("a.ZEL_LAN_Adapter_Driver0"), kilo);

    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        QString File;
        QString Result;
        QString Box;
    };
    // The cases depend on their order: what Arrange changes in the simulator stays changed, so a
    // later case first restores the answer that an earlier one removed. The files are all written
    // while this list is built, before the first case runs.
    const std::vector<TCase> cases = {
        {"wrong name", [] {}, ImageFile(QStringLiteral("a.bin"), kilo),
         QStringLiteral("Driver update error: Wrong file extension"),
         QStringLiteral("Driver update error | Wrong file extension")},
        {"empty file", [] {}, ImageFile(QStringLiteral("e.ZEL_LAN_Adapter_Driver1"), {}),
         QStringLiteral("Driver update error: Wrong filesize"), QStringLiteral("Driver update error | Wrong filesize")},
        {"no sendstream", [this] { Sim.AnswerSendstream = false; }, bank0,
         QStringLiteral("Driver update error: DataFlash:sendstream expected ()"),
         QStringLiteral("Driver update error | DataFlash:sendstream expected ()")},
        {"bank not written",
         [this] {
             // Undoes the previous case, so that the exchange gets as far as the bank
             // confirmation.
             Sim.AnswerSendstream = true;
             Sim.WritebankAnswer = "DataFlash:writebank:ERROR\n";
         },
         bank0, QStringLiteral("Driver update error: DataFlash:writebank:OK expected (DataFlash:writebank:ERROR\n)"),
         QStringLiteral(
             "Driver update error | DataFlash:writebank:OK expected (DataFlash:writebank:ERROR\n) 1000bytes")},
        {"no burn",
         [this] {
             // The bank is confirmed again, which leaves the burn answer as the one missing.
             Sim.WritebankAnswer = "DataFlash:writebank:OK\n";
             Sim.BurnAnswer.clear();
         },
         bank0, QStringLiteral("Driver update error: DataFlash:burnbank:OK expected ()"),
         QStringLiteral("Driver update error | DataFlash:burnbank:OK expected ()")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        Boxes.clear();
        Sim.Lines.clear();
        Sim.Image.clear();
        // Must be reset along with Image. With 1000 still announced and an empty Image, the next
        // "DataFlash:writebank=" line would be swallowed as image data.
        Sim.Announced = -1;
        EXPECT_EQ(Frame->UpdateAdapterDriver(c.File), c.Result);
        EXPECT_EQ(Boxes, QStringList{c.Box});
    }
    // The size went as E8 03 00 00 ahead of the 1000 bytes of bank 0.
    EXPECT_EQ(Sim.Announced, 1000);
    // Each pass clears the records, so these checks describe the last case, where the whole image
    // arrived and only the burn answer was missing.
    EXPECT_EQ(Sim.Image, kilo);
    EXPECT_EQ(Sim.Lines,
              (QStringList{QStringLiteral("DataFlash:writebank=0"), QStringLiteral("DataFlash:burnbank=0")}));
}

TEST_F(AdapterFirmware, EscapeInTheProgressDialogEndsTheBurnWait) {
    // Without a burn answer, Escape is what can end the wait early.
    Sim.BurnAnswer.clear();
    const QString file = ImageFile(QStringLiteral("x.ZEL_LAN_Adapter_Driver1"), QByteArray(300, 'x'));
    QTimer escape;
    escape.setInterval(100);
    QObject::connect(&escape, &QTimer::timeout, [&] {
        TAdapterFirmwareUpdate* u = TAdapterFirmwareUpdate::Running();
        // Until the burn command has arrived, Escape would hit an earlier step; the timer
        // therefore tries again every 100 ms.
        if (!u || !u->ProgressDialog() || !Sim.Lines.contains(QStringLiteral("DataFlash:burnbank=1"))) return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Delivered straight to the dialog, so the test does not depend on which window has the
        // keyboard focus.
        QCoreApplication::sendEvent(u->ProgressDialog(), &press);
    });
    escape.start();
    QElapsedTimer took;
    took.start();
    // Cancelling gives the same text as an expired wait, so the elapsed time below is what tells
    // the two apart.
    EXPECT_EQ(Frame->UpdateAdapterDriver(file),
              QStringLiteral("Driver update error: DataFlash:burnbank:OK expected ()"));
    EXPECT_LT(took.elapsed(), 20000);  // the wait allows 2 minutes
    EXPECT_TRUE(Manager->Adapter(0)->IdleActionAllowed());
}

TEST_F(AdapterFirmware, TheAddressPanelsMenuItemAsksForTheFileAndRunsTheUpdate) {
    Frame->FirmwareUpdateTimes.SendstreamMS = 300;
    const QString file = ImageFile(QStringLiteral("m.ZEL_LAN_Adapter_Driver0"), QByteArray(64, 'm'));
    Frame->EnsureControls();  // the menu is on the page's controls
    ASSERT_TRUE(Frame->Panel_Address->actions().contains(Frame->MI_Update_LAN_Adapter));
    EXPECT_EQ(Frame->MI_Update_LAN_Adapter->text(), QStringLiteral("Update ZEL LAN-Adapter driver..."));
    // Queued before the menu item is triggered, because trigger() returns only after the file
    // dialog and the update are done. The lambda runs in the event loop in between and waits until
    // the dialog is visible.
    QTimer::singleShot(0, [&] {
        zeltest::WaitUntil(
            [&] { return Frame->OpenDialog_Update_LAN_Adapter && Frame->OpenDialog_Update_LAN_Adapter->isVisible(); });
        QFileDialog* d = Frame->OpenDialog_Update_LAN_Adapter;
        d->selectFile(file);
        // Called by name through the meta-object, since accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(d, "accept");
    });
    Frame->MI_Update_LAN_Adapter->trigger();
    // Bank 0 follows from the Driver0 extension of the selected file, which shows that the
    // dialog's choice reached the update.
    EXPECT_TRUE(Sim.Lines.contains(QStringLiteral("DataFlash:writebank=0")));
    EXPECT_EQ(Sim.Image, QByteArray(64, 'm'));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Driver update OK | DataFlash:burnbank:OK\n")});
}

}  // namespace
