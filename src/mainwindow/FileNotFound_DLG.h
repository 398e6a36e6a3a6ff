#pragma once
// The missing-file service: every part of the program that needs a file a
// project, macro or command names asks FileNotFoundDLG->Execute. The service
// checks the name, lets the search paths look for it and only then asks the
// user in a small modal dialog (accept a corrected name, pick another file,
// retry the search, edit the search paths, create the file, or cancel it or
// every following missing file of the same extension).
//
// Files cancelled during one project or macro load are not asked for again
// in that load; extensions cancelled with "... &All" are remembered until the
// loaders reset them (Canceled_All = false).
//
// A show may run with nobody at the program: the question counts down (20 s)
// and then skips the file, unless the user starts to answer it; during an
// open nobody at the program asked for (UnattendedOpenActive: a silent start,
// a remote command from the network or a control track) it is not shown at
// all and the file is skipped and logged.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "services/InstanceLinkServices.h"

#include <QString>

#include <functional>
#include <set>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TFileNotFoundDLG;

class TForm_FileNotFoundDLG : public TForm_ZuzezuvoDLG {
public:
    TForm_FileNotFoundDLG(TFileNotFoundDLG* Service, QWidget* AOwner = nullptr);

    QLabel* Label_FileToSearch = nullptr;
    QLineEdit* Edit_FileName = nullptr;
    QPushButton* Button_SelectAnotherFile = nullptr;
    QPushButton* Button_CANCEL_All = nullptr;
    QPushButton* Button_CreateIt = nullptr;
    QPushButton* Button_Retry = nullptr;
    QPushButton* Button_EditSearchPath = nullptr;
    // The count-down ("20 secs...", "never..." once the user answers).
    QLabel* Label_TimeoutValue = nullptr;
    QTimer* Timer_TimeOut = nullptr;
    // Given by the caller; may be null (then no other file can be picked).
    QFileDialog* OpenDialog = nullptr;
    bool FInitialized = false;
    // The user closed the question with "Create it".
    bool FCreatePressed = false;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    bool MoveDialogToCursor() const override;

    // OK only while the typed name exists; "... &All" only while the media
    // manager loads (otherwise the cancelled extensions are forgotten).
    void UpdateButtons();
    void SelectAnotherFile();
    void EditSearchPath();

    // Starts the count-down of one showing (ms; 0 or less: none); at its
    // end the question closes with Cancel and TimedOut() is set. Stopped
    // for good once the user edits the name or opens another window.
    void StartCountDown(int TimeOut);
    void StopCountDown();
    bool TimedOut() const { return FTimedOut; }

private:
    void CountDownTick();

    TFileNotFoundDLG* FService;
    int64_t FCountDownEnd = 0;
    bool FCountDownStopped = false;
    bool FTimedOut = false;
};

class TFileNotFoundDLG {
public:
    TFileNotFoundDLG();
    ~TFileNotFoundDLG();
    TFileNotFoundDLG(const TFileNotFoundDLG&) = delete;
    TFileNotFoundDLG& operator=(const TFileNotFoundDLG&) = delete;

    // True when AFileName (possibly replaced) names a usable file, or, with
    // CanCreateFile, when its folder exists so that the caller may create it.
    // AllowCanceled_All has no effect.
    bool Execute(QString& AFileName, QFileDialog* Open_DLG, bool CanCreateFile, bool SearchTheFile,
                 bool ShowSearchDialog, bool AllowCanceled_All, bool AllowNETSearch);

    void ClearCanceledFilesList() { FCanceledFilesList.clear(); }
    // The last Execute ended with the user's own press of "Create it"; false
    // after any other answer, a search hit, or a question that was not shown.
    bool CreateRequested() const { return FCreateRequested; }
    // Read: the extension of the current request was cancelled for all.
    // Write true: cancels it for all; false: forgets every such extension.
    bool Canceled_All() const;
    void SetCanceled_All(bool Value);

    // The dialog while a question is on screen; null otherwise.
    TForm_FileNotFoundDLG* Form() const { return Form_FileNotFoundDLG; }
    bool IsCanceledFile(const QString& FileName) const;

    // Called with the form before each showing (tests answer it there).
    std::function<void(TForm_FileNotFoundDLG* Form)> OnShowForm;
    // How long each showing waits for an answer before it skips the file.
    int QuestionTimeOut = 20000;

private:
    void Log(const QString& Text) const;
    bool SearchInPaths(QString& FileName, bool AllowNETSearch) const;

    TForm_FileNotFoundDLG* Form_FileNotFoundDLG = nullptr;
    QString FCurrentFileExt;
    bool FCreateRequested = false;
    // Both compared without regard to case (kept lower-case).
    std::set<QString> FCanceledFilesList;
    std::set<QString> FCanceled_All_FileTypesList;
};

extern TFileNotFoundDLG* FileNotFoundDLG;
// Program start and end: creates the service unless it exists; frees it.
void CreateFileNotFoundDLG();
void FreeFileNotFoundDLG();
