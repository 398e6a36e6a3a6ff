// The system's master volume and mute over the sound server's default sink
// (libpulse, which PipeWire's server answers too) or ALSA's master element.

#include "platform/PlatformSystemVolume.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>

#ifdef ZEL_HAVE_PULSE
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <dlfcn.h>
#endif
#ifdef ZEL_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

#ifdef ZEL_HAVE_PULSE

// libpulse is opened at run time, not linked: the program starts without
// mapping it and the codec libraries it pulls in, and opens it where the
// mixer is first looked for. Without the library (or a function in it) there
// is no sound-server mixer and ALSA's is looked for.
// clang-format off
#define ZEL_PULSE_FUNCTIONS(X) \
    X(pa_context_connect) \
    X(pa_context_disconnect) \
    X(pa_context_get_server_info) \
    X(pa_context_get_sink_info_by_name) \
    X(pa_context_get_state) \
    X(pa_context_new) \
    X(pa_context_rttime_new) \
    X(pa_context_set_sink_mute_by_name) \
    X(pa_context_set_sink_volume_by_name) \
    X(pa_context_set_state_callback) \
    X(pa_context_set_subscribe_callback) \
    X(pa_context_subscribe) \
    X(pa_context_unref) \
    X(pa_cvolume_max) \
    X(pa_cvolume_set) \
    X(pa_operation_cancel) \
    X(pa_operation_unref) \
    X(pa_rtclock_now) \
    X(pa_threaded_mainloop_free) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_signal) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_stop) \
    X(pa_threaded_mainloop_unlock) \
    X(pa_threaded_mainloop_wait)
// clang-format on

struct TPulseLibrary {
// The type comes from the header's declaration inside decltype, which is not evaluated: calls are
// checked against the real signature, yet nothing refers to the symbol at link time.
#define ZEL_PULSE_POINTER(Name) decltype(&::Name) Name = nullptr;
    ZEL_PULSE_FUNCTIONS(ZEL_PULSE_POINTER)
#undef ZEL_PULSE_POINTER
    bool Found = false;
};

// Looks up every listed function; one missing name leaves Found false although other pointers are
// bound, so Found has to be tested before any pointer is called, as OpenSystemMixer does.
TPulseLibrary openPulse() {
    TPulseLibrary library;
    void* handle = dlopen(ZEL_PULSE_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        dlerror();
        return library;
    }
    bool found = true;
#define ZEL_PULSE_BIND(Name)                                                  \
    library.Name = reinterpret_cast<decltype(&::Name)>(dlsym(handle, #Name)); \
    found = found && library.Name;
    ZEL_PULSE_FUNCTIONS(ZEL_PULSE_BIND)
#undef ZEL_PULSE_BIND
    // The library stays open: the mixer's loop thread runs in it.
    library.Found = found;
    return library;
}

// The static is set up once, with other threads held until it is done, so the opening thread and
// the main thread may both ask first. A failed look is kept too: the library is not tried again in
// this run.
const TPulseLibrary& pulse() {
    static const TPulseLibrary library = openPulse();
    return library;
}

// Longest wait for the server's answer to one request.
constexpr pa_usec_t cPulseAnswerUSec = 2 * PA_USEC_PER_SEC;

// A connection to the sound server kept for the program's run. Its own
// thread sleeps in the server socket's poll; the volume and mute are cached
// from the sink's change events, so reading them asks the server nothing.
class TPulseSystemMixer : public ISystemMixer {
public:
    // The callbacks go first, because disconnecting changes the state and would call OnState on an
    // object being destroyed. The lock is released before the stop, which waits for the loop
    // thread to end while that thread needs the lock to finish. A half-opened mixer passes here
    // too, hence the null tests.
    ~TPulseSystemMixer() override {
        if (!FLoop) return;
        pulse().pa_threaded_mainloop_lock(FLoop);
        if (FContext) {
            pulse().pa_context_set_state_callback(FContext, nullptr, nullptr);
            pulse().pa_context_set_subscribe_callback(FContext, nullptr, nullptr);
            pulse().pa_context_disconnect(FContext);
            pulse().pa_context_unref(FContext);
            FContext = nullptr;
        }
        pulse().pa_threaded_mainloop_unlock(FLoop);
        pulse().pa_threaded_mainloop_stop(FLoop);
        pulse().pa_threaded_mainloop_free(FLoop);
    }

    // Connects and reads the default sink; false when no server answers or
    // it has no default sink.
    bool Open() {
        FLoop = pulse().pa_threaded_mainloop_new();
        if (!FLoop) return false;
        // Held to the end of Open except while WaitLocked sleeps. The thread started below
        // therefore runs no callback before this one waits, and no answer is missed.
        pulse().pa_threaded_mainloop_lock(FLoop);
        FContext = pulse().pa_context_new(pulse().pa_threaded_mainloop_get_api(FLoop), "mirevo_zuzezuvo");
        bool ok = FContext != nullptr;
        if (ok) {
            pulse().pa_context_set_state_callback(FContext, &TPulseSystemMixer::OnState, this);
            // With NOAUTOSPAWN a missing server makes the connection fail instead of being
            // started, so ALSA gets its turn.
            ok = pulse().pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        }
        if (ok) ok = pulse().pa_threaded_mainloop_start(FLoop) >= 0;
        if (ok) ok = WaitLocked([this] { return pulse().pa_context_get_state(FContext) == PA_CONTEXT_READY; });
        if (ok) {
            // Counted before the request, so that the wait ends on a newer answer. That answer may
            // be that there is no default sink, which is why FKnown is asked as well.
            const int asked = FSinkAnswers.load();
            RequestServerInfo();
            ok = WaitLocked([this, asked] { return FSinkAnswers.load() != asked; }) && FKnown.load();
        }
        if (ok) {
            pulse().pa_context_set_subscribe_callback(FContext, &TPulseSystemMixer::OnEvent, this);
            pa_operation* op = pulse().pa_context_subscribe(
                FContext, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
                nullptr);
            if (op) pulse().pa_operation_unref(op);
        }
        pulse().pa_threaded_mainloop_unlock(FLoop);
        return ok;
    }

    QString Description() const override {
        return QStringLiteral("sound server's default sink \"") + QString::fromStdString(FSinkNameShown) +
               QStringLiteral("\"");
    }

    bool ReadVolume(uint32_t& Value) override {
        if (!Usable()) return false;
        Value = FVolume.load();
        return true;
    }
    bool ReadMute(bool& Value) override {
        if (!Usable()) return false;
        Value = FMute.load();
        return true;
    }

    bool WriteVolume(uint32_t Value) override {
        if (Value > PA_VOLUME_MAX) return false;
        // The cache changes only after the server has confirmed, so a read right after sees the
        // new value without waiting for the change event, and a failed write leaves the cache
        // alone.
        return Write([&](const char* Sink, pa_context_success_cb_t Done, void* Result) {
                   pa_cvolume volume;
                   // Every channel gets the same value, while reading takes the loudest: 30000
                   // left and 50000 right read as 50000, and writing 40000 sets both to 40000. The
                   // count is at least 1 because a volume without channels is invalid.
                   pulse().pa_cvolume_set(&volume, std::max<uint8_t>(1, FChannels), pa_volume_t(Value));
                   return pulse().pa_context_set_sink_volume_by_name(FContext, Sink, &volume, Done, Result);
               }) &&
               (FVolume.store(Value), true);
    }
    bool WriteMute(bool Value) override {
        return Write([&](const char* Sink, pa_context_success_cb_t Done, void* Result) {
                   return pulse().pa_context_set_sink_mute_by_name(FContext, Sink, Value ? 1 : 0, Done, Result);
               }) &&
               (FMute.store(Value), true);
    }

private:
    struct TWriteResult {
        TPulseSystemMixer* Self = nullptr;
        bool Done = false;
        bool Success = false;
    };

    // FKnown says that the cached values describe a default sink, FConnected that the connection
    // stands; either can fall without the other.
    bool Usable() const { return FKnown.load() && FConnected.load(); }

    // Sends one request under the loop's lock, sleeps until OnWritten has filled result, and gives
    // true only when the server reported success. It must not run on the loop thread, which would
    // wait for itself.
    bool Write(const std::function<pa_operation*(const char*, pa_context_success_cb_t, void*)>& Request) {
        if (!Usable()) return false;
        pulse().pa_threaded_mainloop_lock(FLoop);
        TWriteResult result;
        result.Self = this;
        pa_operation* op = Request(FSinkName.c_str(), &TPulseSystemMixer::OnWritten, &result);
        bool ok = op != nullptr;
        if (op) {
            ok = WaitLocked([&] { return result.Done; }) && result.Success;
            // Without the cancel a late answer would make OnWritten write into result after this
            // function has returned and its stack is gone.
            if (!result.Done) pulse().pa_operation_cancel(op);
            pulse().pa_operation_unref(op);
        }
        pulse().pa_threaded_mainloop_unlock(FLoop);
        return ok;
    }

    // Waits under the loop's lock until Condition holds; false when the
    // connection failed or the server did not answer in time.
    bool WaitLocked(const std::function<bool()>& Condition) {
        bool late = false;
        pa_time_event* timer = pulse().pa_context_rttime_new(FContext, pulse().pa_rtclock_now() + cPulseAnswerUSec,
                                                             &TPulseSystemMixer::OnLate, &late);
        bool ok = false;
        for (;;) {
            // Tested before the first sleep, so an answer already there costs no wait, and again
            // after each wake-up, since the loop's signal is shared and may have come for another
            // event.
            if (Condition()) {
                ok = true;
                break;
            }
            if (late || !PA_CONTEXT_IS_GOOD(pulse().pa_context_get_state(FContext))) break;
            // Releases the lock while it sleeps and holds it again on return; in that gap the loop
            // thread runs the callbacks that Condition looks for.
            pulse().pa_threaded_mainloop_wait(FLoop);
        }
        // The timer holds the address of late, so it has to go before this function returns.
        if (timer) pulse().pa_threaded_mainloop_get_api(FLoop)->time_free(timer);
        return ok;
    }

    // Loop thread: the default sink's name, then its volume and mute.
    void RequestServerInfo() {
        // Starts a chain of two requests: OnServerInfo learns the sink's name and asks for its
        // data, then OnSinkInfo fills the cache and counts the answer. Open starts it from its own
        // thread under the lock, OnEvent from the loop thread.
        if (pa_operation* op = pulse().pa_context_get_server_info(FContext, &TPulseSystemMixer::OnServerInfo, this))
            pulse().pa_operation_unref(op);
    }

    static void OnState(pa_context* Context, void* Data) {
        auto* self = static_cast<TPulseSystemMixer*>(Data);
        // Any state but READY counts as not connected, so reads and writes fail once the
        // connection breaks. The signal lets a sleeping WaitLocked see the new state.
        self->FConnected.store(pulse().pa_context_get_state(Context) == PA_CONTEXT_READY);
        pulse().pa_threaded_mainloop_signal(self->FLoop, 0);
    }
    static void OnLate(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* Data) {
        *static_cast<bool*>(Data) = true;
    }
    static void OnServerInfo(pa_context* Context, const pa_server_info* Info, void* Data) {
        auto* self = static_cast<TPulseSystemMixer*>(Data);
        if (!Info || !Info->default_sink_name || !*Info->default_sink_name) {
            // No default sink is an answer as well: it is counted and signalled so that Open stops
            // waiting and finds FKnown false.
            self->FKnown.store(false);
            self->FSinkAnswers.fetch_add(1);
            pulse().pa_threaded_mainloop_signal(self->FLoop, 0);
            return;
        }
        self->FSinkName = Info->default_sink_name;
        if (pa_operation* op = pulse().pa_context_get_sink_info_by_name(Context, Info->default_sink_name,
                                                                        &TPulseSystemMixer::OnSinkInfo, self))
            pulse().pa_operation_unref(op);
    }
    // libpulse calls this with the sink's data and then once more with Info null, or with a
    // negative End on an error, such as a sink that has gone. Only the closing call counts the
    // answer, so the values are stored by the time Open wakes.
    static void OnSinkInfo(pa_context*, const pa_sink_info* Info, int End, void* Data) {
        auto* self = static_cast<TPulseSystemMixer*>(Data);
        if (Info) {
            self->FChannels = Info->volume.channels;
            self->FVolume.store(pulse().pa_cvolume_max(&Info->volume));
            self->FMute.store(Info->mute != 0);
            self->FSinkNameShown = Info->description ? Info->description : self->FSinkName;
            self->FKnown.store(true);
            return;
        }
        if (End < 0) self->FKnown.store(false);
        self->FSinkAnswers.fetch_add(1);
        pulse().pa_threaded_mainloop_signal(self->FLoop, 0);
    }
    // The kind of event is ignored: each one reads name, volume and mute afresh, so a switch of
    // the default sink and a volume moved by another program take the same path.
    static void OnEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* Data) {
        static_cast<TPulseSystemMixer*>(Data)->RequestServerInfo();
    }
    static void OnWritten(pa_context*, int Success, void* Data) {
        auto* result = static_cast<TWriteResult*>(Data);
        result->Success = Success != 0;
        result->Done = true;
        pulse().pa_threaded_mainloop_signal(result->Self->FLoop, 0);
    }

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    // Written on the loop's thread under its lock.
    std::string FSinkName;
    std::string FSinkNameShown;
    uint8_t FChannels = 2;
    std::atomic<uint32_t> FVolume{0};
    std::atomic<bool> FMute{false};
    std::atomic<bool> FKnown{false};
    std::atomic<bool> FConnected{false};
    std::atomic<int> FSinkAnswers{0};
};

#endif  // ZEL_HAVE_PULSE

#ifdef ZEL_HAVE_ALSA

// Replaces ALSA's own handler, which prints to stderr; the setting holds for the whole process.
void alsaQuietErrors(const char*, int, const char*, int, const char*, ...) {}

// The "Master" element of ALSA's default mixer; its range is spread over
// 0..65535.
class TAlsaSystemMixer : public ISystemMixer {
public:
    ~TAlsaSystemMixer() override {
        if (FMixer) snd_mixer_close(FMixer);
    }

    bool Open() {
        snd_lib_error_set_handler(&alsaQuietErrors);
        const bool ok = snd_mixer_open(&FMixer, 0) == 0 && snd_mixer_attach(FMixer, "default") == 0 &&
                        snd_mixer_selem_register(FMixer, nullptr, nullptr) == 0 && snd_mixer_load(FMixer) == 0;
        if (ok) {
            snd_mixer_selem_id_t* id = nullptr;
            snd_mixer_selem_id_alloca(&id);
            snd_mixer_selem_id_set_index(id, 0);
            snd_mixer_selem_id_set_name(id, "Master");
            FElement = snd_mixer_find_selem(FMixer, id);
        }
        // An empty range is refused because ReadVolume divides by FMax - FMin. The other methods
        // use FElement untested and rely on Open having given true.
        if (!FElement || !snd_mixer_selem_has_playback_volume(FElement) ||
            snd_mixer_selem_get_playback_volume_range(FElement, &FMin, &FMax) != 0 || FMax <= FMin) {
            FElement = nullptr;
            return false;
        }
        return true;
    }

    QString Description() const override { return QStringLiteral("ALSA mixer element \"Master\""); }

    bool ReadVolume(uint32_t& Value) override {
        long raw = 0;
        // Takes in changes made by other programs; without it the element would keep giving the
        // values of the last look.
        snd_mixer_handle_events(FMixer);
        if (snd_mixer_selem_get_playback_volume(FElement, SND_MIXER_SCHN_FRONT_LEFT, &raw) != 0) return false;
        // With a range of 0..100 a raw 50 gives 50 * 65535 / 100 = 32767, the fraction dropped.
        Value = uint32_t((std::clamp(raw, FMin, FMax) - FMin) * 65535 / (FMax - FMin));
        return true;
    }
    bool WriteVolume(uint32_t Value) override {
        // The reverse mapping: over a range of 10..110 the value 65535 gives 10 + 65535 * 100 /
        // 65535 = 110, and larger values are cut to the same.
        const long raw = FMin + long(std::min<uint32_t>(Value, 65535)) * (FMax - FMin) / 65535;
        return snd_mixer_selem_set_playback_volume_all(FElement, raw) == 0;
    }
    bool ReadMute(bool& Value) override {
        if (!snd_mixer_selem_has_playback_switch(FElement)) return false;
        int on = 1;
        snd_mixer_handle_events(FMixer);
        if (snd_mixer_selem_get_playback_switch(FElement, SND_MIXER_SCHN_FRONT_LEFT, &on) != 0) return false;
        // ALSA's switch says whether sound passes, the opposite of mute: 0 is muted, and
        // WriteMute(true) writes 0. An element without a switch has no mute to read or set.
        Value = on == 0;
        return true;
    }
    bool WriteMute(bool Value) override {
        return snd_mixer_selem_has_playback_switch(FElement) &&
               snd_mixer_selem_set_playback_switch_all(FElement, Value ? 0 : 1) == 0;
    }

private:
    snd_mixer_t* FMixer = nullptr;
    snd_mixer_elem_t* FElement = nullptr;
    long FMin = 0;
    long FMax = 0;
};

#endif  // ZEL_HAVE_ALSA

// Guards systemMixerSlot. The volume and mute functions hold it for the whole mixer call, so
// SetSystemMixer cannot destroy a mixer in use.
std::mutex& systemMixerLock() {
    static std::mutex lock;
    return lock;
}
std::unique_ptr<ISystemMixer>& systemMixerSlot() {
    static std::unique_ptr<ISystemMixer> mixer;
    return mixer;
}

// The opening beside the start-up (main thread only). A future of
// std::async waits for its thread when it goes, also at the program's exit.
std::future<std::unique_ptr<ISystemMixer>>& systemMixerOpening() {
    static std::future<std::unique_ptr<ISystemMixer>> opening;
    return opening;
}
std::atomic<bool> g_systemMixerOpeningTaken{false};

}  // namespace

std::unique_ptr<ISystemMixer> OpenSystemMixer() {
#ifdef ZEL_HAVE_PULSE
    {
        if (pulse().Found) {
            auto mixer = std::make_unique<TPulseSystemMixer>();
            if (mixer->Open()) return mixer;
        }
    }
#endif
#ifdef ZEL_HAVE_ALSA
    {
        auto alsa = std::make_unique<TAlsaSystemMixer>();
        if (alsa->Open()) return alsa;
    }
#endif
    return nullptr;
}

bool SystemMixerSoundServerLibraryFound() {
#ifdef ZEL_HAVE_PULSE
    return pulse().Found;
#else
    return false;
#endif
}

void SetSystemMixer(std::unique_ptr<ISystemMixer> Mixer) {
    // Declared before the lock and so destroyed after its release: closing the old mixer may wait
    // for its loop thread, and the slot stays free meanwhile.
    std::unique_ptr<ISystemMixer> old;
    std::lock_guard lock(systemMixerLock());
    old = std::exchange(systemMixerSlot(), std::move(Mixer));
    g_systemMixerOpeningTaken = false;
}

void StartOpeningSystemMixer(std::function<std::unique_ptr<ISystemMixer>()> Open) {
    // The future stays valid until TakeOpenedSystemMixer takes it, so a second start in the
    // meantime does nothing.
    if (systemMixerOpening().valid() || SystemMixerPresent() || !Open) return;
    try {
        systemMixerOpening() = std::async(std::launch::async, std::move(Open));
    } catch (const std::system_error&) {
        // No thread to spare: the mixer is looked for where it is needed.
    }
}

bool SystemMixerOpeningPending() { return systemMixerOpening().valid(); }

bool TakeOpenedSystemMixer() {
    if (!systemMixerOpening().valid()) return false;
    std::unique_ptr<ISystemMixer> opened;
    try {
        // Waits for the thread, throws again what Open threw, and leaves the future invalid either
        // way, so the same opening cannot be taken twice.
        opened = systemMixerOpening().get();
    } catch (...) {
        // A look that failed found no mixer.
    }
    // When a mixer was set meanwhile, the one found here is surplus; it ends up in unused, which
    // outlives the lock, and is closed outside it.
    std::unique_ptr<ISystemMixer> unused;
    std::lock_guard lock(systemMixerLock());
    if (!systemMixerSlot()) systemMixerSlot() = std::move(opened);
    unused = std::move(opened);
    g_systemMixerOpeningTaken = true;
    return true;
}

bool SystemMixerOpeningTaken() { return g_systemMixerOpeningTaken; }

bool SystemMixerPresent() {
    std::lock_guard lock(systemMixerLock());
    return systemMixerSlot() != nullptr;
}

QString SystemMixerDescription() {
    std::lock_guard lock(systemMixerLock());
    return systemMixerSlot() ? systemMixerSlot()->Description() : QString();
}

bool SetSystemMasterVolume(int Value) {
    std::lock_guard lock(systemMixerLock());
    ISystemMixer* mixer = systemMixerSlot().get();
    // Negative values are refused before the cast, which would turn -1 into 4294967295, full
    // volume on ALSA.
    return mixer && Value >= 0 && mixer->WriteVolume(uint32_t(Value));
}

int GetSystemMasterVolume() {
    std::lock_guard lock(systemMixerLock());
    ISystemMixer* mixer = systemMixerSlot().get();
    uint32_t value = 0;
    // A failure gives 0, the same as a volume turned right down; SystemMixerPresent tells whether
    // a mixer is set at all.
    if (!mixer || !mixer->ReadVolume(value)) return 0;
    return int(std::min<uint32_t>(value, uint32_t(INT32_MAX)));
}

bool SetSystemMasterMute(bool Value) {
    std::lock_guard lock(systemMixerLock());
    ISystemMixer* mixer = systemMixerSlot().get();
    if (!mixer) return false;
    bool current = false;
    mixer->ReadMute(current);  // read first, as the mixer's own controls do; its answer is not needed
    return mixer->WriteMute(Value);
}

bool GetSystemMasterMute() {
    std::lock_guard lock(systemMixerLock());
    ISystemMixer* mixer = systemMixerSlot().get();
    bool value = false;
    return mixer && mixer->ReadMute(value) && value;
}
