/*
 * Gives the program SDL's and FAudio's functions under their own names, so callers keep using the
 * plain headers. Two macro lists name the functions; from them come a table of pointers typed by
 * the headers and the code that fills it through dlopen and dlsym. Each wrapper takes its pointer
 * from that one table, filled on first use and constant afterwards, and calls it or gives a fixed
 * fallback. The table is all or nothing: one function not found leaves every pointer null, and the
 * error text tells why.
 */
#include "audio/AudioLibraries.h"

#include <FAudio.h>
#include <SDL.h>

#include <dlfcn.h>

#include <cstring>
#include <type_traits>

// The functions the program calls, by library.
// clang-format off
#define ZEL_SDL_FUNCTIONS(X) \
    X(SDL_CloseAudioDevice) \
    X(SDL_FlushEvents) \
    X(SDL_GetAudioDeviceName) \
    X(SDL_GetError) \
    X(SDL_GetNumAudioDevices) \
    X(SDL_GetVersion) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PeepEvents) \
    X(SDL_QuitSubSystem) \
    X(SDL_SetHint)
// Calling a further function takes an entry here (or in the SDL list) and a wrapper below. The
// entry also makes the function mandatory: if the library lacks it, none of the others are used
// either.
#define ZEL_FAUDIO_FUNCTIONS(X) \
    X(FAudioCreate) \
    X(FAudioSourceVoice_FlushSourceBuffers) \
    X(FAudioSourceVoice_GetState) \
    X(FAudioSourceVoice_SetFrequencyRatio) \
    X(FAudioSourceVoice_Start) \
    X(FAudioSourceVoice_Stop) \
    X(FAudioSourceVoice_SubmitSourceBuffer) \
    X(FAudioVoice_DestroyVoice) \
    X(FAudioVoice_GetVoiceDetails) \
    X(FAudioVoice_SetChannelVolumes) \
    X(FAudioVoice_SetVolume) \
    X(FAudio_CreateMasteringVoice) \
    X(FAudio_CreateSourceVoice) \
    X(FAudio_GetDeviceCount) \
    X(FAudio_GetDeviceDetails) \
    X(FAudio_RegisterForCallbacks) \
    X(FAudio_Release) \
    X(FAudio_SetEngineProcedureEXT) \
    X(FAudio_StopEngine) \
    X(FAudio_UnregisterForCallbacks)
// clang-format on

namespace {

constexpr const char* cSdlLibrary = ZEL_SDL2_LIBRARY;
constexpr const char* cFAudioLibrary = ZEL_FAUDIO_LIBRARY;
// FAudio's answer for a call that cannot be made.
constexpr uint32_t cNoAudioLibrary = FAUDIO_E_INVALID_CALL;

// One pointer per listed function. A wrapper tests just its own pointer, which is enough because
// the table is handed out either complete or with every pointer null.
struct TAudioLibraries {
// The leading :: picks the header's declaration rather than the member of the same name, so each
// pointer has the exact signature and a wrapper that passes wrong arguments does not compile.
#define ZEL_AUDIO_POINTER(Name) decltype(&::Name) Name = nullptr;
    ZEL_SDL_FUNCTIONS(ZEL_AUDIO_POINTER)
    ZEL_FAUDIO_FUNCTIONS(ZEL_AUDIO_POINTER)
#undef ZEL_AUDIO_POINTER
    // Empty when every function was found.
    QByteArray Error;
};

// Works with two tables: one collects the pointers found, the other carries just an error text. A
// failure returns the latter, so no half-filled table gets out.
TAudioLibraries openLibraries() {
    TAudioLibraries libraries;
    // Global, as when linked: FAudio finds SDL's functions, and so do the
    // libraries SDL opens for its back ends.
    void* sdl = dlopen(cSdlLibrary, RTLD_LAZY | RTLD_GLOBAL);
    // When SDL cannot be opened, FAudio is not tried at all, so dlerror below still tells SDL's
    // reason and the message names SDL.
    void* faudio = sdl ? dlopen(cFAudioLibrary, RTLD_LAZY | RTLD_GLOBAL) : nullptr;
    if (!sdl || !faudio) {
        // dlerror clears its text when read, so it is read once and kept; it may be null.
        const char* reason = dlerror();
        libraries.Error = QByteArray("the audio library ") + (sdl ? cFAudioLibrary : cSdlLibrary) +
                          " cannot be opened: " + (reason ? reason : "unknown reason");
        return libraries;
    }
    TAudioLibraries found;
    QByteArray missing;
    // Looks up one function and stores it with the type of its entry; Entry is a reference, which
    // has to be stripped before the cast. Names not found are gathered, so if A and B are missing
    // the text becomes "A, B" and one run reports both.
    auto bind = [&](void* Handle, auto& Entry, const char* Name) {
        Entry = reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(Handle, Name));
        if (!Entry) missing += (missing.isEmpty() ? "" : ", ") + QByteArray(Name);
    };
// One list name gives both the member to fill and the text to look up, so the two cannot drift
// apart.
#define ZEL_AUDIO_BIND_SDL(Name) bind(sdl, found.Name, #Name);
#define ZEL_AUDIO_BIND_FAUDIO(Name) bind(faudio, found.Name, #Name);
    ZEL_SDL_FUNCTIONS(ZEL_AUDIO_BIND_SDL)
    ZEL_FAUDIO_FUNCTIONS(ZEL_AUDIO_BIND_FAUDIO)
#undef ZEL_AUDIO_BIND_SDL
#undef ZEL_AUDIO_BIND_FAUDIO
    // The libraries stay open for the program's run: their threads and the
    // functions handed out run from them.
    if (!missing.isEmpty()) {
        libraries.Error = "the audio libraries lack " + missing;
        return libraries;
    }
    return found;
}

// The first caller initialises the static, and C++ makes other threads wait until that is
// finished, so nobody sees a table in the making. A failure is kept as well: the libraries are not
// tried again during the run.
const TAudioLibraries& libraries() {
    static const TAudioLibraries opened = openLibraries();
    return opened;
}

}  // namespace

bool PreloadAudioLibraries() { return libraries().Error.isEmpty(); }

QString AudioLibrariesError() { return QString::fromUtf8(libraries().Error); }

// ---- FAudio's format identifiers (the wave format extension's subtypes) -------

FAudioGUID DATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
FAudioGUID DATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// ---- SDL -------------------------------------------------------------------

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    if (const auto f = libraries().SDL_CloseAudioDevice) f(dev);
}

void SDL_FlushEvents(Uint32 minType, Uint32 maxType) {
    if (const auto f = libraries().SDL_FlushEvents) f(minType, maxType);
}

const char* SDL_GetAudioDeviceName(int index, int iscapture) {
    const auto f = libraries().SDL_GetAudioDeviceName;
    return f ? f(index, iscapture) : nullptr;
}

// Without the libraries the text is the table's own error. That pointer stays valid because the
// table is static and constant.
const char* SDL_GetError(void) {
    const TAudioLibraries& l = libraries();
    return l.SDL_GetError ? l.SDL_GetError() : l.Error.constData();
}

// With 0 a caller's loop over the devices has no pass.
int SDL_GetNumAudioDevices(int iscapture) {
    const auto f = libraries().SDL_GetNumAudioDevices;
    return f ? f(iscapture) : 0;
}

void SDL_GetVersion(SDL_version* ver) {
    if (const auto f = libraries().SDL_GetVersion)
        f(ver);
    else if (ver)
        std::memset(ver, 0, sizeof(*ver));
}

// SDL reports failure here by a negative number; 0 would mean success.
int SDL_InitSubSystem(Uint32 flags) {
    const auto f = libraries().SDL_InitSubSystem;
    return f ? f(flags) : -1;
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    const auto f = libraries().SDL_OpenAudioDevice;
    return f ? f(device, iscapture, desired, obtained, allowed_changes) : 0;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    if (const auto f = libraries().SDL_PauseAudioDevice) f(dev, pause_on);
}

// -1 is SDL's error answer; 0 would claim that the queue was looked at and held nothing.
int SDL_PeepEvents(SDL_Event* events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType) {
    const auto f = libraries().SDL_PeepEvents;
    return f ? f(events, numevents, action, minType, maxType) : -1;
}

void SDL_QuitSubSystem(Uint32 flags) {
    if (const auto f = libraries().SDL_QuitSubSystem) f(flags);
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
    const auto f = libraries().SDL_SetHint;
    return f ? f(name, value) : SDL_FALSE;
}

// ---- FAudio ----------------------------------------------------------------

uint32_t FAudioCreate(FAudio** ppFAudio, uint32_t Flags, FAudioProcessor XAudio2Processor) {
    const auto f = libraries().FAudioCreate;
    if (f) return f(ppFAudio, Flags, XAudio2Processor);
    // Nothing was created, so the caller's pointer is cleared: a later test for null works even
    // where the result is ignored.
    if (ppFAudio) *ppFAudio = nullptr;
    return cNoAudioLibrary;
}

uint32_t FAudioSourceVoice_FlushSourceBuffers(FAudioSourceVoice* voice) {
    const auto f = libraries().FAudioSourceVoice_FlushSourceBuffers;
    return f ? f(voice) : cNoAudioLibrary;
}

// The zeroed state shows no queued buffers, so code that waits for the queue to run empty does not
// wait for ever when there is no library.
void FAudioSourceVoice_GetState(FAudioSourceVoice* voice, FAudioVoiceState* pVoiceState, uint32_t Flags) {
    if (const auto f = libraries().FAudioSourceVoice_GetState)
        f(voice, pVoiceState, Flags);
    else if (pVoiceState)
        std::memset(pVoiceState, 0, sizeof(*pVoiceState));
}

uint32_t FAudioSourceVoice_SetFrequencyRatio(FAudioSourceVoice* voice, float Ratio, uint32_t OperationSet) {
    const auto f = libraries().FAudioSourceVoice_SetFrequencyRatio;
    return f ? f(voice, Ratio, OperationSet) : cNoAudioLibrary;
}

uint32_t FAudioSourceVoice_Start(FAudioSourceVoice* voice, uint32_t Flags, uint32_t OperationSet) {
    const auto f = libraries().FAudioSourceVoice_Start;
    return f ? f(voice, Flags, OperationSet) : cNoAudioLibrary;
}

uint32_t FAudioSourceVoice_Stop(FAudioSourceVoice* voice, uint32_t Flags, uint32_t OperationSet) {
    const auto f = libraries().FAudioSourceVoice_Stop;
    return f ? f(voice, Flags, OperationSet) : cNoAudioLibrary;
}

uint32_t FAudioSourceVoice_SubmitSourceBuffer(FAudioSourceVoice* voice, const FAudioBuffer* pBuffer,
                                              const FAudioBufferWMA* pBufferWMA) {
    const auto f = libraries().FAudioSourceVoice_SubmitSourceBuffer;
    return f ? f(voice, pBuffer, pBufferWMA) : cNoAudioLibrary;
}

void FAudioVoice_DestroyVoice(FAudioVoice* voice) {
    if (const auto f = libraries().FAudioVoice_DestroyVoice) f(voice);
}

void FAudioVoice_GetVoiceDetails(FAudioVoice* voice, FAudioVoiceDetails* pVoiceDetails) {
    if (const auto f = libraries().FAudioVoice_GetVoiceDetails)
        f(voice, pVoiceDetails);
    else if (pVoiceDetails)
        std::memset(pVoiceDetails, 0, sizeof(*pVoiceDetails));
}

uint32_t FAudioVoice_SetChannelVolumes(FAudioVoice* voice, uint32_t Channels, const float* pVolumes,
                                       uint32_t OperationSet) {
    const auto f = libraries().FAudioVoice_SetChannelVolumes;
    return f ? f(voice, Channels, pVolumes, OperationSet) : cNoAudioLibrary;
}

uint32_t FAudioVoice_SetVolume(FAudioVoice* voice, float Volume, uint32_t OperationSet) {
    const auto f = libraries().FAudioVoice_SetVolume;
    return f ? f(voice, Volume, OperationSet) : cNoAudioLibrary;
}

uint32_t FAudio_CreateMasteringVoice(FAudio* audio, FAudioMasteringVoice** ppMasteringVoice, uint32_t InputChannels,
                                     uint32_t InputSampleRate, uint32_t Flags, uint32_t DeviceIndex,
                                     const FAudioEffectChain* pEffectChain) {
    const auto f = libraries().FAudio_CreateMasteringVoice;
    if (f) return f(audio, ppMasteringVoice, InputChannels, InputSampleRate, Flags, DeviceIndex, pEffectChain);
    if (ppMasteringVoice) *ppMasteringVoice = nullptr;
    return cNoAudioLibrary;
}

uint32_t FAudio_CreateSourceVoice(FAudio* audio, FAudioSourceVoice** ppSourceVoice,
                                  const FAudioWaveFormatEx* pSourceFormat, uint32_t Flags, float MaxFrequencyRatio,
                                  FAudioVoiceCallback* pCallback, const FAudioVoiceSends* pSendList,
                                  const FAudioEffectChain* pEffectChain) {
    const auto f = libraries().FAudio_CreateSourceVoice;
    if (f) return f(audio, ppSourceVoice, pSourceFormat, Flags, MaxFrequencyRatio, pCallback, pSendList, pEffectChain);
    if (ppSourceVoice) *ppSourceVoice = nullptr;
    return cNoAudioLibrary;
}

uint32_t FAudio_GetDeviceCount(FAudio* audio, uint32_t* pCount) {
    const auto f = libraries().FAudio_GetDeviceCount;
    if (f) return f(audio, pCount);
    // The count is set along with the error, so a caller that looks at the count alone finds no
    // device.
    if (pCount) *pCount = 0;
    return cNoAudioLibrary;
}

uint32_t FAudio_GetDeviceDetails(FAudio* audio, uint32_t Index, FAudioDeviceDetails* pDeviceDetails) {
    const auto f = libraries().FAudio_GetDeviceDetails;
    return f ? f(audio, Index, pDeviceDetails) : cNoAudioLibrary;
}

uint32_t FAudio_RegisterForCallbacks(FAudio* audio, FAudioEngineCallback* pCallback) {
    const auto f = libraries().FAudio_RegisterForCallbacks;
    return f ? f(audio, pCallback) : cNoAudioLibrary;
}

// Answers 0 rather than the error code: where no engine could be made, no reference is left to
// count.
uint32_t FAudio_Release(FAudio* audio) {
    const auto f = libraries().FAudio_Release;
    return f ? f(audio) : 0;
}

void FAudio_SetEngineProcedureEXT(FAudio* audio, FAudioEngineProcedureEXT clientEngineProc, void* user) {
    if (const auto f = libraries().FAudio_SetEngineProcedureEXT) f(audio, clientEngineProc, user);
}

void FAudio_StopEngine(FAudio* audio) {
    if (const auto f = libraries().FAudio_StopEngine) f(audio);
}

void FAudio_UnregisterForCallbacks(FAudio* audio, FAudioEngineCallback* pCallback) {
    if (const auto f = libraries().FAudio_UnregisterForCallbacks) f(audio, pCallback);
}
