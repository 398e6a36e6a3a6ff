#include "app/App_Wave.h"
#include "app/App_MainPassRows.h"
#include "app/App_WaveTrackEditors.h"

#include "audio/AudioLibraries.h"
#include "audio/AudioLivePlayerWaveMixer.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_Streams.h"
#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/WaveformCache.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/SetNewWaveSettings_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "audio/forms/Wave_Extension.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/ZEL_ServicesCatalog.h"
#include "mainwindow/MainPass_Entries.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/PlatformSystemVolume.h"
#include "project/CommandList_Manager.h"
#include "services/AudioServices.h"
#include "services/SoundDevicesServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <memory>

namespace {
std::unique_ptr<TQMX_AudioGraphicDataStreamReaderManager> g_waveformCacheWorker;
std::unique_ptr<TGlobalWaveDateiManager> g_waveDateiManager;
std::unique_ptr<TForm_WaveEditor> g_waveEditor;

// The editor, made hidden on first use; null without the documents' list.
TForm_WaveEditor* waveEditorWindow() {
    if (!g_waveEditor && g_waveDateiManager)
        g_waveEditor = std::make_unique<TForm_WaveEditor>(g_waveDateiManager.get());
    return g_waveEditor.get();
}

// The file dialog of the streaming-media files; empty when cancelled.
QString OpenStreamingMediaFileDialog() {
    QStringList patterns;
    for (const TFileTypeDescr& type : StreamingMediaFileTypes)
        if (!type.Ending.isEmpty()) patterns << QLatin1Char('*') + type.Ending;
    const QString filter = QStringLiteral("Streaming media files (") + patterns.join(QLatin1Char(' ')) +
                           QStringLiteral(");;All files (*)");
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open a streaming media file..."),
                                        QString(), filter);
}
}  // namespace

void InstallWaveTrack() {
    RegisterWaveCommandClasses();
    RegisterWaveTrackExtension();
    // Wave references move with the other commands in progress.
    RegisterSubTrackCommandClass(&TWaveReferenceCommand::Class());
    // The wave track's level meters in the main pass.
    AddMainPassStep(cMainPassWaveTrackMeters, [](const TMainPassArgs& Pass) {
        if (!GlobalMediaManager) return;
        auto* control = dynamic_cast<TMehrSpurControl*>(GlobalMediaManager->MehrSpurControl());
        static TLevelMetersIdleGate gate;
        if (!gate.Due(control)) return;
        const bool tracksAtRest = UpdateWaveTrackLevelMeters(control, Pass.PlayPosition);
        gate.Updated(UpdateMasterLevelMeters(control, Pass.PlayPosition) && tracksAtRest);
    });
}

void CreateWaveformCacheWorker() {
    if (!g_waveformCacheWorker) g_waveformCacheWorker = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
}

void FreeWaveformCacheWorker() { g_waveformCacheWorker.reset(); }

void CreateWaveDateiManager() {
    if (g_waveDateiManager) return;
    WaveDatei_Manager_UnitInitialization();
    // The older wave units' device tables and data threads (the editor's
    // Play and Record).
    WavePlayer_UnitInitialization();
    WaveRecorder_UnitInitialization();
    g_waveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    GlobalWaveDateiManager = g_waveDateiManager.get();
    g_waveDateiManager->OpenEditorDocument = [](const QString& DateiName) -> TWaveDatei* {
        TForm_WaveEditor* editor = waveEditorWindow();
        TWaveEditControl* control = editor ? editor->OpenWaveFile(DateiName) : nullptr;
        return control ? control->WaveDatei() : nullptr;
    };
    g_waveDateiManager->AskNewWaveSettings = [](int& Spuren, int& SampleRate) {
        TSetNewWaveSettingsDialog dialog;
        dialog.Spuren = Spuren;
        dialog.SampleRate = SampleRate;
        if (!dialog.Execute()) return false;
        Spuren = dialog.Spuren;
        SampleRate = dialog.SampleRate;
        return true;
    };
}

void ShowWaveEditor() {
    TForm_WaveEditor* editor = waveEditorWindow();
    if (!editor) return;
    editor->show();
    editor->raise();
    editor->activateWindow();
}

TForm_WaveEditor* WaveEditor() { return g_waveEditor.get(); }

void FreeWaveDateiManager() {
    // The sheets' documents go before their list.
    g_waveEditor.reset();
    GlobalWaveDateiManager = nullptr;
    g_waveDateiManager.reset();
    WaveRecorder_UnitFinalization();
    WavePlayer_UnitFinalization();
    WaveDatei_Manager_UnitFinalization();
}

namespace {

TXAudio2Manager* soundDevicesEngine() {
    return GlobalMediaManager ? dynamic_cast<TXAudio2Manager*>(GlobalMediaManager->AudioEngineManager()) : nullptr;
}

TWaveMixer* soundDevicesMixer() { return TWaveMixer::GlobalWaveMixer.load(); }

TSoundChannelMatrix soundMatrixOf(const TQMX_AudioChannelMixerFactors& Factors) {
    TSoundChannelMatrix matrix{};
    for (int i = 0; i < cSoundMatrixChannels; ++i)
        for (int o = 0; o < cSoundMatrixChannels; ++o)
            matrix[size_t(i * cSoundMatrixChannels + o)] = Factors.Factor[i][o];
    return matrix;
}

}  // namespace

void InstallSoundDevicesServices() {
    static_assert(cSoundMatrixChannels == cAudioChannelMixerChannels);
    TSoundDevicesServices sound = SoundDevicesServices();
    sound.CreateBumperLevelMeter = &CreateBumperLevelMeter;
    sound.AudioDevicesCount = [] {
        TXAudio2Manager* engine = soundDevicesEngine();
        return engine ? engine->AudioDevicesCount() : 0;
    };
    sound.AudioDeviceDescr = [](int Index) {
        TXAudio2Manager* engine = soundDevicesEngine();
        return engine ? engine->AudioDeviceDescr(Index) : QStringLiteral("No Device (OFF)");
    };
    sound.AudioDeviceName = [](int Index) {
        TXAudio2Manager* engine = soundDevicesEngine();
        return engine ? engine->AudioDeviceName(Index) : QString();
    };
    sound.AudioEndpointsChangedTAG = [] {
        TXAudio2Manager* engine = soundDevicesEngine();
        return engine ? engine->AudioEndpointsChangedTAG() : 0;
    };
    sound.DevNAMEForWavePlayerNr = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        return mixer ? mixer->DevNAMEForWavePlayerNr(Index) : QString();
    };
    sound.SetDevNAMEForWavePlayerNr = [](int Index, const QString& Name) {
        if (TWaveMixer* mixer = soundDevicesMixer()) mixer->SetDevNAMEForWavePlayerNr(Index, Name);
    };
    sound.ActualDevDescrForWavePlayerNr = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        TXAudio2WavePlayer* player = mixer ? mixer->WavePlayer(Index) : nullptr;
        return player ? player->Actual_DevDescr() : QString();
    };
    sound.SpeakerConfigInfoForWavePlayerNr = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        TXAudio2WavePlayer* player = mixer ? mixer->WavePlayer(Index) : nullptr;
        return player ? player->Actual_DevSpeakerConfigInfoStr() : QString();
    };
    sound.AudioChannelModeForWavePlayerNr = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        return mixer ? int(mixer->AudioChannelModeForWavePlayerNr(Index)) : 0;
    };
    sound.SetAudioChannelModeForWavePlayerNr = [](int Index, int Mode) {
        if (TWaveMixer* mixer = soundDevicesMixer(); mixer && Mode >= acmmOneToOne && Mode <= acmmDownmixStereo)
            mixer->SetAudioChannelModeForWavePlayerNr(Index, TQMX_AudioChannelMixingMode(Mode));
    };
    sound.AudioChannelMixerFactors_User = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        return mixer ? soundMatrixOf(mixer->AudioChannelMixerFactors_User(Index)) : TSoundChannelMatrix{};
    };
    sound.SetAudioChannelMixerFactors_User = [](int Index, const TSoundChannelMatrix& Matrix) {
        TWaveMixer* mixer = soundDevicesMixer();
        if (!mixer) return;
        TQMX_AudioChannelMixerFactors factors;
        for (int i = 0; i < cSoundMatrixChannels; ++i)
            for (int o = 0; o < cSoundMatrixChannels; ++o)
                factors.Factor[i][o] = Matrix[size_t(i * cSoundMatrixChannels + o)];
        mixer->SetAudioChannelMixerFactors_User(Index, factors);
    };
    sound.AudioChannelMixerFactors_OneToOne = [] {
        TQMX_AudioChannelMixerFactors factors;
        TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&factors);
        return soundMatrixOf(factors);
    };
    sound.AudioChannelMixerFactors_Downmix_Stereo = [] {
        TQMX_AudioChannelMixerFactors factors;
        TXAudio2Manager::AudioChannelMixerFactors_Make_Downmix_Stereo(&factors);
        return soundMatrixOf(factors);
    };
    sound.OutputChannels = [] {
        TWaveMixer* mixer = soundDevicesMixer();
        return mixer ? mixer->Channels() : 2;
    };
    sound.DeviceChannelsForWavePlayerNr = [](int Index) {
        TWaveMixer* mixer = soundDevicesMixer();
        TXAudio2WavePlayer* player = mixer ? mixer->WavePlayer(Index) : nullptr;
        TXAudio2Manager* engine = soundDevicesEngine();
        TXAudio2Device* device = player && engine ? engine->AudioDevice(player->DevID()) : nullptr;
        return device ? device->Channels() : 2;
    };
    SetSoundDevicesServices(sound);
}

namespace {

// The waveform worker as the status pass shows it; none while it does not
// exist or while it is being destroyed.
std::optional<TMainWindowWorkerStatus> waveformWorkerStatus() {
    TQMX_AudioGraphicDataStreamReaderManager* worker = GlobalAudioGraphicDataStreamReaderManager.load();
    if (!worker || worker->IsDestroying()) return std::nullopt;
    TMainWindowWorkerStatus status;
    status.Paused = worker->Pause();
    status.Active = worker->IsActive();
    status.PausedOrWaiting = worker->PausedOrWaiting();
    status.FilesToDo = worker->Info_FilesToDo();
    status.LengthMS = worker->Info_ActualFileLength();
    status.PositionMS = worker->Info_ActualFilePosition();
    status.InfoText = worker->Info_ActualInfoStr();
    return status;
}

// A sample count at Rate (0: the wave mixer's current rate) as a timeline
// position. Without a mixer the rate a new mixer starts with stands in, so an
// older file's times are never collapsed to 0.
int64_t SampleToTimelinePosition(int64_t Samples, int Rate) {
    if (Rate <= 0) {
        const IWaveMixer* mixer = GlobalMediaManager ? GlobalMediaManager->GlobalWaveMixer() : nullptr;
        Rate = mixer ? mixer->GetSettings().SampleRate : 0;
        if (Rate <= 0) Rate = TWaveMixerSettings().SampleRate;
    }
    return TGlobalMediaManager::SampleToPosition(Samples, Rate);
}

}  // namespace

void InstallAudioServices() {
    TAudioServices audio = AudioServices();
    // Each wave mixer reads its streams through the audio stream readers; the
    // wave track's walk tells them which readers must exist.
    audio.CreateStreamReaderManager = [](TWaveMixer& M) -> std::unique_ptr<IWaveMixerStreamReaderManager> {
        return std::make_unique<TQMX_AudioStreamReaderManager>(&M);
    };
    audio.UpdateStreams = [](TWaveMixer& M, IWaveMixerStreamReaderManager& Manager, int64_t Stamp) {
        WaveCommands_UpdateMixerStreams(M, Manager, Stamp);
    };
    // The wave track's file dialog.
    audio.OpenStreamingMediaFile = &OpenStreamingMediaFileDialog;
    audio.AudioGraphicDataCache = [] { return AudioGraphicDataCache; };
    audio.AudioGraphicDataWorker = &waveformWorkerStatus;
    audio.RecreateAudioGraphicData = [](const QString& SourceFileName, int StreamIndex) {
        if (auto* cache = GlobalAudioGraphicDataStreamReaderManager.load(); cache && !SourceFileName.isEmpty())
            cache->AddOrRefreshAudioGraphicDataStream(SourceFileName, nullptr, StreamIndex);
    };
    // Live players: the main window's project access stops and releases them
    // (waiting at most 5 s each), the engine's return lets them play again.
    audio.LivePlayersKeepStopped = [](bool KeepStopped) {
        if (KeepStopped)
            TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_ALL_andKeepStoppedState(
                5000);
        else
            TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_All_EndKeepStoppedState(
                0, true);
    };
    audio.EndLivePlayersKeepStopped = [] {
        TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_Stop_All_EndKeepStoppedState(0, true);
    };
    audio.FreeAudioLivePlayerWaveMixerManager = [] { TAudioLivePlayerWaveMixer_Manager::FreeGlobal(); };
    audio.CreateLivePlayerMixer = [](TCustomCommand* Command, TQMX_StreamingMediaDataObject* Media,
                                     void* Player) -> std::unique_ptr<ILiveAudioPlayerMixer> {
        TGlobalMediaManager* manager = GlobalMediaManager;
        auto* engine = manager ? dynamic_cast<TXAudio2Manager*>(manager->AudioEngineManager()) : nullptr;
        if (!engine || !Command || !Media) return nullptr;
        return std::make_unique<TAudioLivePlayerWaveMixer>(engine, Command, Media, Player);
    };
    // "Refresh audio graphicdata" rebuilds the waveform cache of an audio
    // command's file.
    audio.RefreshAudioGraphicData = [](TCustomCommand* command) {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        TQMX_StreamingMediaDataObject* media = wave ? wave->StreamingMediaDataObject() : nullptr;
        TQMX_AudioGraphicDataStreamReaderManager* cache = GlobalAudioGraphicDataStreamReaderManager.load();
        if (!media || !cache || media->SourceType() != smstFileNameURL || media->FUseLiveClock) return false;
        const QString source = media->SourceName();
        return !source.isEmpty() && cache->AddOrRefreshAudioGraphicDataStream(source, wave, media->AudioSourceIndex());
    };
    // The quiet bracket around tab changes: the main mixer's players stop
    // with it and start again at its end (each under the engine's lock).
    audio.StopWavePlayers = [] {
        if (TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load()) mixer->DeInitialize();
    };
    audio.RestartWavePlayers = [] {
        if (TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load()) mixer->CheckInitialize();
    };
    audio.OutputFormatDescription = [] {
        TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
        return mixer ? mixer->GetCurrentOutputFormatDescription() : QString();
    };
    audio.WaveMixerInformations = [] {
        TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
        return mixer ? mixer->GetInformations() : QString();
    };
    // The split at the locator reaches the audio commands here.
    audio.WaveValues = [](TCustomCommand* command) -> std::optional<TWaveSplitValues> {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave) return std::nullopt;
        return TWaveSplitValues{wave->PossibleStartZeit(), wave->PossibleDauer(), wave->PlayFromPosition(),
                                wave->FadeIn(), wave->FadeOut()};
    };
    audio.ApplyWaveValues = [](TCustomCommand* command, const TWaveSplitValues& values) {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave) return;
        // The fade-out is clamped to the duration: set before a shortening
        // and again after a lengthening.
        wave->SetFadeOut(values.FadeOut);
        wave->SetStartZeit(values.PossibleStart);
        wave->SetDauer(values.Duration);
        wave->SetFadeOut(values.FadeOut);
    };
    audio.CreateWaveCommand = [](TCustomCommand* command, const TWaveSplitValues& values) -> TCustomCommand* {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave || !wave->ParentCommandListManager()) return nullptr;
        auto* created = new TWaveReferenceCommand(wave->ParentCommandListManager());
        created->SetAddress(wave->Address());
        created->SetStartZeit(values.PossibleStart);
        created->SetWaveDateiName(wave->WaveDateiName());
        created->SetDauer(values.Duration);
        created->SetPlayFromPosition(values.PlayFromPos);
        created->SetFadeIn(0);
        created->SetFadeOut(values.FadeOut);
        created->SetVolumeL(wave->VolumeL());
        created->SetVolumeR(wave->VolumeR());
        created->GetParentCommandList();
        return created;
    };
    // The system mixer: the sound server's default sink, else ALSA's master
    // element (a mixer set before, as by a test, is kept). Without either the
    // four entries stay unset and the main window shows that there is none.
    // While the opening started beside the start-up is pending they stay
    // unset too: TakeSystemMixer sets them (and logs) once it is taken.
    if (!SystemMixerOpeningPending()) {
        if (!SystemMixerPresent() && !SystemMixerOpeningTaken()) SetSystemMixer(OpenSystemMixer());
        if (SystemMixerPresent()) {
            audio.SystemVolume = [] { return GetSystemMasterVolume(); };
            audio.SetSystemVolume = [](int Value) { SetSystemMasterVolume(Value); };
            audio.SystemMute = [] { return GetSystemMasterMute(); };
            audio.SetSystemMute = [](bool Value) { SetSystemMasterMute(Value); };
            GlobalApplicationHintText(QStringLiteral("System master volume: ") + SystemMixerDescription(), true);
        } else {
            GlobalApplicationHintText(QStringLiteral("System master volume: this machine has no system mixer (no "
                                                     "sound server sink, no ALSA master element)"),
                                      true);
        }
    }

    // The instance link and the open project: the wave mixer's mutes of the
    // wave addresses.
    audio.WaveAddressMuted = [](int Address) {
        TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
        return mixer ? mixer->MutedForAddress(Address) : true;
    };
    audio.SetWaveAddressMuted = [](int Address, bool Value) {
        if (TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load()) mixer->SetMutedForAddress(Address, Value);
    };
    // The project model's sample counts of older files.
    audio.SampleToPosition = &SampleToTimelinePosition;
    // A wave reference rebuilds the commands that move with it.
    audio.WaveReferenceUpdateCommandsInProgressList = [](TCustomCommand* BaseCommand) {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(BaseCommand);
        return wave && wave->UpdateCommandsInProgressList(wave, msmIdle, true, false);
    };
    SetAudioServices(audio);
}

void TakeSystemMixer() {
    if (!TakeOpenedSystemMixer()) return;
    // The four entries, as the rest of the audio subsystem's registration
    // (the services catalogue records the fill as its).
    ZelSetFillingSubsystem(QStringLiteral("audio"));
    InstallAudioServices();
    ZelSetFillingSubsystem(QString());
}

void RegisterAudio() {
    InstallSoundDevicesServices();
    InstallAudioServices();
    RegisterWaveTrackCommandEditors();
}
