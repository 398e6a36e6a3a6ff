/*
 * Runs a window with one sheet per wave file, each with a scroll bar and a wave control, where the
 * marked area can be edited, played or recorded anew. The actions work on the control of the
 * current sheet, and UpdateActions derives what is enabled from that control and from the player
 * and recorder states. The block callbacks share atomic document pointers and positions with the
 * form. A callback does nothing while its pointer is null, so the pointer is set before a stream
 * starts and cleared once it was told to stop. A recording ends in StopWave, which trims the file
 * and opens it as a sheet.
 */
#include "audio/forms/Form_WaveEditor.h"

#include "audio/WaveDatei_Manager.h"
#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"
#include "audio/forms/FadeSettings_DLG.h"
#include "audio/forms/WaveInTreiber_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/ScrollZoomBereichBar.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

TForm_WaveEditor::TForm_WaveEditor(TDataFileList* List, QWidget* AOwner) : TForm_Editor(AOwner), FList(List) {
    FUsesWindowManager = false;
    setObjectName(QStringLiteral("Form_WaveEditor"));
    setWindowTitle(QStringLiteral("Wave editor"));
    // A window beside the main one: the program ends with its main window,
    // also while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    Panel_BaseContent->setEnabled(true);
    resize(900, 400);

    // Each action is added to the form itself, because a shortcut with this context works only
    // while the focus is in a widget that owns the action or in one of its children. Without a Key
    // the action has no shortcut.
    const auto make = [this](const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
        auto* action = new QAction(Caption, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcut(Key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    Action_Open = make("Action_WaveEditor_Open", QStringLiteral("Open..."), QKeySequence::Open);
    Action_Close = make("Action_WaveEditor_Close", QStringLiteral("Close"));
    Action_Delete = make("Action_WaveEditor_Delete", QStringLiteral("Delete"), QKeySequence::Delete);
    Action_Silence = make("Action_WaveEditor_Silence", QStringLiteral("Silence"));
    Action_Fade = make("Action_WaveEditor_Fade", QStringLiteral("Fade..."));
    Action_Normalize = make("Action_WaveEditor_Normalize", QStringLiteral("Normalize..."));
    Action_SwitchDisplay = make("Action_WaveEditor_SwitchDisplay", QStringLiteral("Bars / line"));
    Action_ShowAll = make("Action_WaveEditor_ShowAll", QStringLiteral("Show whole file"));
    Action_Play = make("Action_WaveEditor_Play", QStringLiteral("Play"), QKeySequence(Qt::Key_Space));
    Action_Record = make("Action_WaveEditor_Record", QStringLiteral("Record..."));
    Action_Stop = make("Action_WaveEditor_Stop", QStringLiteral("Stop"), QKeySequence(Qt::Key_Escape));
    Action_WaveInDevices = make("Action_WaveEditor_WaveInDevices", QStringLiteral("WaveIN-Devices..."));
    connect(Action_Play, &QAction::triggered, this, [this] { PlayWave(); });
    connect(Action_Record, &QAction::triggered, this, [this] { RecordWave(); });
    connect(Action_Stop, &QAction::triggered, this, [this] { StopWave(); });
    connect(Action_WaveInDevices, &QAction::triggered, this, [] { GlobalWaveInTreiberDialog().Execute(); });
    connect(Action_Open, &QAction::triggered, this, [this] { OpenClick(); });
    connect(Action_Close, &QAction::triggered, this, [this] {
        Close_ActiveSheet();
        UpdateActions();
    });
    connect(Action_Delete, &QAction::triggered, this, [this] { DeleteArea(); });
    connect(Action_Silence, &QAction::triggered, this, [this] { SilenceArea(); });
    connect(Action_Fade, &QAction::triggered, this, [this] { FadeArea(); });
    connect(Action_Normalize, &QAction::triggered, this, [this] { NormalizeArea(); });
    // The control is looked up at each trigger, not captured, since the current sheet changes and
    // there may be none.
    connect(Action_SwitchDisplay, &QAction::triggered, this, [this] {
        if (TWaveEditControl* control = AssignedWaveEditControl()) control->Darstellungsmethode_Umschalten();
    });
    connect(Action_ShowAll, &QAction::triggered, this, [this] {
        if (TWaveEditControl* control = AssignedWaveEditControl()) {
            control->SetSampleBereich(control->WaveDatei()->WaveDateiSamples());
            control->SetSamplePos_links(0);
        }
    });

    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar_WaveEditor"));
    QMenu* file = MenuBar->addMenu(QStringLiteral("File"));
    file->addAction(Action_Open);
    file->addAction(Action_Close);
    QMenu* edit = MenuBar->addMenu(QStringLiteral("Edit"));
    QMenu* transport = MenuBar->addMenu(QStringLiteral("Transport"));
    transport->addAction(Action_Play);
    transport->addAction(Action_Record);
    transport->addAction(Action_Stop);
    transport->addSeparator();
    transport->addAction(Action_WaveInDevices);
    PopupMenu_Wave = new QMenu(this);
    PopupMenu_Wave->setObjectName(QStringLiteral("PopupMenu_Wave"));
    // The menu bar and the context menu share the same action objects, so one setEnabled in
    // UpdateActions covers both.
    for (QMenu* menu : {edit, PopupMenu_Wave}) {
        menu->addAction(Action_Delete);
        menu->addAction(Action_Silence);
        menu->addAction(Action_Fade);
        menu->addAction(Action_Normalize);
        menu->addSeparator();
        menu->addAction(Action_SwitchDisplay);
        menu->addAction(Action_ShowAll);
    }
    // Index 0 puts the menu bar above the content that the base class laid out. With a layout of
    // another kind, the bar remains a plain child of the form.
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(0, MenuBar);
    UpdateActions();
}

// The callbacks capture this, so both streams are stopped while the members still exist; members
// are destroyed only after this body.
TForm_WaveEditor::~TForm_WaveEditor() { StopWave(); }

namespace {

// The first child of that class; the controls declare no meta-object of
// their own, so their class is told by dynamic_cast.
template <class T>
T* waveEditorChild(QWidget* Sheet) {
    // The null test covers a page control without pages, whose currentWidget() is null.
    // AssignedWaveEditControl then returns null too, and its callers test for that.
    if (!Sheet) return nullptr;
    for (QWidget* child : Sheet->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

}  // namespace

TWaveEditControl* TForm_WaveEditor::WaveEditControlOf(QWidget* Sheet) {
    return waveEditorChild<TWaveEditControl>(Sheet);
}

TScrollZoomBereichBar* TForm_WaveEditor::ScrollBarOf(QWidget* Sheet) {
    return waveEditorChild<TScrollZoomBereichBar>(Sheet);
}

TWaveEditControl* TForm_WaveEditor::AssignedWaveEditControl() const {
    return WaveEditControlOf(PageControl_Dateien->currentWidget());
}

// Extends the base sheet with the bar and the control. The result is null when the base makes no
// sheet or the file cannot be loaded, so a sheet that is returned has a document.
TDateiSheet* TForm_WaveEditor::Sheet_Open(const QString& DName) {
    TDateiSheet* sheet = TForm_Editor::Sheet_Open(DName);
    if (!sheet) return nullptr;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new TScrollZoomBereichBar(sheet);
    bar->setObjectName(QStringLiteral("ScrollZoomBar_Wave"));
    auto* control = new TWaveEditControl(sheet, FList);
    control->setObjectName(QStringLiteral("WaveEditControl"));
    control->PopupMenu = PopupMenu_Wave;
    layout->addWidget(bar);
    layout->addWidget(control, 1);
    control->SetDateiName(DName);
    // An empty name after SetDateiName means that the file was not taken. The base class has
    // already made the sheet by then, so it is closed again here, before the close handler below
    // is attached.
    if (control->DateiName().isEmpty()) {
        Sheet_Close(DName);
        UpdateActions();
        return nullptr;
    }
    bar->SampleRate = int(control->WaveDatei()->SampleRate());
    control->SetScrollZoomBar(bar);
    // The bar's own changes move the view; what the view pushes into the bar
    // comes back with the write-back switched off.
    const auto take = [bar, control](QObject*, int64_t, int64_t) {
        if (bar->Aktualisiere_WaveView()) control->TakeScrollZoomBar();
    };
    bar->OnPositionChanged = take;
    bar->OnBereichChanged = take;
    // The edit actions depend on whether an area is marked, so each move of a marker refreshes
    // them.
    control->OnMoveMarkedSampleStart = [this](QObject*) { UpdateActions(); };
    control->OnMoveMarkedSampleStop = [this](QObject*) { UpdateActions(); };
    // A document somebody else still refers to keeps its sheet; one that
    // plays stops first.
    sheet->OnCloseQuery = [this, control](QObject*, bool& CanClose) {
        if (control->WaveDatei() && control->WaveDatei()->ReferenceCount() > 1) {
            CanClose = false;
            return;
        }
        // Only the sheet whose document is playing stops the player; closing another one lets it
        // run on. Without the stop, the fill callback would keep a pointer to a document that goes
        // with its sheet.
        if (control->WaveDatei() && FPlayDatei.load() == control->WaveDatei()) StopWave();
    };
    sheet->setToolTip(control->DateiName());
    UpdateActions();
    return sheet;
}

TWaveEditControl* TForm_WaveEditor::OpenWaveFile(const QString& FileName) {
    if (FileName.isEmpty()) return nullptr;
    // The absolute path is the key of a sheet, so a file named relatively finds the sheet that is
    // already open instead of getting a second one.
    const QString path = QFileInfo(FileName).absoluteFilePath();
    if (SelectDatei(path)) return AssignedWaveEditControl();
    if (!Sheet_Open(path)) return nullptr;
    return AssignedWaveEditControl();
}

void TForm_WaveEditor::OpenClick() {
    // A handler in OnAskFileName replaces the file dialog. An empty answer, as after a cancel,
    // opens nothing.
    const QString name = OnAskFileName
                             ? OnAskFileName()
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Open a wave file..."), QString(),
                                                            QStringLiteral("WAV files (*.wav *.WAV)"));
    if (!name.isEmpty()) OpenWaveFile(name);
}

void TForm_WaveEditor::Verbinde() {
    TForm_Editor::Verbinde();
    UpdateActions();
}

// Has to run after whatever changes the sheet, the marked area or a stream state, as the actions
// do not follow these by themselves. While a stream runs, only closing, the display actions and
// Stop can be enabled.
void TForm_WaveEditor::UpdateActions() {
    TWaveEditControl* control = AssignedWaveEditControl();
    // A document opens for writing with its first write.
    // Nothing edits the file that plays or records.
    const bool area = control && !control->AreaEmpty() && !Playing() && !Recording();
    Action_Close->setEnabled(control != nullptr);
    Action_Delete->setEnabled(area);
    Action_Silence->setEnabled(area);
    Action_Fade->setEnabled(area);
    Action_Normalize->setEnabled(area);
    Action_SwitchDisplay->setEnabled(control != nullptr);
    Action_ShowAll->setEnabled(control != nullptr);
    const bool busy = Playing() || Recording();
    Action_Play->setEnabled(control != nullptr && !busy);
    Action_Record->setEnabled(!busy);
    Action_Stop->setEnabled(busy);
    Action_WaveInDevices->setEnabled(!busy);
}

// ---------------------------------------------------------------------------
// Playing and recording
// ---------------------------------------------------------------------------

bool TForm_WaveEditor::Playing() const { return FPlayer && FPlayer->Status() == msPlaying; }

// Also false before the first recording, since the recorder is made on demand.
bool TForm_WaveEditor::Recording() const { return FRecorder && FRecorder->Status() == msRecording; }

bool TForm_WaveEditor::PlayWave() {
    TWaveEditControl* control = AssignedWaveEditControl();
    if (!control || !control->WaveDatei() || Playing() || Recording()) return false;
    TWaveDatei* doc = control->WaveDatei();
    if (!FPlayer) {
        FPlayer = std::make_unique<TWaveplayer>();
        // Set once, when the player is made. The callback therefore captures no document and reads
        // FPlayDatei on every block, so the same player serves whichever file is played next.
        FPlayer->FillWaveDataBlockProc = [this](TWaveplayer*, void* WaveData, int WaveDataSize, int& neueSamples,
                                                int& neueBytes, bool&) {
            TWaveDatei* playing = FPlayDatei.load();
            if (!playing) return;
            const int64_t align = std::max<int64_t>(1, playing->Bytes_per_Sample());
            const int64_t pos = FPlayPos.load();
            // Full blocks are cut at the end of the range. With 4 bytes per frame, a block of 4096
            // bytes has room for 1024 frames; if 300 remain before FPlayEnd, 300 are read and 1200
            // bytes reported. At the end the counts are left as they came in.
            const int64_t frames = std::min<int64_t>(WaveDataSize / align, FPlayEnd - pos);
            if (frames <= 0) return;
            const int64_t read = playing->ReadSamples(pos, frames, WaveData, WaveDataSize);
            // Advances by what was really read, so a short read does not skip frames.
            FPlayPos.store(pos + read);
            neueSamples = int(read);
            neueBytes = int(read * align);
        };
        FPlayer->OnStopPlaying = [this](TWaveplayer* P) {
            P->SetStatus(msStopped);
            FPlayDatei.store(nullptr);
            UpdateActions();
        };
    }
    const bool area = !control->AreaEmpty();
    // The markers may stand in either order: a start of 5000 and a stop of 2000 play frames 2000
    // to 4999, as the end is exclusive. Without a marked area the whole file plays.
    FPlayPos.store(area ? std::min(control->MarkedSampleStart(), control->MarkedSampleStop()) : 0);
    FPlayEnd.store(area ? std::max(control->MarkedSampleStart(), control->MarkedSampleStop())
                        : doc->WaveDateiSamples());
    // Stored after position and end, so that a callback which sees the document also sees its
    // range.
    FPlayDatei.store(doc);
    if (!FPlayer->Initialize(TWaveplayer::cWaveMapper, doc->Channels(), int(doc->SampleRate()))) {
        GlobalApplicationHintText(QStringLiteral("Wave editor: the output refused ") + doc->WaveDateiName(), true);
        FPlayDatei.store(nullptr);
        return false;
    }
    FPlayer->SetStatus(msPlaying);
    UpdateActions();
    return Playing();
}

bool TForm_WaveEditor::RecordWave() {
    if (Playing() || Recording()) return false;
    const QString name = OnAskRecordFileName
                             ? OnAskRecordFileName()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("Record into a new wave file..."),
                                                            QString(), QStringLiteral("WAV files (*.wav *.WAV)"));
    if (name.isEmpty()) return false;
    // A file shown in a sheet is not overwritten. SelectDatei brings that sheet to the front as
    // well, so the user sees which one the hint means.
    if (SelectDatei(QFileInfo(name).absoluteFilePath())) {
        GlobalApplicationHintText(QStringLiteral("Wave editor: close [") + name + QStringLiteral("] to record into it"),
                                  true);
        return false;
    }
    // The new file's channels and rate, asked as for any new wave file.
    auto doc = std::make_unique<TWaveDatei>(nullptr);
    int spuren = 0, rate = 0;
    auto* manager = dynamic_cast<TGlobalWaveDateiManager*>(FList);
    // Channels and rate come from the manager's callback. Without such a manager or callback, or
    // when it declines, recording ends here, before any file is created.
    if (!manager || !manager->AskNewWaveSettings || !manager->AskNewWaveSettings(spuren, rate)) return false;
    if (!doc->CreateWaveDatei(QFileInfo(name).absoluteFilePath(), spuren, rate, true)) {
        GlobalApplicationHintText(QStringLiteral("Wave editor: cannot create ") + name, true);
        return false;
    }
    doc->OpenFiles(QFileInfo(name).absoluteFilePath());
    // FRecordDatei owns the new document; FRecordTarget is a plain pointer to it for the flush
    // callback and must be cleared before the owner lets go.
    FRecordDatei = std::move(doc);
    FRecordTarget.store(FRecordDatei.get());
    FRecordedFrames.store(0);
    FRecordWriteFailed.store(false);
    if (!FRecorder) {
        FRecorder = std::make_unique<TWaveRecorder>();
        FRecorder->FlushWaveDataBlockProc = [this](TWaveRecorder*, void* WaveData, int32_t& WaveDataSize) {
            TWaveDatei* target = FRecordTarget.load();
            if (!target || FRecordWriteFailed.load()) return;
            const int64_t align = std::max<int64_t>(1, target->Bytes_per_Sample());
            const int64_t frames = WaveDataSize / align;
            // Blocks are appended at the count of frames written so far. If 1000 of 1024 frames
            // are written, the count grows by 1000 and the flag makes the callback ignore later
            // blocks, so no gap arises in the file.
            const int64_t written = target->WriteSamples(FRecordedFrames.load(), frames, WaveData, WaveDataSize);
            FRecordedFrames.fetch_add(written);
            if (written < frames) FRecordWriteFailed.store(true);
        };
        // A stop that the recorder reports itself takes the same way as the Stop action, so the
        // file is finished in both cases.
        FRecorder->OnStopRecording = [this](TWaveRecorder*) { StopWave(); };
    }
    if (!FRecorder->Initialize(GlobalWaveInTreiberDialog().FDevID, spuren, rate)) {
        GlobalApplicationHintText(QStringLiteral("Wave editor: the input refused the format"), true);
        FRecordTarget.store(nullptr);
        FRecordDatei.reset();
        return false;
    }
    FRecorder->SetStatus(msRecording);
    UpdateActions();
    // The state is asked again because SetStatus reports no result here; if recording did not
    // start, the document is let go and the caller gets false.
    if (Recording()) return true;
    FRecordTarget.store(nullptr);
    FRecordDatei.reset();
    return false;
}

// Ends whichever stream is active and may be called when none is. The recorder part depends on
// FRecordDatei, which is moved out below, so a later call does not finish the same file twice.
void TForm_WaveEditor::StopWave() {
    if (FPlayer && FPlayer->Status() != msClosed) FPlayer->SetStatus(msStopped);
    FPlayDatei.store(nullptr);
    if (FRecorder && FRecordDatei) {
        FRecorder->SetStatus(msStopped);
        FRecordTarget.store(nullptr);
        // The new file holds what was recorded; fewer frames than it was
        // made with leave its silent tail out.
        std::unique_ptr<TWaveDatei> doc = std::move(FRecordDatei);
        // Read after the recorder was told to stop, so that its last blocks are counted. With a
        // data offset of 44, 1000 frames and 4 bytes per frame, the file is cut to 4044 bytes.
        const int64_t frames = FRecordedFrames.load();
        if (frames < doc->WaveDateiSamples())
            doc->TruncateWaveFile(doc->WaveDataOffset() + frames * doc->Bytes_per_Sample());
        if (FRecordWriteFailed.load())
            GlobalApplicationHintText(QStringLiteral("Wave editor: recording into [") + doc->WaveDateiName() +
                                          QStringLiteral("] stopped writing, the drive refused more"),
                                      true);
        // The name is copied before the document is released, and the release comes before
        // OpenWaveFile, so the new sheet does not open a file that the recording still holds.
        const QString name = doc->WaveDateiName();
        doc.reset();
        if (!name.isEmpty()) OpenWaveFile(name);
    }
    UpdateActions();
}

// False when no sheet is open or nothing is marked. The actions are refreshed afterwards because
// the marked area they depend on may have changed.
bool TForm_WaveEditor::DeleteArea() {
    TWaveEditControl* control = AssignedWaveEditControl();
    if (!control || control->AreaEmpty()) return false;
    const bool done = control->DeleteMarkedSamples();
    UpdateActions();
    return done;
}

bool TForm_WaveEditor::SilenceArea() {
    TWaveEditControl* control = AssignedWaveEditControl();
    if (!control || control->AreaEmpty()) return false;
    return control->SilentMarkedSamples();
}

bool TForm_WaveEditor::FadeArea() {
    TWaveEditControl* control = AssignedWaveEditControl();
    if (!control || control->AreaEmpty()) return false;
    // Execute returns only after the dialog is closed; on a cancel the samples are not touched.
    TFadeSettingsDialog& dialog = FadeSettingsDialog();
    if (!dialog.Execute()) return false;
    const bool done = control->WaveDatei()->FadeSamples(control->MarkedSampleStart(), control->MarkedSampleStop(),
                                                        dialog.FromPromille, dialog.ToPromille);
    // FadeSamples works on the document and not through the control, so the control is told to
    // redraw over the widest range, also when the result is false.
    control->Neuzeichnen(0, INT32_MAX);
    return done;
}

bool TForm_WaveEditor::NormalizeArea() {
    TWaveEditControl* control = AssignedWaveEditControl();
    if (!control || control->AreaEmpty()) return false;
    TNormalizeSettingsDialog& dialog = NormalizeSettingsDialog();
    if (!dialog.Execute()) return false;
    int64_t maxPos = 0;
    // SelectedValue is a permille factor or an absolute level, and MaxValueSelected tells which:
    // 1000 with false is relative, 32767 with true is absolute. The two have to be passed
    // together.
    const bool done = control->WaveDatei()->NormalizeSamples(control->MarkedSampleStart(), control->MarkedSampleStop(),
                                                             dialog.SelectedValue, dialog.MaxValueSelected, maxPos);
    control->Neuzeichnen(0, INT32_MAX);
    return done;
}

#include "moc_Form_WaveEditor.cpp"
