#pragma once
// Loads a new firmware ("driver") image into one of the two controllers of a
// network I/O adapter over its normal connection:
//   "DataFlash:writebank=<bank>"  -> "DataFlash:sendstream"
//   image size (int32, LSB first) and the image bytes -> "DataFlash:writebank:OK"
//   "DataFlash:burnbank=<bank>"   -> "DataFlash:burnbank:OK"
// The bank comes from the file name the user chose ("...Driver0" or
// "...Driver1"); nothing received from the adapter names a file.
//
// The update is modal: a progress dialog (Escape or Cancel ends the current
// wait) is shown while a local event loop keeps the adapter's lines arriving
// at the frame. The adapter's own idle work and the main pass's network work
// pause meanwhile.

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <cstdint>
#include <functional>

class TFrame_ZEL_LAN_Adapter_Device;

// Waits of one update, in ms.
struct TAdapterFirmwareUpdateTimes {
    int SettleMS = 1000;      // before the first line (the adapter's idle work ends)
    int SendstreamMS = 1000;  // for the answer to "DataFlash:writebank="
    int WritebankMS = 60000;  // from the first line until the bank is written
    int BurnSettleMS = 1000;  // after "DataFlash:burnbank="
    int BurnMS = 120000;      // for the burn confirmation (the log line says 2 minutes)
};

class TAdapterFirmwareUpdate {
public:
    TAdapterFirmwareUpdate(TFrame_ZEL_LAN_Adapter_Device* Frame, const TAdapterFirmwareUpdateTimes& Times);
    ~TAdapterFirmwareUpdate();
    TAdapterFirmwareUpdate(const TAdapterFirmwareUpdate&) = delete;
    TAdapterFirmwareUpdate& operator=(const TAdapterFirmwareUpdate&) = delete;

    // Runs the update with the image FileName; the result text ("Driver
    // update OK (...)" or "Driver update error: ..."), empty when nothing was
    // done (adapter inactive or not connected, no such file).
    QString Run(const QString& FileName);
    // Ends the current wait (Escape).
    void Escape() { FEscape = true; }
    // The progress dialog while the update runs (null otherwise).
    QProgressDialog* ProgressDialog() const { return FProgress; }
    // The update running in this process (null when none).
    static TAdapterFirmwareUpdate* Running();

    // The bank of an image file name: "0", "1", or empty for neither.
    static QString BankOfFileName(const QString& FileName);

private:
    QString Transfer(const QString& FileName, const QString& Bank);
    // Waits up to MS while Done() is false and Escape was not pressed; the
    // adapter's lines keep arriving meanwhile.
    void WaitFor(int MS, const std::function<bool()>& Done);
    void Step(const QString& Text);
    QString Error(const QString& Text, const QString& BoxText);

    TFrame_ZEL_LAN_Adapter_Device* FFrame;
    TAdapterFirmwareUpdateTimes FTimes;
    QPointer<QProgressDialog> FProgress;
    bool FEscape = false;
};
