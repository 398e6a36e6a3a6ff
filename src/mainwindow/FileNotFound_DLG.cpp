/*
 * Settles what to do about a file that is missing: find it through the search path, ask the user,
 * or skip it. TFileNotFoundDLG::Execute first takes the answers that need no question, then shows
 * a TForm_FileNotFoundDLG in a loop until the answer is OK or cancel. The form's buttons and its
 * countdown end a round through SetModalResult, and Execute reads the name back from the edit
 * field. Two lists in the service carry cancellations from one call to the next: one of file
 * names, one of file endings.
 */
#include "mainwindow/FileNotFound_DLG.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "project/SearchPath_Manager.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Null until CreateFileNotFoundDLG has run and again after FreeFileNotFoundDLG.
TFileNotFoundDLG* FileNotFoundDLG = nullptr;

namespace {

const QString FileNotFoundLogSource = QStringLiteral("File not found dialog: ");

// The media manager loads a project, a macro, commands or an undo step.
bool FileNotFoundMediaManagerLoading() { return GlobalMediaManager && GlobalMediaManager->IsLoading(); }

QPushButton* FileNotFoundButton(QWidget* Parent, const QString& Caption, const QString& Hint) {
    auto* B = new QPushButton(Caption, Parent);
    B->setToolTip(Hint);
    // With auto-default on, a focused button in a dialog would become the one that Enter presses.
    B->setAutoDefault(false);
    return B;
}

}  // namespace

// --- the form -------------------------------------------------------------------

TForm_FileNotFoundDLG::TForm_FileNotFoundDLG(TFileNotFoundDLG* Service, QWidget* AOwner)
    : TForm_ZuzezuvoDLG(AOwner), FService(Service) {
    setWindowTitle(QStringLiteral("File not found"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setMinimumWidth(500);
    // The height can move only between 107 and 114 pixels; the width has a lower limit only.
    setMinimumHeight(107);
    setMaximumHeight(114);
    resize(640, 110);

    auto* Content = new QVBoxLayout(Panel_All_Settings);
    Content->setContentsMargins(8, 4, 8, 2);
    Content->setSpacing(2);
    Label_FileToSearch = new QLabel(Panel_All_Settings);
    // Plain text, so a file name containing something like "<b>" is shown literally and not read
    // as markup.
    Label_FileToSearch->setTextFormat(Qt::PlainText);
    Content->addWidget(Label_FileToSearch);
    Edit_FileName = new QLineEdit(Panel_All_Settings);
    Content->addWidget(Edit_FileName);

    Button_OK->setText(QStringLiteral("&OK"));
    Button_OK->setToolTip(QStringLiteral("Select this file"));
    Button_CANCEL->setText(QStringLiteral("&CANCEL"));
    Button_CANCEL->setToolTip(QStringLiteral("Continue without correcting this filename"));

    Button_SelectAnotherFile =
        FileNotFoundButton(Panel_BottomButtons, QStringLiteral("Select &another file..."),
                           QStringLiteral("Select another existing file with a 'Open file' dialog box"));
    Button_EditSearchPath = FileNotFoundButton(
        Panel_BottomButtons, QStringLiteral("Edit &Search-path..."),
        QStringLiteral("Edit the search-path list and retry searching (Opens the 'Global settings' dialog). "));
    Button_Retry = FileNotFoundButton(Panel_BottomButtons, QStringLiteral("Retry"),
                                      QStringLiteral("Retry searching (downloading) the file..."));
    Button_CreateIt = FileNotFoundButton(Panel_BottomButtons, QStringLiteral("Create it"),
                                         QStringLiteral("Leave this dialog and create a file with the given name"));
    Button_CANCEL_All =
        FileNotFoundButton(Panel_BottomButtons, QStringLiteral("... &All"),
                           QStringLiteral("CANCEL ALL following unfound filenames with current ending!"));

    // Bottom bar: the search buttons left, the answers right.
    auto* Bar = static_cast<QHBoxLayout*>(Panel_BottomButtons->layout());
    Bar->insertWidget(0, Button_SelectAnotherFile);
    Bar->insertWidget(1, Button_EditSearchPath);
    Bar->insertWidget(2, Button_Retry);
    // The three buttons above took places 0 to 2 and pushed the bar's own first item to 3, so this
    // one goes behind that item. The label inserted at 3 further down then moves both one place to
    // the right.
    Bar->insertWidget(4, Button_CreateIt);
    Bar->addWidget(Button_CANCEL_All);
    Label_TimeoutValue = new QLabel(Panel_BottomButtons);
    Label_TimeoutValue->setToolTip(QStringLiteral("Time left before this file is skipped"));
    Bar->insertWidget(3, Label_TimeoutValue);
    Timer_TimeOut = new QTimer(this);
    // Four ticks a second keep the shown seconds close to the clock. The timer is started by
    // StartCountDown, not here.
    Timer_TimeOut->setInterval(250);
    connect(Timer_TimeOut, &QTimer::timeout, this, [this] { CountDownTick(); });
    // The user is there once the name is edited by hand.
    connect(Edit_FileName, &QLineEdit::textEdited, this, [this] { StopCountDown(); });

    // textChanged also fires for setText, which textEdited does not. Names set by code therefore
    // refresh the buttons without stopping the countdown.
    connect(Edit_FileName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(Button_SelectAnotherFile, &QPushButton::clicked, this, [this] { SelectAnotherFile(); });
    connect(Button_EditSearchPath, &QPushButton::clicked, this, [this] { EditSearchPath(); });
    // Only ends this round; the search itself is done in Execute's loop.
    connect(Button_Retry, &QPushButton::clicked, this, [this] { SetModalResult(mrRetry); });
    connect(Button_CreateIt, &QPushButton::clicked, this, [this] {
        GlobalApplicationHintText(QStringLiteral("Create file: ") + Edit_FileName->text(), true, FileNotFoundLogSource);
        // Creating answers mrOk like the OK button does; this flag is how Execute tells the two
        // apart.
        FCreatePressed = true;
        SetModalResult(mrOk);
    });
    connect(Button_CANCEL_All, &QPushButton::clicked, this, [this] {
        // Records the current file's ending before the form closes. The answer for this file
        // itself is an ordinary cancel.
        if (FService) FService->SetCanceled_All(true);
        GlobalApplicationHintText(QStringLiteral("CANCELED ALL!!!"), true, FileNotFoundLogSource);
        SetModalResult(mrCancel);
    });
    Edit_FileName->setFocus();
}

void TForm_FileNotFoundDLG::IdleAction(QObject* Sender, int64_t IdleTime) {
    TForm_ZuzezuvoDLG::IdleAction(Sender, IdleTime);
    // Runs once per showing, at the first idle call with the form visible. Execute clears
    // FInitialized before each round, so the form comes to the front again after a retry.
    if (!FInitialized && isVisible()) {
        FInitialized = true;
        raise();
        activateWindow();
    }
}

bool TForm_FileNotFoundDLG::MoveDialogToCursor() const { return TForm_ZuzezuvoDLG::MoveDialogToCursor(); }

// Called before each showing and on every change of the name, so the file's existence is looked up
// again each time.
void TForm_FileNotFoundDLG::UpdateButtons() {
    const bool Exists = GlobalFileExists(Edit_FileName->text());
    Button_OK->setEnabled(Exists);
    if (Exists) Button_OK->setFocus();
    const bool Loading = FileNotFoundMediaManagerLoading();
    Button_CANCEL_All->setEnabled(Loading);
    // Outside a load this empties the list of cancelled endings completely, not just the current
    // ending.
    if (!Loading && FService) FService->SetCanceled_All(false);
    // The file dialog belongs to Execute's caller, who may pass none.
    Button_SelectAnotherFile->setEnabled(OpenDialog != nullptr);
    Button_EditSearchPath->setEnabled(bool(FileNotFoundServices().EditSearchPath));
}

void TForm_FileNotFoundDLG::StartCountDown(int TimeOut) {
    FTimedOut = false;
    // TimeOut is in milliseconds; zero or less means waiting without limit. A countdown the user
    // has stopped stays stopped in later rounds of the same form.
    if (FCountDownStopped || TimeOut <= 0) {
        Label_TimeoutValue->setText(QStringLiteral("never..."));
        return;
    }
    // The end is kept as a point in time, so late ticks do not lengthen the wait.
    FCountDownEnd = GlobalGetTickCount() + TimeOut;
    // Writes the label at once; otherwise it would keep its former text until the first timer
    // tick.
    CountDownTick();
    Timer_TimeOut->start();
}

void TForm_FileNotFoundDLG::StopCountDown() {
    FCountDownStopped = true;
    Timer_TimeOut->stop();
    Label_TimeoutValue->setText(QStringLiteral("never..."));
}

void TForm_FileNotFoundDLG::CountDownTick() {
    if (FCountDownStopped) return;
    const int64_t left = FCountDownEnd - GlobalGetTickCount();
    // Rounded up to whole seconds: 29001 ms left shows 30, 29000 shows 29 and 1 shows 1. A late
    // tick with -120 ms left shows 0.
    Label_TimeoutValue->setText(QString::number(std::max<int64_t>(0, (left + 999) / 1000)) +
                                QStringLiteral(" secs..."));
    if (left > 0) return;
    Timer_TimeOut->stop();
    // The result is the same as for a cancel; this mark lets Execute log that nobody answered in
    // time.
    FTimedOut = true;
    SetModalResult(mrCancel);
}

void TForm_FileNotFoundDLG::SelectAnotherFile() {
    if (!OpenDialog) return;
    // Stopped first, because the file dialog may stay open past the end of the countdown, and a
    // tick would then cancel the question behind it.
    StopCountDown();
    SetDisableStayOnTopUpdate(true);
    // The guard switches the stay-on-top update back on along every return below.
    const auto Restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    const QString Typed = Edit_FileName->text();
    OpenDialog->setDirectory(QFileInfo(Typed).absolutePath());
    OpenDialog->selectFile(Typed);
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList Chosen = OpenDialog->selectedFiles();
    if (Chosen.isEmpty() || Chosen.first().isEmpty()) return;
    GlobalApplicationHintText(QStringLiteral("Select another file: ") + Chosen.first(), true, FileNotFoundLogSource);
    // Setting the text also runs UpdateButtons through textChanged.
    Edit_FileName->setText(Chosen.first());
    // If the chosen file does not exist, the question stays open with the new name in the edit
    // field.
    if (GlobalFileExists(Chosen.first())) SetModalResult(mrOk);
}

void TForm_FileNotFoundDLG::EditSearchPath() {
    StopCountDown();
    SetDisableStayOnTopUpdate(true);
    const auto Restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    // A false answer leaves the question open, now without a countdown.
    if (!CallOr(FileNotFoundServices().EditSearchPath, false)) return;
    GlobalApplicationHintText(QStringLiteral("Edited search path -> retry..."), true, FileNotFoundLogSource);
    SetModalResult(mrRetry);
}

// --- the service ------------------------------------------------------------------

TFileNotFoundDLG::TFileNotFoundDLG() = default;
TFileNotFoundDLG::~TFileNotFoundDLG() = default;

// Endings are compared in lower case, so cancelling all for "A.WAV" also covers "b.wav". The
// answer concerns the file Execute handled last, as that call set FCurrentFileExt.
bool TFileNotFoundDLG::Canceled_All() const { return FCanceled_All_FileTypesList.count(FCurrentFileExt.toLower()) > 0; }

// Not symmetric: true adds the current ending, false drops the endings of all types.
void TFileNotFoundDLG::SetCanceled_All(bool Value) {
    if (Value)
        FCanceled_All_FileTypesList.insert(FCurrentFileExt.toLower());
    else
        FCanceled_All_FileTypesList.clear();
}

// The whole name as given is compared, ignoring case; the same file under another path is not
// recognised.
bool TFileNotFoundDLG::IsCanceledFile(const QString& FileName) const {
    return FCanceledFilesList.count(FileName.toLower()) > 0;
}

void TFileNotFoundDLG::Log(const QString& Text) const { GlobalApplicationHintText(Text, true, FileNotFoundLogSource); }

bool TFileNotFoundDLG::SearchInPaths(QString& FileName, bool AllowNETSearch) const {
    if (!GlobalSearchPathManager) return false;
    // The search works on a copy, so FileName is unchanged when nothing is found.
    QString Name = FileName;
    if (!GlobalSearchPathManager->SearchFile(Name, true, false, false, AllowNETSearch)) return false;
    FileName = Name;
    return true;
}

// True means the caller can go on with AFileName, which may have been replaced by a found or
// chosen name. False means the file is to be skipped.
bool TFileNotFoundDLG::Execute(QString& AFileName, QFileDialog* Open_DLG, bool CanCreateFile, bool SearchTheFile,
                               bool ShowSearchDialog, bool /*AllowCanceled_All*/, bool AllowNETSearch) {
    // Reset before the early returns, so a create request from the previous call cannot be taken
    // for this one's.
    FCreateRequested = false;
    // The modal question runs an event loop, from which this method can be entered again; such a
    // nested call gets false instead of a second dialog.
    if (Form_FileNotFoundDLG || AFileName.isEmpty()) return false;
    if (IsNetworkPath(AFileName) || GlobalFileExists(AFileName)) return true;

    TGlobalMediaManager* M = GlobalMediaManager;
    // Read once, so both uses below see the same value even if the flag changes meanwhile.
    const bool MacroLoading = M && M->IsMacroLoading.load();
    if (M && (M->IsProjectLoading() || MacroLoading)) {
        // Within one project or macro load, a file already cancelled or skipped is not searched or
        // asked about again.
        if (IsCanceledFile(AFileName)) return false;
    } else {
        // A call outside such a load forgets the cancelled names, so those files can be asked
        // about again.
        FCanceledFilesList.clear();
    }

    if (SearchTheFile && SearchInPaths(AFileName, AllowNETSearch)) return true;

    // Must come before Canceled_All() below, which looks up this ending.
    FCurrentFileExt = GetFileExtension(AFileName);
    bool Result = false;
    const bool MacroBlocksDialog = M && M->CommandListManager() && MacroLoading;
    const bool Unattended = UnattendedOpenActive();
    if (ShowSearchDialog && Unattended) {
        // Nobody to answer: the file is skipped, once per load.
        FCanceledFilesList.insert(AFileName.toLower());
        Log(QStringLiteral("SKIPPED (unattended open): ") + LogName(AFileName));
    }
    if (ShowSearchDialog && !Unattended && !Canceled_All() && !MacroBlocksDialog &&
        !CallOr(InstanceLinkServices().LANClientIsEnabled, false)) {
        auto* Form = new TForm_FileNotFoundDLG(this);
        // Marks the question as open for nested calls; the guard below clears it.
        Form_FileNotFoundDLG = Form;
        Form->Label_FileToSearch->setText(AFileName);
        Form->Edit_FileName->setText(AFileName);
        Form->OpenDialog = Open_DLG;
        Form->Button_CreateIt->setVisible(CanCreateFile);
        Form->Button_CreateIt->setEnabled(CanCreateFile);

        CallIfSet(MainWindowServices().ResetOutputCursor);
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        ExclusiveCommandAccessCounter_Change(true);
        // Undoes the counter and the cursor and deletes the form on any way out of this block. The
        // form is therefore still valid for the reads after the loop.
        const auto EndQuestion = qScopeGuard([this, Form] {
            ExclusiveCommandAccessCounter_Change(false);
            QApplication::restoreOverrideCursor();
            Form_FileNotFoundDLG = nullptr;
            delete Form;
        });

        int Answer = mrNone;
        do {
            Log(QStringLiteral("Execute for: ") + LogName(Form->Edit_FileName->text()));
            Form->UpdateButtons();
            Form->FInitialized = false;
            Form->StartCountDown(QuestionTimeOut);
            if (OnShowForm) OnShowForm(Form);
            Answer = Form->ShowModal();
            Form->Timer_TimeOut->stop();
            // The name is searched along the path again and replaced if found. A file that has
            // meanwhile appeared under the typed name also counts as OK; otherwise the loop asks
            // once more.
            if (Answer == mrRetry) {
                QString Typed = Form->Edit_FileName->text();
                if (GlobalSearchPathManager) GlobalSearchPathManager->SetNext_AllowedUpdateTime(0);
                if (SearchInPaths(Typed, AllowNETSearch)) Form->Edit_FileName->setText(Typed);
                if (GlobalFileExists(Form->Edit_FileName->text())) Answer = mrOk;
            }
        } while (Answer != mrOk && Answer != mrCancel);

        Result = Answer == mrOk;
        FCreateRequested = Result && Form->FCreatePressed;
        const QString Typed = Form->Edit_FileName->text();
        if (Result) {
            if (SearchTheFile && GlobalSearchPathManager)
                GlobalSearchPathManager->ReplaceInSessionlist(AFileName, Typed);
            AFileName = Typed;
            Log(QStringLiteral("OK: ") + LogName(AFileName));
        } else {
            // Stores the name asked for, not the edited text, because a later call arrives with
            // the original name.
            FCanceledFilesList.insert(AFileName.toLower());
            Log((Form->TimedOut() ? QStringLiteral("SKIPPED (no answer in time): ") : QStringLiteral("CANCELED: ")) +
                LogName(Typed));
        }
    }

    // A file that may be created needs only an existing folder. For "/data/new.txt" the result is
    // true when "/data" exists, whether or not a question was shown.
    if (!Result && CanCreateFile) Result = GlobalDirectoryExists(QFileInfo(AFileName).absolutePath());
    return Result;
}

void CreateFileNotFoundDLG() {
    if (!FileNotFoundDLG) FileNotFoundDLG = new TFileNotFoundDLG;
}

void FreeFileNotFoundDLG() {
    delete FileNotFoundDLG;
    // Reset so that CreateFileNotFoundDLG can make a new service; deleting a null pointer above
    // does nothing.
    FileNotFoundDLG = nullptr;
}
