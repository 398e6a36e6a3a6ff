#pragma once
// The editor base shared by every command editor.
//
// TCustomCommandEditor is the non-visual editor object of one command family
// (a singleton the program keeps); it owns its dialog form, opens it for a
// command, picks which command the form shows, transfers the form's values
// into the edited command and the ticked selected commands with a pair of
// undo steps per edit, and ends the dialog with OK (keep) or Cancel (undo
// back to the moment the dialog opened).
//
// TForm_CustomCommandEditor is the modeless, stay-on-top dialog every editor
// form derives from: position, duration and end position, comment, command
// information, Prev/Next, Undo/Redo, OK/Cancel and the transparency slider
// around a scrolled page control. Handlers change only the form's value
// fields; the idle pass refreshes the controls at most every 500 ms and
// transfers the values every 200 ms.
//
// At most one editor dialog is open in the whole program. Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "project/ProjectServices.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QToolButton;
class TCustomCommand;
class TCustomCommandClass;
class TForm_CustomCommandEditor;
class TUndo_Manager;

// ---------------------------------------------------------------------------
// Unit-level state and operations
// ---------------------------------------------------------------------------

// An editor dialog is open.
bool IsCommandEditorOpen();
// Closes the open dialog without transfer or undo (only on the main thread);
// answers whether one was open on entry.
bool CloseOpenCommandEditor();
// The editor form shown now; null while none is.
TForm_CustomCommandEditor* ActualCommandEditorForm();
// The nesting count of filling the base form from its command.
bool IsEditorFormUpdating();
int EditorFormUpdating_Change(bool aEnter);
// The value the next opening puts into the automatic-transfer box.
extern bool CommandEditor_AutoUpdateDefault;

// Position texts of the editors: a time, a number of milliseconds followed
// by "ms", or a plain number of position units; aDefault when the text does
// not parse.
int64_t EditorTextToPosition(const QString& aText, int64_t aDefault);
int64_t EditorTextToMS(const QString& aText, int64_t aDefault);
// The position as time text ("0:00:01.000"), not shortened.
QString EditorPositionToText(int64_t aPosition);
QString EditorMSToTimeText(int64_t aMS);

// Before and after the main window restores an undo or redo step: the open
// dialog stops transferring and keeps its pages, then shows its command
// again and starts a new undo step with the next change.
void CommandEditor_BeforeUndoRedo();
void CommandEditor_AfterUndoRedo();

// ---------------------------------------------------------------------------
// The editor object
// ---------------------------------------------------------------------------

class TCustomCommandEditor {
public:
    TCustomCommandEditor();
    virtual ~TCustomCommandEditor();
    TCustomCommandEditor(const TCustomCommandEditor&) = delete;
    TCustomCommandEditor& operator=(const TCustomCommandEditor&) = delete;

    // The form to create (owned by Owner).
    virtual TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner);
    // Command -> the form's value fields.
    virtual void UpdateFormFromCommand();
    // The form's value fields -> ACommand (the edited one or a selected one).
    virtual void UpdateCommandFromForm(TCustomCommand* ACommand);
    // Opens the dialog for ACommand; nothing while a dialog is open.
    virtual void Execute(TCustomCommand* ACommand);

    // Ends the dialog without transfer or undo.
    void CloseEditor();
    // Shows another command of the same list (aCommand_GUID < 0: by index,
    // clamped) or the command with that GUID; false when none could be
    // looked for.
    bool SelectCommandToEdit(int aCommandlistIndex, int aCommand_GUID);
    void UpdateEditorFromCommand();
    void UpdateToCommands();
    // The transfer pass; true when a command was changed.
    bool DoUpdateToCommands();
    bool IsCommandToUpdate(TCustomCommand* ACommand, bool aSelectedChecked, const TCustomCommandClass& aCommandClass);
    void SomeParameterChanged_Check(TCustomCommand* ACommand, const QString& aEditDescription, bool IsFromOutside,
                                    bool IsBeforeAction);
    bool ResetParameterChangedAndUndo();
    // The transfer pass writes under the exclusive command access, from its
    // first change on (each write follows a SomeParameterChanged_Check): a
    // frame reads the commands under the shared one, and a string or list
    // written under shared access too could be read half changed. Long work
    // inside the pass (the undo snapshot before the first change, a reload
    // that may look for a missing file) runs in this scope instead, under the
    // shared access only, so that it holds no frame up; the exclusive access
    // is taken again when the scope ends. Outside a pass it does nothing.
    class TSharedAccessOnly {
    public:
        explicit TSharedAccessOnly(TCustomCommandEditor& Editor);
        ~TSharedAccessOnly();
        TSharedAccessOnly(const TSharedAccessOnly&) = delete;
        TSharedAccessOnly& operator=(const TSharedAccessOnly&) = delete;

    private:
        TCustomCommandEditor& FEditor;
        bool FRetake = false;
    };
    // OK transfers, Cancel undoes back to the opening; then CloseEditor.
    void Execute_Finished();
    // Accepts (and, when Dropping, takes) a list of dropped file names over
    // an edit field of the form.
    bool FileDragDropHandler(bool Dropping, QObject* Sender, const QStringList& Source);

    TForm_CustomCommandEditor* EditorForm() const { return FEditorForm.data(); }
    bool SomeParameterChanged() const { return FSomeParameterChanged; }

    bool EditorForm_ExitOK = false;
    bool FirstUpdate = false;
    bool MerkeUndo = false;
    bool FExecute_Finished = false;
    QString ActualUndo_InfoString;
    int ActualUndo_nCommandsEdited = 0;
    TCustomCommand* ActualUndo_Command = nullptr;
    bool ActualUndo_UpdateSelected = false;

protected:
    // An editor that keeps several forms picks the one the next opening uses.
    void SetEditorForm(TForm_CustomCommandEditor* Form) { FEditorForm = Form; }

    bool FSomeParameterChanged = false;
    QString FDroppedFileName;

private:
    friend class TForm_CustomCommandEditor;
    // Shifts the commands grouped with ACommand by Step.
    void MoveGroupedCommands(TCustomCommand* ACommand, int64_t Step);
    // The undo history of the edited command's project.
    TUndo_Manager* UndoManagerOfCommand(TCustomCommand* ACommand) const;

    QPointer<TForm_CustomCommandEditor> FEditorForm;
    // The transfer pass's manager (null outside a pass) and its exclusive
    // access, taken at the pass's first change.
    void TakeWriteAccess();
    std::optional<TCommandAccess> FWriteAccess;
    TCustomCommandListmanager* FWriteManager = nullptr;
    // The history whose base step the open dialog set (its command's
    // project, which need not stay the active one).
    TUndo_Manager* FRestrictedUndoManager = nullptr;
};

// ---------------------------------------------------------------------------
// The base form
// ---------------------------------------------------------------------------

class TForm_CustomCommandEditor : public TFormZELDialog {
    Q_OBJECT

public:
    explicit TForm_CustomCommandEditor(QWidget* AOwner = nullptr);
    ~TForm_CustomCommandEditor() override;

    // Clears the per-transfer request flags of derived forms; called at the
    // end of every transfer pass.
    virtual void ResetEditFlags();
    // Shows the value fields in the controls.
    virtual void Alles_Anzeigen(QObject* Sender);

    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    void Force_Alles_Anzeigen() { FNeeds_Alles_Anzeigen = true; }
    bool Needs_Alles_Anzeigen() const { return FNeeds_Alles_Anzeigen; }
    void Check_ContentSize() { FNeedsCheck_ContentSize = true; }
    // The next change starts a new undo step.
    void UndoRedo_DoneAction();
    void UncheckSelectedCheckBoxes();
    void ApplyTransparency();
    // The automatic transfer of the idle pass.
    void Timer_UpdateValuesTimer();
    void UpdateToProject();
    // Called by the undo manager after each undo and redo while the dialog
    // is open.
    void RestoreItEnd_ForEditDialog();
    // Registers an edit field that takes dropped file names; a double click
    // on it shows its file in the explorer.
    void RegisterFileDropEdit(QLineEdit* Edit);
    // When Sender is an edit field or a combo box whose text names an
    // existing file, the main window shows that file in its explorer.
    void ShowFileNameInExplorer(QObject* Sender);
    // The same for the fields of frames inside an editor form.
    void ShowFileNameInExplorer_ReDirect(QObject* Sender) { ShowFileNameInExplorer(Sender); }

    QString PositionToText(int64_t aPosition) const { return EditorPositionToText(aPosition); }
    int64_t TextToPosition(const QString& aText, int64_t aDefault) const {
        return EditorTextToPosition(aText, aDefault);
    }

    TCustomCommand* Command() const { return FCommand; }
    TCustomCommandEditor* Editor() const { return FEditor; }
    bool DisableUpdateToProject() const { return FDisableUpdateToProject; }

    // ---- controls -------------------------------------------------------
    QWidget* Panel_BottomButtons = nullptr;
    QPushButton* scButton_Goto_Prev = nullptr;
    QPushButton* scButton_Goto_Next = nullptr;
    QToolButton* scButton_Edit_Undo = nullptr;
    QToolButton* scButton_Edit_Redo = nullptr;
    QPushButton* scButton_OK = nullptr;
    QPushButton* scButton_Cancel = nullptr;
    QSlider* TrackBar_Transparency = nullptr;
    QCheckBox* CheckBox_AutoUpdate = nullptr;
    QGroupBox* GroupBox_StartZeit = nullptr;
    TMouseUpDownEdit* Edit_StartZeit = nullptr;
    QCheckBox* CheckBox_Selected_StartZeit = nullptr;
    QGroupBox* scGroupBox_Duration = nullptr;
    QCheckBox* CheckBox_Selected_Duration = nullptr;
    TMouseUpDownEdit* Edit_Dauer = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Endposition = nullptr;
    QScrollArea* ScrollBox_Content = nullptr;
    QWidget* Panel_Content = nullptr;
    QTabWidget* PageControl_Editor = nullptr;
    QWidget* TabSheet_Basics = nullptr;
    QGroupBox* GroupBox_Comment = nullptr;
    QCheckBox* CheckBox_Selected_Comment = nullptr;
    QPlainTextEdit* Edit_Comment = nullptr;
    QGroupBox* GroupBox_Infos = nullptr;
    QLineEdit* Edit_CommandInfos = nullptr;

    // ---- value fields ---------------------------------------------------
    int Command_GUID = -1;
    const TCustomCommandClass* Command_Class = nullptr;
    int Command_Address = 0;
    int Command_Channel = -1;
    int Command_ChannelbasedNumber = 0;
    int Command_Number = 0;
    int64_t StartZeit = 0;
    int64_t Dauer = 0;
    QString Comment;
    // The command information line ("GUID=...").
    QString CommandInfos;

protected:
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormShow(QObject* Sender) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // Grows the window (never shrinks it) until every page's rows fit
    // without scrolling, within the screen's free area.
    void FitWindowToContent();
    // A check box of the "selected" kind in the top right corner of Box.
    QCheckBox* AddSelectedCheckBox(QGroupBox* Box, const QString& Name);

private:
    friend class TCustomCommandEditor;
    friend void CommandEditor_BeforeUndoRedo();
    friend void CommandEditor_AfterUndoRedo();
    void Edit_StartZeitExit();
    void Edit_DauerExit();
    void MouseUpDownEdit_EndpositionExit();
    void Edit_CommentChange();
    void Button_OKClick();
    void Button_CancelClick();
    void Button_Select_PrevClick();
    void Button_Select_NextClick();
    void TrackBar_TransparencyChange();
    void FillUndoMenu(bool Redo);
    // Undo or redo Steps steps of the active project, bracketing the dialog.
    void UndoRedoSteps(bool Redo, int Steps);
    void TakeDroppedFileName();

    TCustomCommand* FCommand = nullptr;
    TCustomCommandEditor* FEditor = nullptr;
    bool FNeeds_Alles_Anzeigen = false;
    bool FFormClose_Rekursion = false;
    bool FNeedsCheck_ContentSize = false;
    bool FDisableUpdateToProject = false;
    QPointer<QWidget> mScreenActiveControl;
    int FMerkerUndoManagerChangedTag = -1;
    int64_t NextTime_AllesAnzeigen = 0;
    int64_t NextTime_UpdateValues = 0;
    QPointer<QLineEdit> FDragDrop_TEdit;
    QString FDragDrop_TEdit_FileName;
    QList<QPointer<QLineEdit>> FFileDropEdits;
};

// What the editor of one command kind has alike with the others: it makes its
// form, finds it again and opens only for commands of its kind (TBase: the
// editor it extends). The members are defined in
// editors/CommandEditorOf_Impl.h; each editor's source instantiates its own.
template <class TBase, class TCommand, class TForm>
class TCommandEditorOf : public TBase {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    // Only commands of its kind.
    void Execute(TCustomCommand* ACommand) override;

protected:
    // The open form, if any.
    TForm* Form() const;
};
