// The system's endpoint list and its change notifications, read through FAudio
// (device details) and SDL (device added/removed events).

#include "audio/XAudio2_Manager.h"

#include <SDL.h>

#include <mutex>

namespace {

QString FromWide(const int16_t* Text, size_t MaxLength) {
    size_t n = 0;
    while (n < MaxLength && Text[n] != 0) ++n;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(Text), static_cast<qsizetype>(n));
}

class TSystemAudioEndpointSource final : public IAudioEndpointSource {
public:
    TSystemAudioEndpointSource() {
        // SDL's event queue carries the device changes; the program keeps its
        // own handling of SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        FSDLReady = SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0;
    }
    ~TSystemAudioEndpointSource() override {
        if (FSDLReady) SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
    }

    bool Enumerate(std::vector<TEndpointInfo>& Outputs, QString& DefaultID) override {
        Outputs.clear();
        DefaultID.clear();
        if (!FSDLReady) return false;
        // Devices listed by now count as known: their "added" events are no change.
        DrainEvents();
        FAudio* audio = nullptr;
        if (FAudioCreate(&audio, 0, FAUDIO_DEFAULT_PROCESSOR) != 0 || !audio) return false;
        uint32_t count = 0;
        bool ok = FAudio_GetDeviceCount(audio, &count) == 0;
        // FAudio's index 0 is the system default; 1.. are the outputs.
        for (uint32_t i = 1; ok && i < count; ++i) {
            FAudioDeviceDetails details{};
            if (FAudio_GetDeviceDetails(audio, i, &details) != 0) break;
            TEndpointInfo info;
            info.FriendlyName = FromWide(details.DisplayName, 256);
            info.ID = info.FriendlyName;
            info.DeviceFormat = details.OutputFormat;
            info.PhysicalSpeakers = details.OutputFormat.dwChannelMask;
            Outputs.push_back(info);
        }
        FAudio_Release(audio);
        return ok;
    }

    void PollChanges(const std::function<void(TChange, const QString&)>& Report) override {
        if (!FSDLReady) return;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED) > 0) {
            if (event.adevice.iscapture) continue;
            if (event.type == SDL_AUDIODEVICEADDED) {
                const char* name = SDL_GetAudioDeviceName(static_cast<int>(event.adevice.which), 0);
                Report(ecDeviceAdded, name ? QString::fromUtf8(name) : QString());
            } else {
                // An opened device was lost; SDL names it only by its open handle.
                Report(ecDeviceRemoved, QString());
            }
        }
    }

private:
    void DrainEvents() { SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED); }
    bool FSDLReady = false;
};

}  // namespace

std::unique_ptr<IAudioEndpointSource> CreateSystemAudioEndpointSource() {
    return std::make_unique<TSystemAudioEndpointSource>();
}
