#include "app/App_Wave.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_Streams.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/WaveformCache.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/SetNewWaveSettings_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "audio/forms/Wave_Extension.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/MainPass_Services.h"
#include "project/CommandList_Manager.h"
#include "services/AudioServices.h"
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
    TWaveMixerServices mixer = WaveMixerServices();
    if (!mixer.CreateStreamReaderManager)
        mixer.CreateStreamReaderManager = [](TWaveMixer& M) -> std::unique_ptr<IWaveMixerStreamReaderManager> {
            return std::make_unique<TQMX_AudioStreamReaderManager>(&M);
        };
    // The visual track's walk (when installed) runs after the wave track's.
    auto others = mixer.UpdateStreams;
    mixer.UpdateStreams = [others](TWaveMixer& M, IWaveMixerStreamReaderManager& Manager, int64_t Stamp) {
        WaveCommands_UpdateMixerStreams(M, Manager, Stamp);
        CallIfSet(others, M, Manager, Stamp);
    };
    SetWaveMixerServices(mixer);

    // A wave reference rebuilds the commands that move with it; other
    // commands go to whoever answered before.
    TCommandListmanagerServices commands = CommandListmanagerServices();
    auto otherCommands = commands.UpdateCommandsInProgressList;
    commands.UpdateCommandsInProgressList = [otherCommands](TCustomCommand* BaseCommand) {
        if (auto* wave = dynamic_cast<TWaveReferenceCommand*>(BaseCommand))
            return wave->UpdateCommandsInProgressList(wave, msmIdle, true, false);
        return CallOr(otherCommands, false, BaseCommand);
    };
    SetCommandListmanagerServices(commands);
    // The wave track's file dialog and its level meters in the main pass.
    TWaveSpurControlServices track = WaveSpurControlServices();
    track.OpenStreamingMediaFile = &OpenStreamingMediaFileDialog;
    SetWaveSpurControlServices(track);
    TMainPassServices pass = MainPassServices();
    pass.UpdateLevelMetersAndPlayerControls = [before = pass.UpdateLevelMetersAndPlayerControls](int64_t Position,
                                                                                                 int64_t IdleTime) {
        if (before) before(Position, IdleTime);
        if (GlobalMediaManager)
            UpdateWaveTrackLevelMeters(dynamic_cast<TMehrSpurControl*>(GlobalMediaManager->MehrSpurControl()),
                                       Position);
    };
    SetMainPassServices(pass);
}

void CreateWaveformCacheWorker() {
    if (!g_waveformCacheWorker) g_waveformCacheWorker = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
}

void FreeWaveformCacheWorker() { g_waveformCacheWorker.reset(); }

void CreateWaveDateiManager() {
    if (g_waveDateiManager) return;
    WaveDatei_Manager_UnitInitialization();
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
    WaveDatei_Manager_UnitFinalization();
}

void InstallAudioServices() {
    TAudioServices audio = AudioServices();
    audio.AudioGraphicDataCache = [] { return AudioGraphicDataCache; };
    SetAudioServices(audio);
}
