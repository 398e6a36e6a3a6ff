#include "app/App_MainWindowStatus.h"

#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/ConsoleOutput.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Info.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "network/Frame_ZELLANClient.h"
#include "network/ZEL_LANConnectionManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>

#include <atomic>
#include <exception>

namespace {

// The main window as the log routine sees it from any thread: set on the
// main thread when the window is tied in, cleared when it is destroyed.
std::atomic<bool> g_statusMainWindowAlive{false};

QLabel* statusBarLabel() {
    TFormMehrspurEditor* window = TFormMehrspurEditor::Instance();
    TMainWindowStatusArea* area = window ? window->StatusArea() : nullptr;
    return area ? area->StatusBar_Infos : nullptr;
}

void fillLogRoutineEntries(TMainWindowServices& log) {
    log.ShowStatusBarHint = [](const QString& Text, const QString& Hint) {
        if (QLabel* label = statusBarLabel()) {
            label->setText(Text);
            label->setToolTip(Hint);
        }
    };
    log.RepaintStatusBar = [] {
        if (QLabel* label = statusBarLabel()) label->repaint();
    };
    // Every line also goes to the console; the window layer redraws the
    // status first in every redraw.
    log.ConsoleLine = [](const QString& Line) { ConsoleWriteLine(Line.toUtf8()); };
    log.StatusRedraw = &UpdateStatusBarHint;
}

void installLogRoutine() {
    // The log window shows the newest lines from the main pass's window
    // group; it is a tools window, so no dialog list runs its idle work.
    AddMainPassEntry(TMainPassStep::LogWindow, [](const TMainPassArgs& Pass) {
        if (auto* window = qobject_cast<TFormInfos*>(StartupManager_Form(QStringLiteral("TFormInfos"))))
            window->IdleAction(Pass.Sender, Pass.Time);
    });
}

// The codec scan's check of one command: a load-object command whose media
// streams audio or video from a named source is probed again; its stream
// configuration changed when the media no longer equals a copy taken before.
TCodecCheckResult checkUsedCodecsOfCommand(TCustomCommand* Command) {
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
    TQMX_StreamingMediaDataObject* media = load ? load->StreamingMediaDataObject() : nullptr;
    if (!media || (!media->StreamAudio() && !media->StreamVideo()) || media->SourceName().isEmpty())
        return TCodecCheckResult::NotChecked;
    TQMX_StreamingMediaDataObject before(media);
    if (TQMX_MediaInformator* informator = media->MediaInformator()) informator->SetNeedsUpdateData(true);
    try {
        media->CheckForUpdate();
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("Checking used codecs of ") + media->SourceName() +
                                      QStringLiteral(" exception: ") + QString::fromUtf8(e.what()),
                                  true);
    }
    return media->SameDataAs(&before, false, true, true, true) ? TCodecCheckResult::Unchanged
                                                               : TCodecCheckResult::Changed;
}

void fillMissingMediaEntries(TMainWindowServices& services) {
    // The media informator asks again until the answer is a file or a
    // cancel: every answer without a file counts as a cancel, or a file the
    // user gave up on would be asked for without end.
    services.FileNotFoundExecute = [](QString& FileName, bool& Canceled) {
        Canceled = true;
        if (!FileNotFoundDLG) return false;
        QFileDialog files(nullptr, QStringLiteral("Open media file"));
        files.setFileMode(QFileDialog::ExistingFile);
        const bool found = FileNotFoundDLG->Execute(FileName, &files, false, true, true, true, true);
        Canceled = !found;
        return found;
    };

    services.ResetOutputCursor = [] {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->CheckCursorVisibility(true);
    };
}

}  // namespace

void AttachMainWindowStatus(TFormMehrspurEditor* Window) {
    if (!Window) return;
    g_statusMainWindowAlive.store(true);
    QObject::connect(Window, &QObject::destroyed, [] { g_statusMainWindowAlive.store(false); });
    if (auto* pause = Window->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_AGD_Pause")))
        QObject::connect(pause, &QAbstractButton::clicked, Window, [pause] {
            if (TQMX_AudioGraphicDataStreamReaderManager* worker = GlobalAudioGraphicDataStreamReaderManager.load())
                worker->SetPause(pause->isChecked());
        });
}

void SyncLogWindowSwitches() {
    auto* log = qobject_cast<TFormInfos*>(StartupManager_Form(QStringLiteral("TFormInfos")));
    if (!log || !ZEL_RemoteCommands_Manager) return;
    // As the window's own start: the execution switch first, then the
    // unknown-command switch; every change of the box sets both.
    log->CheckBox_Log_InputOutput->setChecked(ZEL_RemoteCommands_Manager->Log_CommandExecution);
    log->CheckBox_Log_InputOutput->setChecked(ZEL_RemoteCommands_Manager->Log_UnknownCommands);
}

void InstallMainWindowStatus() {
    installLogRoutine();

    TStartupServices steps = StartupServices();
    steps.TFormMehrspurEditor = [create = steps.TFormMehrspurEditor]() -> QObject* {
        QObject* made = create ? create() : nullptr;
        AttachMainWindowStatus(qobject_cast<TFormMehrspurEditor*>(made));
        return made;
    };
    SetStartupServices(steps);
}

bool MainWindowStatusAttached() { return g_statusMainWindowAlive.load(); }

void FillMainWindowStatusEntries(TControlTrackServices& S) {
    // The log window's "Log data in- / output" box and the interpreter's
    // two logging switches.
    S.Log_CommandExecution = [] {
        return ZEL_RemoteCommands_Manager && ZEL_RemoteCommands_Manager->Log_CommandExecution;
    };
    S.Log_UnknownCommands = [] {
        return ZEL_RemoteCommands_Manager && ZEL_RemoteCommands_Manager->Log_UnknownCommands;
    };
    S.SetRemoteCommandLogging = [](bool Value) {
        if (!ZEL_RemoteCommands_Manager) return;
        ZEL_RemoteCommands_Manager->Log_CommandExecution = Value;
        ZEL_RemoteCommands_Manager->Log_UnknownCommands = Value;
    };
}

void FillMainWindowStatusEntries(TMainWindowServices& S) {
    fillLogRoutineEntries(S);
    fillMissingMediaEntries(S);
}

void FillMainWindowStatusEntries(TMediaSourcesServices& S) { S.CheckUsedCodecs = &checkUsedCodecsOfCommand; }
