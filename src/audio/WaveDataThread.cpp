// The message thread of the older wave units.

#include "audio/WaveDataThread.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

// Runs posted work on one thread per unit and keeps the unit's table of SDL devices. Post queues a
// message under FLock, Execute takes the oldest and runs it unlocked, and FCurrent tells Purge
// whose work is in progress. Initialization reads the table and starts the thread; Finalization
// ends the thread before it gives SDL's audio back. The table is also read on demand, so device
// names do not depend on Initialization.
TWaveBlockDataThread::TWaveBlockDataThread(QString Name) : FName(std::move(Name)) {
    FThread = std::thread([this] { Execute(); });
}

// Work in progress is finished, while messages still queued are dropped, because Execute tests
// FTerminated before it takes the next one.
TWaveBlockDataThread::~TWaveBlockDataThread() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TWaveBlockDataThread::Post(const void* Owner, std::function<void()> Work) {
    {
        std::lock_guard lock(FLock);
        FMessages.push_back({Owner, std::move(Work)});
    }
    FWake.notify_one();
}

// Must not be called from Owner's own work on this thread: FCurrent would stay Owner and the wait
// would never end. Messages posted afterwards are accepted again, so the source has to be stopped
// first.
void TWaveBlockDataThread::Purge(const void* Owner) {
    std::unique_lock lock(FLock);
    std::erase_if(FMessages, [Owner](const TMessage& M) { return M.Owner == Owner; });
    FIdle.wait(lock, [&] { return FCurrent != Owner; });
}

void TWaveBlockDataThread::Execute() {
    RegisterCurrentThreadName(FName);
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FTerminated || !FMessages.empty(); });
        if (FTerminated) break;
        TMessage m = std::move(FMessages.front());
        FMessages.pop_front();
        // Set under the same lock as the removal, so Purge finds the message either in the queue
        // or here.
        FCurrent = m.Owner;
        lock.unlock();
        // An exception leaving the thread's function would end the program.
        try {
            m.Work();
        } catch (...) {
            GlobalApplicationHintText(FName + QStringLiteral(" exception: ") + ExceptionText(std::current_exception()),
                                      true);
        }
        lock.lock();
        FCurrent = nullptr;
        FIdle.notify_all();
    }
}

// ---------------------------------------------------------------------------
// Device unit
// ---------------------------------------------------------------------------

TWaveDeviceUnit& WaveDeviceUnit(bool Capture) {
    static TWaveDeviceUnit input(true, QStringLiteral("WaveRecorder"), QStringLiteral("input"),
                                 QStringLiteral("ZEL WaveRecorder.TWaveDataThread"));
    static TWaveDeviceUnit output(false, QStringLiteral("WavePlayer"), QStringLiteral("output"),
                                  QStringLiteral("ZEL Waveplayer.TWaveDataThread"));
    return Capture ? input : output;
}

TWaveDeviceUnit::TWaveDeviceUnit(bool Capture, QString Unit, QString Kind, QString ThreadName)
    : FCapture(Capture), FUnit(std::move(Unit)), FKind(std::move(Kind)), FThreadName(std::move(ThreadName)) {}

void TWaveDeviceUnit::ReadDevices() {
    std::lock_guard lock(FLock);
    if (FTableRead) return;
    // Set before SDL is tried, so a failure is remembered too and not repeated until Finalization
    // clears it.
    FTableRead = true;
    FAudioInitialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!FAudioInitialised) {
        GlobalApplicationHintText(FUnit + QStringLiteral(": no audio ") + FKind + QStringLiteral(" (") +
                                      QString::fromUtf8(SDL_GetError()) + QStringLiteral(")"),
                                  true);
        return;
    }
    const int capture = FCapture ? 1 : 0;
    const int count = std::max(0, SDL_GetNumAudioDevices(capture));
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        // A device without a name still gets an entry, such as "input 2" for index 2, which keeps
        // the positions equal to SDL's.
        FNames.push_back(name ? QString::fromUtf8(name) : FKind + QStringLiteral(" %1").arg(i));
    }
}

void TWaveDeviceUnit::Initialization() {
    ReadDevices();
    if (!FDataThread) FDataThread = std::make_unique<TWaveBlockDataThread>(FThreadName);
}

void TWaveDeviceUnit::Finalization() {
    // Joined before FLock is taken, as remaining work may ask for a device name and need that
    // lock.
    FDataThread.reset();
    std::lock_guard lock(FLock);
    if (FAudioInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FAudioInitialised = false;
    FTableRead = false;
    FNames.clear();
}

bool TWaveDeviceUnit::AudioInitialised() {
    std::lock_guard lock(FLock);
    return FAudioInitialised;
}

int TWaveDeviceUnit::DeviceCount() {
    // Called before locking, because FLock is not recursive and ReadDevices takes it too.
    ReadDevices();
    std::lock_guard lock(FLock);
    return int(FNames.size());
}

QString TWaveDeviceUnit::DeviceName(int DevID) {
    ReadDevices();
    std::lock_guard lock(FLock);
    if (DevID == -1) return QStringLiteral("Default sound ") + FKind;
    return DevID >= 0 && DevID < int(FNames.size()) ? FNames[size_t(DevID)] : QString();
}

uint32_t TWaveDeviceUnit::OpenDevice(int DevID, const TWavePcmFormat& Format, void (*Callback)(void*, uint8_t*, int),
                                     void* UserData) {
    SDL_AudioSpec want{};
    want.freq = Format.SamplesPerSec;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(Format.Channels);
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = UserData;
    SDL_AudioSpec have{};
    const QByteArray name = DevID == -1 ? QByteArray() : DeviceName(DevID).toUtf8();
    // With 0 for the allowed changes SDL converts where needed, so the callback sees exactly the
    // wanted format. The device opens paused.
    return SDL_OpenAudioDevice(DevID == -1 ? nullptr : name.constData(), FCapture ? 1 : 0, &want, &have, 0);
}
