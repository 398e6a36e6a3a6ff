/*
 * Runs a firmware update of the LAN adapter as one blocking dialogue of request, answer and
 * timeout, started from the frame's menu item. The update object sends its lines through the
 * adapter, while the frame collects the answers; the waits poll the frame's flags and keep the
 * event loop turning so that those answers can arrive. The steps depend on each other: the bank is
 * requested, the size and image follow, and burning is asked for only after the write was
 * confirmed. A single global pointer admits one update at a time, and a scope guard undoes the
 * preparations however the run ends.
 */
#include "network/forms/QMX_LAN_Adapter_FirmwareUpdate.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "network/forms/QMX_LAN_Adapter_Device_Frame.h"
#include "services/WindowLayerServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

// Not owned. Set once a run has passed its checks and cleared when it ends, so it serves both as
// the lock against a second run and as the answer of Running().
TAdapterFirmwareUpdate* g_runningFirmwareUpdate = nullptr;

void firmwareUpdateLog(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-NET Adapter"));
}

void firmwareUpdateBox(const QString& Text, const QString& Caption) {
    CallIfSet(WindowLayerServices().MessageBox, Text, Caption, MB_OK, 0);
}

}  // namespace

TAdapterFirmwareUpdate::TAdapterFirmwareUpdate(TFrame_ZEL_LAN_Adapter_Device* Frame,
                                               const TAdapterFirmwareUpdateTimes& Times)
    : FFrame(Frame), FTimes(Times) {}

TAdapterFirmwareUpdate::~TAdapterFirmwareUpdate() {
    // An update that was refused because another one is running is destroyed too, and must not
    // clear the other one's entry.
    if (g_runningFirmwareUpdate == this) g_runningFirmwareUpdate = nullptr;
    delete FProgress.data();
}

TAdapterFirmwareUpdate* TAdapterFirmwareUpdate::Running() { return g_runningFirmwareUpdate; }

// The match is case sensitive: "x.ZEL_LAN_Adapter_Driver1" gives "1", while "x.bin" gives an empty
// string, which Run turns into an error before anything is sent.
QString TAdapterFirmwareUpdate::BankOfFileName(const QString& FileName) {
    if (FileName.contains(QStringLiteral("ZEL_LAN_Adapter_Driver0"))) return QStringLiteral("0");
    if (FileName.contains(QStringLiteral("ZEL_LAN_Adapter_Driver1"))) return QStringLiteral("1");
    return {};
}

// Done is tested before the clock, so a condition already met returns at once, even with MS = 0.
// An empty Done makes this a plain pause. FEscape is not cleared here: once set, every later wait
// returns immediately until the caller resets it.
void TAdapterFirmwareUpdate::WaitFor(int MS, const std::function<bool()>& Done) {
    QElapsedTimer Clock;
    Clock.start();
    while (!FEscape && !(Done && Done())) {
        const int64_t Left = MS - Clock.elapsed();
        if (Left <= 0) break;
        // Sleeps until the next event or 100 ms: the adapter's lines and the
        // image's bytes move meanwhile.
        QEventLoop Loop;
        // The loop handles events until this timer quits it, so a wait of 250 ms runs in slices of
        // about 100, 100 and 50 ms, and Done or Escape is noticed at the end of a slice. The timer
        // is bound to Loop and cannot fire into a destroyed one.
        QTimer::singleShot(int(std::min<int64_t>(Left, 100)), &Loop, &QEventLoop::quit);
        Loop.exec();
        GlobalRedrawWindowsIfDue();
    }
}

void TAdapterFirmwareUpdate::Step(const QString& Text) {
    if (FProgress) FProgress->setLabelText(Text);
}

// Shows the box first and returns the prefixed text, so a caller can report and leave in one
// statement. The two texts differ only where the box also gives the image size.
QString TAdapterFirmwareUpdate::Error(const QString& Text, const QString& BoxText) {
    firmwareUpdateBox(BoxText, QStringLiteral("Driver update error"));
    return QStringLiteral("Driver update error: ") + Text;
}

QString TAdapterFirmwareUpdate::Run(const QString& FileName) {
    TQMX_LAN_Adapter_Device* A = FFrame ? FFrame->Assigned_LAN_AdapterDevice() : nullptr;
    // These refusals return an empty text without a box or log entry. The last test matters
    // because the waits process events, through which a second start could come in while the first
    // is still on the stack.
    if (!A || !A->Active() || !A->Connected() || g_runningFirmwareUpdate) return {};
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) return {};
    g_runningFirmwareUpdate = this;

    // Preparation: the adapter's own idle work and the main pass's network
    // work pause; whatever follows, they resume and the adapter is expected
    // to answer its keep-alive within 5 s (it restarts after burning).
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ExclusiveCommandAccessCounter_Change(true);
    A->SetIdleActionAllowed(false);
    auto* Progress = new QProgressDialog(FFrame->window());
    Progress->setObjectName(QStringLiteral("ProgressDialog_Update_LAN_Adapter"));
    Progress->setWindowTitle(QStringLiteral("Update ZEL LAN-Adapter driver"));
    Progress->setCancelButtonText(QStringLiteral("Cancel (Esc)"));
    // An empty range shows a busy indicator, as no step reports its progress.
    Progress->setRange(0, 0);
    Progress->setMinimumDuration(0);
    Progress->setWindowModality(Qt::ApplicationModal);
    Progress->setAutoClose(false);
    Progress->setAutoReset(false);
    Progress->setMinimumWidth(420);
    // Escape ends the current wait; the dialog stays up for the next ones
    // (a cancelled progress dialog hides and ignores later presses).
    QObject::connect(Progress, &QProgressDialog::canceled, Progress, [this, Progress] {
        Escape();
        Progress->reset();
        Progress->show();
    });
    FProgress = Progress;
    Progress->show();
    // Runs on every return below. The adapter is fetched from the frame again, because the
    // assignment may have changed while events were processed, and the frame may have none by now.
    const auto End = qScopeGuard([&] {
        if (TQMX_LAN_Adapter_Device* D = FFrame->Assigned_LAN_AdapterDevice()) {
            D->SetConnectionCheckedTime(GlobalGetTickCount() + 5000);
            D->SetIdleActionAllowed(true);
        }
        ExclusiveCommandAccessCounter_Change(false);
        QGuiApplication::restoreOverrideCursor();
        delete FProgress.data();
        g_runningFirmwareUpdate = nullptr;
    });
    Step(QStringLiteral("Preparing ") + QFileInfo(FileName).fileName() + QStringLiteral("..."));
    WaitFor(FTimes.SettleMS, {});
    // Escape during the pause only shortens it; left set, it would also cut off the wait for the
    // adapter's first answer.
    FEscape = false;

    QString Result;
    const QString Bank = BankOfFileName(FileName);
    if (Bank.isEmpty())
        Result = Error(QStringLiteral("Wrong file extension"), QStringLiteral("Wrong file extension"));
    else
        Result = Transfer(FileName, Bank);
    if (!Result.isEmpty()) firmwareUpdateLog(Result);
    return Result;
}

QString TAdapterFirmwareUpdate::Transfer(const QString& FileName, const QString& Bank) {
    QFile File(FileName);
    // The size travels as an int32, so larger files are refused here, as are empty ones.
    if (!File.open(QIODevice::ReadOnly) || File.size() <= 0 || File.size() > INT32_MAX)
        return Error(QStringLiteral("Wrong filesize"), QStringLiteral("Wrong filesize"));
    const int32_t Size = int32_t(File.size());
    TQMX_LAN_Adapter_Device* A = FFrame->Assigned_LAN_AdapterDevice();
    // The pointer comparison comes first, so A is not touched when the frame has been given
    // another adapter or none.
    const auto Alive = [&] { return FFrame->Assigned_LAN_AdapterDevice() == A && A->Connected(); };

    // 1. Ask for the bank; the adapter asks for the stream.
    QElapsedTimer Start;
    // Started before the request, because the time limit for writing the bank also covers the
    // waits of step 1.
    Start.start();
    // Cleared before sending, so that an earlier line is not taken for the answer.
    FFrame->ResetReadedData();
    Step(QStringLiteral("Asking the adapter for bank ") + Bank + QStringLiteral("..."));
    A->SendStr(QStringLiteral("DataFlash:writebank=%1\n").arg(Bank).toLatin1());
    WaitFor(100, {});
    // Any line ends this wait, not just the expected one; the text itself is checked afterwards.
    WaitFor(FTimes.SendstreamMS, [&] { return FFrame->ReadedDataEvent(); });
    if (!FFrame->ReadedDataEvent() || !FFrame->LastReadedData().contains(QStringLiteral("DataFlash:sendstream\n"))) {
        const QString Got = FFrame->LastReadedData();
        return Error(QStringLiteral("DataFlash:sendstream expected (") + Got + QStringLiteral(")"),
                     QStringLiteral("DataFlash:sendstream expected (") + Got + QStringLiteral(")"));
    }

    // 2. The size (int32, LSB first) and the image, which leaves whole.
    FFrame->ResetReadedData();
    // Example: 70000 is 0x00011170 and goes out as 70 11 01 00.
    const char SizeBytes[4] = {char(Size & 0xFF), char((Size >> 8) & 0xFF), char((Size >> 16) & 0xFF),
                               char((Size >> 24) & 0xFF)};
    QByteArray Image(Size, '\0');
    const QByteArray Read = File.read(Size);
    std::copy(Read.begin(), Read.end(), Image.begin());
    // Set before the first byte leaves, so that a quick answer is not missed. The text stops short
    // of the verdict, so an answer other than OK can end the wait as well.
    FFrame->SetScanForReadedDataIn(QStringLiteral("DataFlash:writebank:"));
    Step(QStringLiteral("Sending %1 bytes to bank %2...").arg(Size).arg(Bank));
    const int SentSize = A->Send(SizeBytes, 4);
    // The image follows only a completely sent size, otherwise the adapter would read image bytes
    // as part of the length.
    const int Sent = SentSize == 4 ? A->Send(Image.constData(), Size) : 0;
    if (SentSize != 4 || Sent != Size) {
        const QString Text =
            QStringLiteral("Image not sent completely (%1 of %2 bytes)").arg(std::max(Sent, 0)).arg(Size);
        return Error(Text, Text);
    }

    // 3. Until the bank is written (60 s from the first line on); the image's
    // last bytes must have left before then.
    FEscape = false;
    // With the default 60000 ms and 1400 ms already used, 58600 ms remain. A lost or replaced
    // adapter ends the wait early.
    WaitFor(std::max<int64_t>(0, FTimes.WritebankMS - Start.elapsed()),
            [&] { return FFrame->ScanForReadedDataSuccess() || !Alive(); });
    // Bytes still queued explain a missing answer better than the text check below. With 20000 of
    // 70000 bytes pending, the message says 50000 of 70000; the minimum keeps that number from
    // going negative.
    if (Alive() && A->PendingSendBytes() > 0 && !FFrame->ScanForReadedDataSuccess()) {
        const QString Text = QStringLiteral("Image not sent completely (%1 of %2 bytes)")
                                 .arg(Size - std::min<qsizetype>(Size, A->PendingSendBytes()))
                                 .arg(Size);
        return Error(Text, Text);
    }
    if (!FFrame->ScanForReadedDataFound().contains(QStringLiteral("DataFlash:writebank:OK\n"))) {
        const QString Got = FFrame->LastReadedData();
        return Error(QStringLiteral("DataFlash:writebank:OK expected (") + Got + QStringLiteral(")"),
                     QStringLiteral("DataFlash:writebank:OK expected (") + Got + QStringLiteral(") ") +
                         QString::number(Size) + QStringLiteral("bytes"));
    }

    // 4. Burn the bank and wait as long as the log line says.
    FFrame->ResetReadedData();
    FFrame->SetScanForReadedDataIn(QStringLiteral("DataFlash:burnbank:"));
    A->SendStr(QStringLiteral("DataFlash:burnbank=%1\n").arg(Bank).toLatin1());
    firmwareUpdateLog(QStringLiteral("WAITING for 'DataFlash:burnbank:OK', this may take 2 minutes (ESC = break)..."));
    Step(QStringLiteral("WAITING for 'DataFlash:burnbank:OK', this may take 2 minutes (ESC = break)..."));
    // Escape here ends only this short wait, since the flag is cleared before the long one. If the
    // answer has already come, the long wait returns at once.
    WaitFor(FTimes.BurnSettleMS, [&] { return FFrame->ScanForReadedDataSuccess(); });
    FEscape = false;
    // Escape stops the waiting, not the burning: no line is sent to call it back. Unlike the wait
    // for writing, this one does not watch the connection.
    WaitFor(FTimes.BurnMS, [&] { return FFrame->ScanForReadedDataSuccess(); });
    const QString Got = FFrame->LastReadedData();
    if (FFrame->ScanForReadedDataFound().contains(QStringLiteral("DataFlash:burnbank:OK\n"))) {
        firmwareUpdateBox(Got, QStringLiteral("Driver update OK"));
        return QStringLiteral("Driver update OK (") + Got + QStringLiteral(")");
    }
    return Error(QStringLiteral("DataFlash:burnbank:OK expected (") + Got + QStringLiteral(")"),
                 QStringLiteral("DataFlash:burnbank:OK expected (") + Got + QStringLiteral(")"));
}

// ---------------------------------------------------------------------------
// The adapter frame's menu item

void TFrame_ZEL_LAN_Adapter_Device::MI_Update_LAN_AdapterClick() {
    // Checked before the file dialog opens; Run checks again, as the connection can change while
    // the dialog is up.
    TQMX_LAN_Adapter_Device* A = Assigned_LAN_AdapterDevice();
    if (!A || !A->Active() || !A->Connected()) return;
    // Created on first use, owned by the frame and kept for later updates.
    if (!OpenDialog_Update_LAN_Adapter) {
        OpenDialog_Update_LAN_Adapter = new QFileDialog(this);
        OpenDialog_Update_LAN_Adapter->setObjectName(QStringLiteral("OpenDialog_Update_LAN_Adapter"));
        OpenDialog_Update_LAN_Adapter->setWindowTitle(QStringLiteral("Update ZEL LAN-Adapter driver"));
        OpenDialog_Update_LAN_Adapter->setFileMode(QFileDialog::ExistingFile);
        OpenDialog_Update_LAN_Adapter->setNameFilters(
            {QStringLiteral("ZEL LAN Adapter - Driver for controller 0 (*.ZEL_LAN_Adapter_Driver0)"),
             QStringLiteral("ZEL LAN Adapter - Driver for controller 1 (*.ZEL_LAN_Adapter_Driver1)")});
        OpenDialog_Update_LAN_Adapter->setOption(QFileDialog::DontUseNativeDialog);
    }
    // The property marks that the start folder was set once, so later openings keep the folder the
    // user went to.
    if (OpenDialog_Update_LAN_Adapter->directory().path().isEmpty() ||
        OpenDialog_Update_LAN_Adapter->property("zelInitialFolderSet").isNull()) {
        OpenDialog_Update_LAN_Adapter->setDirectory(Path_Configuration);
        OpenDialog_Update_LAN_Adapter->setProperty("zelInitialFolderSet", true);
    }
    if (OpenDialog_Update_LAN_Adapter->exec() != QDialog::Accepted) return;
    const QStringList Files = OpenDialog_Update_LAN_Adapter->selectedFiles();
    if (Files.isEmpty() || !QFileInfo(Files.first()).isFile()) return;
    // The result can be dropped, since Run has logged it and a box has shown it.
    UpdateAdapterDriver(Files.first());
}

// Run returns only when the update is over, so a local object is enough. It holds its own copy of
// the times, and changing the frame's values during a run has no effect on it.
QString TFrame_ZEL_LAN_Adapter_Device::UpdateAdapterDriver(const QString& FileName) {
    TAdapterFirmwareUpdate Update(this, FirmwareUpdateTimes);
    return Update.Run(FileName);
}
