#pragma once
// The message thread of the older wave units (waveOut player, recorder): one
// thread per unit hands the blocks their devices gave back to their owners.
// It sleeps until a block comes back.

#include "audio/WavePcmFormat.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TWaveBlockDataThread {
public:
    // Name: the thread's name in the program's list.
    explicit TWaveBlockDataThread(QString Name);
    ~TWaveBlockDataThread();
    TWaveBlockDataThread(const TWaveBlockDataThread&) = delete;
    TWaveBlockDataThread& operator=(const TWaveBlockDataThread&) = delete;

    // Runs Work for Owner on the thread, in the order posted.
    void Post(const void* Owner, std::function<void()> Work);
    // Drops Owner's messages and waits for one of them in progress.
    void Purge(const void* Owner);

private:
    struct TMessage {
        const void* Owner;
        std::function<void()> Work;
    };
    void Execute();

    QString FName;
    // Guards the thread's queue and state; FWake and FIdle wait on it.
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TMessage> FMessages;
    const void* FCurrent = nullptr;
    bool FTerminated = false;
    std::thread FThread;
};

// The device table of one direction (SDL outputs or capture devices) and the
// data thread of an older wave unit: the editor's player or its recorder.
class TWaveDeviceUnit {
public:
    // Capture: the capture devices, else the outputs. Kind names the
    // direction in the log ("output", "input"), Unit the unit ("WavePlayer").
    TWaveDeviceUnit(bool Capture, QString Unit, QString Kind, QString ThreadName);

    // Reads the device table once (initialising SDL's audio).
    void ReadDevices();
    // The unit's start-up (device table, data thread) and its end.
    void Initialization();
    void Finalization();
    const QString& Unit() const { return FUnit; }
    bool DataThreadRunning() const { return FDataThread != nullptr; }
    TWaveBlockDataThread* DataThread() const { return FDataThread.get(); }
    bool AudioInitialised();
    int DeviceCount();
    // -1 names the default device.
    QString DeviceName(int DevID);
    // Opens device DevID (-1 the default) for 16-bit PCM of Format with SDL's
    // Callback; 0 when SDL refuses (SDL_GetError tells why).
    uint32_t OpenDevice(int DevID, const TWavePcmFormat& Format, void (*Callback)(void*, uint8_t*, int),
                        void* UserData);

private:
    const bool FCapture;
    const QString FUnit, FKind, FThreadName;
    // Guards the device table and the initialisation flags below.
    std::mutex FLock;
    bool FTableRead = false;
    bool FAudioInitialised = false;
    std::vector<QString> FNames;
    std::unique_ptr<TWaveBlockDataThread> FDataThread;
};

// The units: the capture devices' (the recorder, "WaveRecorder") or the
// outputs' (the player, "WavePlayer").
TWaveDeviceUnit& WaveDeviceUnit(bool Capture);
