// The scaler tool window.
#include "timeline/forms/Scaler_Tool.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {
// Used both as the window's object name and as the ini section. Changing this string or
// StartOnlyKey makes the saved check box state unfindable, so it would be read as false.
const QString FormName = QStringLiteral("Form_StretchmodeTools");
const QString StartOnlyKey = QStringLiteral("CheckBox_StretchStartZeitOnly_Checked");
}  // namespace

// Built on the first call and kept until the program ends. The window reaches back to this one
// instance in ExitStretcher, so a second TStretcher would not get its exit callback called.
TStretcher& GlobalStretcher() {
    static TStretcher Instance;
    return Instance;
}

TStretcher::~TStretcher() { Finished(); }

// An open tool is closed first, even when the call then returns false. The selection must hold at
// least one command, because the starting areas are measured from it.
bool TStretcher::Initialize(TMehrSpurControl* Control, QWidget* MainForm) {
    Finished();
    TMehrSpurProjekt* P = Control ? Control->MehrSpurProjektPtr() : nullptr;
    if (!P || !P->CommandListManager() || P->CommandListManager()->SelectedCommandsCount() == 0) return false;
    if (TUndo_Manager* Undo = P->UndoManager())
        Undo->Merken(QStringLiteral("Command scaler: Scaling selected commands"), true, true, false);
    // The pointer is stored before show(), since showing runs showEvent and with it
    // EnterStretcher, which does the real setup.
    Form_StretchmodeTools = new TForm_StretchmodeTools(MainForm, Control);
    // The offset counts from the main window's client corner: with that corner at (200, 150) on
    // the screen the tool opens at (300, 180).
    if (MainForm) Form_StretchmodeTools->move(MainForm->mapToGlobal(QPoint(100, 30)));
    Form_StretchmodeTools->show();
    return true;
}

// Deletion waits for the event loop, but the pointer is cleared at once, so Form() already returns
// null and Initialize can store a new window.
void TStretcher::Finished() {
    if (Form_StretchmodeTools) {
        Form_StretchmodeTools->deleteLater();
        Form_StretchmodeTools = nullptr;
    }
}

// --- the window ------------------------------------------------------------------------------------

TForm_StretchmodeTools::TForm_StretchmodeTools(QWidget* AOwner, TMehrSpurControl* Control)
    : TFormZEL(AOwner, Qt::Tool), AMehrSpurControl(Control) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Scaler"));
    auto* Layout = new QGridLayout(this);
    auto MakeEdit = [this](const QString& Text) {
        auto* E = new TMouseUpDownEdit(this);
        E->setText(Text);
        // The comparison with MouseUpDownEdit_Factor happens when the edit is left, not when it is
        // made. That is why one lambda can serve all seven edits although the factor member is
        // assigned last.
        E->OnExit = [this, E](QObject*) {
            if (E == MouseUpDownEdit_Factor)
                FactorExit();
            else
                EditExit(E);
        };
        return E;
    };
    auto* Source = new QGroupBox(QStringLiteral("Source"), this);
    Source->setToolTip(QStringLiteral("Size and position of the SOURCE-AREA"));
    auto* Dest = new QGroupBox(QStringLiteral("Destination"), this);
    Dest->setToolTip(QStringLiteral("Size and position of the DESTINATION-AREA"));
    const QString Zero = QStringLiteral("00:00:00.000");
    MouseUpDownEdit_SourceLeft = MakeEdit(Zero);
    MouseUpDownEdit_SourceRight = MakeEdit(Zero);
    MouseUpDownEdit_SourceLength = MakeEdit(Zero);
    MouseUpDownEdit_DestLeft = MakeEdit(Zero);
    MouseUpDownEdit_DestRight = MakeEdit(Zero);
    MouseUpDownEdit_DestLength = MakeEdit(Zero);
    MouseUpDownEdit_Factor = MakeEdit(QStringLiteral("1.000"));
    MouseUpDownEdit_Factor->setToolTip(QStringLiteral("Scaling factor"));
    CheckBox_SetSource = new QCheckBox(QStringLiteral("Edit source"), this);
    CheckBox_SetSource->setToolTip(QStringLiteral("Display and edit the SOURCE-AREA into the Multitrack-Editor"));
    CheckBox_SetDest = new QCheckBox(QStringLiteral("Edit destination"), this);
    CheckBox_SetDest->setToolTip(QStringLiteral("Display and edit the DESTINATION-AREA into the Multitrack-Editor"));
    CheckBox_StretchStartZeitOnly = new QCheckBox(QStringLiteral("Startpos. only"), this);
    CheckBox_StretchStartZeitOnly->setToolTip(
        QStringLiteral("If checked, only the start-position of the commands are stretched, not the entire commands"));
    ComboBox_ScalerMode = new QComboBox(this);
    // The index in this list is cast straight to TScalerMode, so the entries must stay in the
    // order of that enum. The list is filled before the signal is connected; the first mode
    // reaches the manager through Scaler_Init instead.
    ComboBox_ScalerMode->addItems(
        {QStringLiteral("Scale all"), QStringLiteral("Move outside"), QStringLiteral("Ignore outside")});
    auto* ToSource = new QPushButton(QStringLiteral("<"), this);
    ToSource->setToolTip(QStringLiteral("Set SOURCE-AREA to same values as DESTINATION-AREA"));
    auto* ToDest = new QPushButton(QStringLiteral(">"), this);
    ToDest->setToolTip(QStringLiteral("Set DESTINATION-AREA to same values as SOURCE-AREA"));
    Button_Reset = new QPushButton(QStringLiteral("Reset values"), this);
    Button_Reset->setToolTip(QStringLiteral("Resets values to initial-state"));
    Button_ScaleIt = new QPushButton(QStringLiteral("Execute"), this);
    Button_ScaleIt->setToolTip(QStringLiteral("Execute the scaling..."));
    Button_Exit = new QPushButton(QStringLiteral("Exit"), this);

    // The edits and check boxes were created as children of the window. Adding them to a layout
    // installed on the group box makes them children of the box, so they move and hide with it.
    auto Fill = [&](QGroupBox* Box, TMouseUpDownEdit* L, TMouseUpDownEdit* R, TMouseUpDownEdit* N, QCheckBox* C) {
        auto* G = new QGridLayout(Box);
        G->addWidget(new QLabel(QStringLiteral("left"), Box), 0, 0);
        G->addWidget(L, 0, 1);
        G->addWidget(new QLabel(QStringLiteral("right"), Box), 1, 0);
        G->addWidget(R, 1, 1);
        G->addWidget(new QLabel(QStringLiteral("length"), Box), 2, 0);
        G->addWidget(N, 2, 1);
        G->addWidget(C, 3, 0, 1, 2);
    };
    Fill(Source, MouseUpDownEdit_SourceLeft, MouseUpDownEdit_SourceRight, MouseUpDownEdit_SourceLength,
         CheckBox_SetSource);
    Fill(Dest, MouseUpDownEdit_DestLeft, MouseUpDownEdit_DestRight, MouseUpDownEdit_DestLength, CheckBox_SetDest);
    Layout->addWidget(Source, 0, 0);
    auto* Copy = new QVBoxLayout();
    Copy->addWidget(ToDest);
    Copy->addWidget(ToSource);
    Layout->addLayout(Copy, 0, 1);
    Layout->addWidget(Dest, 0, 2);
    Layout->addWidget(new QLabel(QStringLiteral("factor"), this), 1, 0);
    Layout->addWidget(MouseUpDownEdit_Factor, 1, 2);
    Layout->addWidget(CheckBox_StretchStartZeitOnly, 2, 0);
    Layout->addWidget(ComboBox_ScalerMode, 2, 2);
    Layout->addWidget(Button_Reset, 3, 0);
    Layout->addWidget(Button_ScaleIt, 3, 1);
    Layout->addWidget(Button_Exit, 3, 2);

    for (TMouseUpDownEdit* E : {MouseUpDownEdit_SourceLeft, MouseUpDownEdit_SourceRight, MouseUpDownEdit_SourceLength})
        E->OnEnter = [this](QObject*) { Enter_SourceFields(); };
    // The factor belongs to the destination side, because a typed factor changes the destination
    // length and leaves the source as it is.
    for (TMouseUpDownEdit* E :
         {MouseUpDownEdit_DestLeft, MouseUpDownEdit_DestRight, MouseUpDownEdit_DestLength, MouseUpDownEdit_Factor})
        E->OnEnter = [this](QObject*) { Enter_DestFields(); };
    connect(ToSource, &QPushButton::clicked, this, [this] { Copy_DestToSource(); });
    connect(ToDest, &QPushButton::clicked, this, [this] { Copy_SourceToDest(); });
    connect(Button_Reset, &QPushButton::clicked, this, [this] { ResetValues(); });
    connect(Button_ScaleIt, &QPushButton::clicked, this, [this] { ScaleIt(); });
    connect(Button_Exit, &QPushButton::clicked, this, [this] { ExitStretcher(); });
    // Connected to clicked and not to toggled: SetUpdateDestFields calls setChecked on both boxes,
    // which emits toggled but not clicked, so the handlers do not call each other. A click on the
    // box that is already checked unchecks it, and the handler checks it again, so the two act
    // like radio buttons.
    connect(CheckBox_SetSource, &QCheckBox::clicked, this, [this] { Enter_SourceFields(); });
    connect(CheckBox_SetDest, &QCheckBox::clicked, this, [this] { Enter_DestFields(); });
    // Qt reports index -1 when a combo box has no current entry; the lower limit of 0 keeps the
    // cast inside the enum's first value.
    connect(ComboBox_ScalerMode, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (TCommandListmanager* M = Manager()) M->SetScaler_Mode(TScalerMode(std::max(Index, 0)));
    });
}

// The handlers set in EnterStretcher capture this window, so the control must not keep them once
// it is gone. The guarded pointer reads null when the control was destroyed first.
TForm_StretchmodeTools::~TForm_StretchmodeTools() {
    if (AMehrSpurControl) {
        AMehrSpurControl->OnTempAreaStartChanged = nullptr;
        AMehrSpurControl->OnTempAreaStopChanged = nullptr;
    }
}

// Looked up anew at each use instead of being stored, as the control may vanish while the window
// is open. Callers must expect null.
TCommandListmanager* TForm_StretchmodeTools::Manager() const {
    return AMehrSpurControl && AMehrSpurControl->MehrSpurProjektPtr()
               ? AMehrSpurControl->MehrSpurProjektPtr()->CommandListManager()
               : nullptr;
}

void TForm_StretchmodeTools::showEvent(QShowEvent* Event) {
    TFormZEL::showEvent(Event);
    EnterStretcher();
}

// Covers a window closed by its title bar as well as by the Exit button. ExitStretcher itself
// calls hide(), which leads back here, and FExited stops the second round.
void TForm_StretchmodeTools::hideEvent(QHideEvent* Event) {
    TFormZEL::hideEvent(Event);
    if (!FExited) ExitStretcher();
}

// --- values ---------------------------------------------------------------------------------------------

void TForm_StretchmodeTools::ShowTime(TMouseUpDownEdit* Edit, int64_t Value) {
    Edit->SetText(Services_PositionToTimeStr(Value, false));
}

// Keeps left at least one unit below right: with right at 1000, a value of 1500 becomes 999. The
// setter works against the right edge stored at that moment, so the order of calls matters when
// both edges change. Lengths and factor stay stale until UpdateScaler runs.
void TForm_StretchmodeTools::SetSourceLeft(int64_t Value) {
    FSourceLeft = std::min(Value, FSourceRight - 1);
    ShowTime(MouseUpDownEdit_SourceLeft, FSourceLeft);
}
// The counterpart of SetSourceLeft: with left at 1000, a value of 400 becomes 1001.
void TForm_StretchmodeTools::SetSourceRight(int64_t Value) {
    FSourceRight = std::max(Value, FSourceLeft + 1);
    ShowTime(MouseUpDownEdit_SourceRight, FSourceRight);
}
// Stores and shows the number without moving an edge. UpdateScaler overwrites it with right minus
// left, so a lasting change of length has to go through the right edge.
void TForm_StretchmodeTools::SetSourceLength(int64_t Value) {
    FSourceLength = Value;
    ShowTime(MouseUpDownEdit_SourceLength, Value);
}
void TForm_StretchmodeTools::SetDestLeft(int64_t Value) {
    FDestLeft = std::min(Value, FDestRight - 1);
    ShowTime(MouseUpDownEdit_DestLeft, FDestLeft);
}
void TForm_StretchmodeTools::SetDestRight(int64_t Value) {
    FDestRight = std::max(Value, FDestLeft + 1);
    ShowTime(MouseUpDownEdit_DestRight, FDestRight);
}
void TForm_StretchmodeTools::SetDestLength(int64_t Value) {
    FDestLength = Value;
    ShowTime(MouseUpDownEdit_DestLength, Value);
}
// The text is rounded to three decimals while FFactor keeps the full value, for example 0.333 for
// 1000 / 3000.
void TForm_StretchmodeTools::SetFactor(double Value) {
    FFactor = Value;
    MouseUpDownEdit_Factor->SetText(QString::number(Value, 'f', 3));
}
// Decides which area the control's marked area stands for. Every change the control reports is
// written to that side, so this has to be set before the marked area is moved.
void TForm_StretchmodeTools::SetUpdateDestFields(bool Value) {
    FUpdateDestFields = Value;
    CheckBox_SetDest->setChecked(Value);
    CheckBox_SetSource->setChecked(!Value);
}

// Derives everything from the four edges, which makes it the last step after any edge change.
// Source 1000 to 3000 and destination 1000 to 4000 give lengths 2000 and 3000 and a factor of 1.5.
// The manager receives the edges, not the factor.
void TForm_StretchmodeTools::UpdateScaler() {
    SetSourceLength(FSourceRight - FSourceLeft);
    SetDestLength(FDestRight - FDestLeft);
    SetFactor(FSourceLength == 0 ? 1.0 : double(FDestLength) / double(FSourceLength));
    if (TCommandListmanager* M = Manager()) M->Scaler_SetData(FSourceLeft, FSourceRight, false, FDestLeft, FDestRight);
}

// --- events ---------------------------------------------------------------------------------------------

void TForm_StretchmodeTools::EnterStretcher() {
    FExited = false;
    CheckBox_StretchStartZeitOnly->setChecked(GlobalIni_ReadBool(FormName, StartOnlyKey, false));
    if (AMehrSpurControl) {
        AMehrSpurControl->OnTempAreaStartChanged = [this](QObject*) { TempAreaStartChanged(); };
        AMehrSpurControl->OnTempAreaStopChanged = [this](QObject*) { TempAreaStopChanged(); };
    }
    ResetValues();
    if (ComboBox_ScalerMode->currentIndex() < 0) ComboBox_ScalerMode->setCurrentIndex(0);
    if (TCommandListmanager* M = Manager())
        M->Scaler_Init(TScalerMode(ComboBox_ScalerMode->currentIndex()), false, true);
    UpdateScaler();
}

// May be reached from the Exit button or from hideEvent; the flag is set before anything else so
// that the work is done once per opening.
void TForm_StretchmodeTools::ExitStretcher() {
    if (FExited) return;
    FExited = true;
    GlobalIni_WriteBool(FormName, StartOnlyKey, CheckBox_StretchStartZeitOnly->isChecked());
    CallIfSet(GlobalStretcher().OnExitStretchMode, AMehrSpurControl);
    if (AMehrSpurControl) {
        AMehrSpurControl->OnTempAreaStartChanged = nullptr;
        AMehrSpurControl->OnTempAreaStopChanged = nullptr;
    }
    if (TCommandListmanager* M = Manager()) M->Scaler_Reset();
    // Cleared only if the global tool still points to this window, so a newer window keeps its
    // entry.
    if (GlobalStretcher().Form_StretchmodeTools == this) GlobalStretcher().Form_StretchmodeTools = nullptr;
    hide();
    // A direct delete would destroy the window while its own click or hide event is still running.
    deleteLater();
}

// Measures the selection and sets both areas to it, so the factor starts at 1.0. Commands at 1000
// lasting 500 and at 3000 lasting 1000 give B = 1000 and A = 4000; with start positions only, A is
// 3000.
void TForm_StretchmodeTools::ResetValues() {
    TCommandListmanager* M = Manager();
    int64_t A = 0;
    int64_t B = std::numeric_limits<int64_t>::max();
    const bool StartOnly = CheckBox_StretchStartZeitOnly->isChecked();
    if (M)
        for (int I = 0, N = M->SelectedCommandsCount(); I < N; ++I)
            if (TCustomCommand* C = M->GetSelectedCommands(I)) {
                B = std::min(B, C->PossibleStartZeit());
                A = std::max(A, StartOnly ? C->PossibleStartZeit() : C->PossibleStartZeit() + C->PossibleDauer());
            }
    // The maximum still stands when no command was found; the area then becomes 0 to 1, since the
    // setters keep one unit between the edges.
    if (B == std::numeric_limits<int64_t>::max()) B = 0;
    // Left goes to 0 first so that an old left edge cannot hold the new right one back. Going from
    // 50..80 to 10..20 by setting right first would give max(20, 51) = 51.
    SetSourceLeft(0);
    SetSourceRight(A);
    SetSourceLeft(B);
    SetDestLeft(0);
    SetDestRight(A);
    SetDestLeft(B);
    // Comes before the calls on the control, so that changes it reports are written to the
    // destination and the source keeps the measured values.
    SetUpdateDestFields(true);
    CheckBox_SetDest->setFocus();
    if (AMehrSpurControl) {
        AMehrSpurControl->SetAreaStart(0);
        AMehrSpurControl->SetAreaStop(A);
        AMehrSpurControl->SetAreaStart(B);
    }
    UpdateScaler();
}

// Takes a start dragged in the multitrack editor into whichever side is being edited, then
// refreshes lengths, factor and manager.
void TForm_StretchmodeTools::TempAreaStartChanged() {
    if (!AMehrSpurControl) return;
    if (FUpdateDestFields)
        SetDestLeft(AMehrSpurControl->AreaStart());
    else
        SetSourceLeft(AMehrSpurControl->AreaStart());
    UpdateScaler();
}

void TForm_StretchmodeTools::TempAreaStopChanged() {
    if (!AMehrSpurControl) return;
    if (FUpdateDestFields)
        SetDestRight(AMehrSpurControl->AreaStop());
    else
        SetSourceRight(AMehrSpurControl->AreaStop());
    UpdateScaler();
}

void TForm_StretchmodeTools::Enter_SourceFields() {
    SetUpdateDestFields(false);
    if (!AMehrSpurControl) return;
    // Copied to locals because the handlers for area changes write these same fields while the
    // control is being set.
    const int64_t L = FSourceLeft, R = FSourceRight;
    AMehrSpurControl->SetAreaStart(L);
    AMehrSpurControl->SetAreaStop(R);
    AMehrSpurControl->SetAreaStart(L);
}

void TForm_StretchmodeTools::Enter_DestFields() {
    SetUpdateDestFields(true);
    if (!AMehrSpurControl) return;
    const int64_t L = FDestLeft, R = FDestRight;
    AMehrSpurControl->SetAreaStart(L);
    AMehrSpurControl->SetAreaStop(R);
    AMehrSpurControl->SetAreaStart(L);
}

// Does not store the typed value itself: it moves the control's marked area, and
// TempAreaStartChanged or TempAreaStopChanged carries the result into the fields.
void TForm_StretchmodeTools::EditExit(TMouseUpDownEdit* Edit) {
    if (!AMehrSpurControl) return;
    int64_t Value = 0;
    if (!GlobalTimeStrToPosition(Value, PositionUnitsPerSecond, Edit->text().trimmed())) {
        // Text that is no time keeps the area as it is.
        GlobalApplicationHintText(
            QStringLiteral("Scaler: \"") + Edit->text() + QStringLiteral("\" is no time; the area was not changed."),
            false, windowTitle());
        UpdateScaler();
        return;
    }
    const bool IsSource = Edit == MouseUpDownEdit_SourceLeft || Edit == MouseUpDownEdit_SourceRight ||
                          Edit == MouseUpDownEdit_SourceLength;
    // True when the edit belongs to the side not being edited now. The side is switched first;
    // otherwise the new value would land in the other area.
    if (IsSource != !FUpdateDestFields) {
        if (IsSource)
            Enter_SourceFields();
        else
            Enter_DestFields();
    }
    if (Edit == MouseUpDownEdit_SourceLeft || Edit == MouseUpDownEdit_DestLeft)
        AMehrSpurControl->SetAreaStart(Value);
    else if (Edit == MouseUpDownEdit_SourceRight || Edit == MouseUpDownEdit_DestRight)
        AMehrSpurControl->SetAreaStop(Value);
    else
        AMehrSpurControl->SetAreaStop(Value + (IsSource ? FSourceLeft : FDestLeft));
    UpdateScaler();
}

// Accepts a comma as the decimal sign. Zero, negative, infinite and unreadable values are refused,
// and UpdateScaler then puts back the factor that follows from the edges.
void TForm_StretchmodeTools::FactorExit() {
    QString Text = MouseUpDownEdit_Factor->text().trimmed();
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double Value = Text.toDouble(&Ok);
    if (!Ok || !std::isfinite(Value) || Value <= 0) {
        GlobalApplicationHintText(QStringLiteral("Scaler: \"") + MouseUpDownEdit_Factor->text() +
                                      QStringLiteral("\" is no factor; the area was not changed."),
                                  false, windowTitle());
        UpdateScaler();
        return;
    }
    FFactor = Value;
    // Rounded to whole position units: a source length of 2001 times 1.25 is 2501.25 and becomes
    // 2501.
    SetDestLength(int64_t(std::nearbyint(double(FSourceLength) * FFactor)));
    if (!FUpdateDestFields) Enter_DestFields();
    if (AMehrSpurControl) AMehrSpurControl->SetAreaStop(FDestLeft + FDestLength);
    UpdateScaler();
}

// Same order as in ResetValues, for the same reason. Both lengths are equal afterwards, so the
// factor shows 1.000.
void TForm_StretchmodeTools::Copy_DestToSource() {
    SetSourceLeft(0);
    SetSourceRight(FDestRight);
    SetSourceLeft(FDestLeft);
    UpdateScaler();
}

void TForm_StretchmodeTools::Copy_SourceToDest() {
    SetDestLeft(0);
    SetDestRight(FSourceRight);
    SetDestLeft(FSourceLeft);
    UpdateScaler();
}

// Sends only options and action to the manager; the edges are already there from the last
// UpdateScaler. Without granted access nothing is changed.
void TForm_StretchmodeTools::ScaleIt() {
    TCommandListmanager* M = Manager();
    TMehrSpurProjekt* P = AMehrSpurControl ? AMehrSpurControl->MehrSpurProjektPtr() : nullptr;
    if (!M || !P) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int N = M->SelectedCommandsCount();
    // Stays empty for an empty selection, so no access is requested when there is nothing to
    // scale.
    std::optional<TCommandAccess> Access;
    if (N > 0) Access.emplace(M, true);
    if (Access && Access->Granted()) {
        const QString Text = QStringLiteral("Scaler: Scaling %1 commands").arg(N);
        TUndo_Manager* Undo = P->UndoManager();
        if (Undo) Undo->Merken(Text, true, true, false);
        try {
            // Lives inside the try block, so the suspension ends before access is unlocked and the
            // project length is checked, also when an exception leaves the block.
            TSuspendCommandUpdates Suspension(*M, true);
            const QString Count = QString::number(N);
            GlobalApplicationHintText(QStringLiteral("Execute scaling of ") + Count + QStringLiteral("commands..."),
                                      true, windowTitle());
            M->SetScaler_ScaleStartZeitOnly(CheckBox_StretchStartZeitOnly->isChecked());
            M->SetScaler_Mode(TScalerMode(std::max(ComboBox_ScalerMode->currentIndex(), 0)));
            M->SetScaler_Action(saScale);
            // Both loops work on this fixed list, whatever scaling does to the selection. Entries
            // can be null and are skipped.
            std::vector<TCustomCommand*> Selected;
            for (int I = 0; I < N; ++I) Selected.push_back(M->GetSelectedCommands(I));
            // Preparation is a pass of its own, so every command is prepared before the first one
            // is scaled.
            for (int I = N - 1; I >= 0; --I) {
                GlobalApplicationHintText(QStringLiteral("Scaler: Prepare command %1 of %2...").arg(I).arg(N), false,
                                          windowTitle());
                if (Selected[I]) Selected[I]->CommandScalerData_CheckInit(true);
            }
            for (int I = N - 1; I >= 0; --I) {
                GlobalApplicationHintText(QStringLiteral("Scaler: Scaling command %1 of %2...").arg(I).arg(N), false,
                                          windowTitle());
                if (Selected[I]) Selected[I]->CommandScaler_Scale(false);
            }
            GlobalApplicationHintText(QStringLiteral("Execute scaling of ") + Count + QStringLiteral("commands...OK"),
                                      true, windowTitle());
        } catch (const std::exception& E) {
            GlobalApplicationHintText(QStringLiteral("Scaler exception: ") + QString::fromUtf8(E.what()), true,
                                      windowTitle());
        }
        // Runs after a caught exception as well, so access is given back and the second undo call
        // is made even if only some commands were scaled.
        Access->Unlock();
        P->CheckProjectLength(false);
        if (Undo) Undo->Merken(Text, false, true, false);
        // Measures the scaled commands anew and brings the factor back to 1.0, so pressing Execute
        // again does not repeat the same stretch.
        ResetValues();
    }
    QApplication::restoreOverrideCursor();
}
