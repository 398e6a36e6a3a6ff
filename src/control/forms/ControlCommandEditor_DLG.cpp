/*
 * Edits the fields that a control command adds to a custom command: the editor class moves values
 * between command and form, and the form builds the extra pages and keeps their display in step.
 * UpdateFormFromCommand fills most fields and then asks the form to refresh; the freeze screen
 * fields are filled in Alles_Anzeigen. UpdateCommandFromForm goes the other way, group by group,
 * and writes a group only if its Selected box lets it and a value differs. A shared nesting count
 * marks changes made by code, so that the form's signal handlers can ignore them.
 */
#include "control/forms/ControlCommandEditor_DLG.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_RemoteCommandSelector.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CustomCommand.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

TControlCommandEditor* ControlCommandEditor = nullptr;

namespace {

// A count rather than a flag, so that an inner scope that ends doesn't wake the handlers while an
// outer one still runs: 0, 1, 2, 1, 0. There is one count for the whole process, so an open scope
// quiets every form of this type.
std::atomic<int> ControlCommandEditorUpdateNesting{0};

// One step of the control editor's update count for a scope.
class TControlCommandEditorUpdating {
public:
    TControlCommandEditorUpdating() { ControlCommandEditorUpdateNesting.fetch_add(1); }
    ~TControlCommandEditorUpdating() { ControlCommandEditorUpdateNesting.fetch_sub(1); }
    TControlCommandEditorUpdating(const TControlCommandEditorUpdating&) = delete;
    TControlCommandEditorUpdating& operator=(const TControlCommandEditorUpdating&) = delete;
};

// Command texts keep CR LF line breaks; the memos show LF.
QString controlEditorMemoText(const QString& CommandText) {
    QString s = CommandText;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
QString controlEditorCommandText(const QPlainTextEdit* Memo) {
    QString s = Memo->toPlainText();
    // Pairs are reduced to LF first; otherwise the next step would turn an existing CR LF into CR
    // CR LF. With both steps, A LF B and A CR LF B each end as A CR LF B.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}
// Texts are compared exactly (a change of letter case is a change), line
// breaks in either form.
bool controlEditorTextDiffers(const QPlainTextEdit* Memo, const QString& CommandText) {
    // Both sides are reduced to LF, so a command stored with CR LF equals the memo that shows it
    // with LF and isn't taken for an edit.
    return controlEditorMemoText(Memo->toPlainText()) != controlEditorMemoText(CommandText);
}
void controlEditorShowMemo(QPlainTextEdit* Memo, const QString& CommandText) {
    // A memo with the focus is left alone, so a refresh can't overwrite what the user is typing.
    // An equal text is skipped because setPlainText would reset the cursor and the undo history.
    if (!Memo->hasFocus() && controlEditorTextDiffers(Memo, CommandText))
        Memo->setPlainText(controlEditorMemoText(CommandText));
}
void controlEditorShowIndex(QComboBox* Box, int Index) {
    if (!Box->hasFocus() && Box->currentIndex() != Index) Box->setCurrentIndex(Index);
}
void controlEditorShowSpin(QSpinBox* Spin, int Value) {
    if (!Spin->hasFocus() && Spin->value() != Value) Spin->setValue(Value);
}
int controlEditorAddress(const TMouseUpDownEdit* Edit) {
    bool ok = false;
    // Blanks around the number are dropped and only a whole decimal number counts: " 12 " gives
    // 12, while an empty text, "abc" or "0x10" gives -1.
    const int value = Edit->text().trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

QGroupBox* controlEditorGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}
QPlainTextEdit* controlEditorMemo(const QString& Name, QWidget* Parent) {
    auto* memo = new QPlainTextEdit(Parent);
    memo->setObjectName(Name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}
QSpinBox* controlEditorTimeSpin(const QString& Name, QWidget* Parent) {
    auto* spin = new QSpinBox(Parent);
    spin->setObjectName(Name);
    // -1 is in the range because it stands for the current global value. One step up from it lands
    // on 499, which SpinEdit_FreezeScreen_FadeTimeChange turns into 0.
    spin->setRange(-1, 60000);
    spin->setSingleStep(500);
    return spin;
}

// The position in this list is the mode number: the constructor adds the texts in this order, and
// UpdateCommandFromForm stores the chosen row as the mode. A new text needs the place that matches
// its number, and the count of 3 in the constructor's loop has to grow with it.
const char* const cFreezeScreenModeTexts[] = {"Wait while busy", "Immediate", "Manually"};

}  // namespace

bool IsControlCommandEditorFormUpdating() { return ControlCommandEditorUpdateNesting.load() > 0; }

// Names a colour for the change descriptions. Red is in the lowest byte and blue in the third, so
// 0x0000FF is clRed and 0xFF0000 is clBlue. A colour that isn't in the table is written as eight
// hex digits: 0x12ABCD gives $0012ABCD.
QString ControlCommandEditorColorName(TControlColor Color) {
    struct TName {
        TControlColor Color;
        const char* Name;
    };
    static const TName names[] = {
        {ControlColorNone, "clNone"}, {0x000000, "clBlack"},      {0x000080, "clMaroon"},  {0x008000, "clGreen"},
        {0x008080, "clOlive"},        {0x800000, "clNavy"},       {0x800080, "clPurple"},  {0x808000, "clTeal"},
        {0x808080, "clGray"},         {0xC0C0C0, "clSilver"},     {0x0000FF, "clRed"},     {0x00FF00, "clLime"},
        {0x00FFFF, "clYellow"},       {0xFF0000, "clBlue"},       {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},
        {0xFFFFFF, "clWhite"},        {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"},
        {0xA4A0A0, "clMedGray"},
    };
    for (const TName& n : names)
        if (n.Color == Color) return QString::fromLatin1(n.Name);
    return QStringLiteral("$%1").arg(uint32_t(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// The caller writes the opening bracket and this adds the closing one. Up to 10 characters stay
// whole, a longer text keeps its first 7: "ABCDEFGHIJ" gives "ABCDEFGHIJ]" and "ABCDEFGHIJK" gives
// "ABCDEFG...]". A CR LF counts as two characters.
QString ControlCommandEditorShortText(const QString& Text) {
    return Text.size() < 11 ? Text + QLatin1Char(']') : Text.left(7) + QStringLiteral("...]");
}

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TForm_CustomCommandEditor* TControlCommandEditor::CreateEditorForm(QWidget* Owner) {
    // Both update methods static_cast EditorForm() to this class without checking its type, so the
    // form made here has to stay a TForm_ControlCommandEditor or a class derived from it.
    return new TForm_ControlCommandEditor(Owner);
}

// Shows the command's values in the form. The channel, the ID, the memos and the action lists are
// skipped while they have the focus; the colour, the check boxes and the two address edits are set
// on each call.
void TControlCommandEditor::UpdateFormFromCommand() {
    TCustomCommandEditor::UpdateFormFromCommand();
    auto* form = static_cast<TForm_ControlCommandEditor*>(EditorForm());
    if (!form) return;
    // The cast gives null if there is no command or one of another class. The fields then keep
    // their values, and the refresh at the end still runs.
    auto* c = dynamic_cast<TControlCommand*>(form->Command());
    {
        // Setting an action list raises currentIndexChanged. With the scope open the handler
        // ignores it, so the display isn't refreshed halfway, with some fields still showing old
        // values.
        TControlCommandEditorUpdating updating;
        if (c) {
            if (!form->SpinEdit_ChannelNr->hasFocus()) form->SpinEdit_ChannelNr->setValue(c->ChannelNr());
            if (!form->Edit_ID->hasFocus() && form->Edit_ID->text() != c->ID()) form->Edit_ID->setText(c->ID());
            controlEditorShowMemo(form->scMemo_WebClientCommand, c->WebClientCommand());
            controlEditorShowIndex(form->ComboBox_Action_Vorwards, int(c->Action_Vorwards()));
            controlEditorShowMemo(form->scMemo_GotoID_Vorwards, c->GotoID_Vorwards());
            controlEditorShowIndex(form->ComboBox_Action_Backwards, int(c->Action_Backwards()));
            controlEditorShowMemo(form->scMemo_GotoID_Backwards, c->GotoID_Backwards());
            controlEditorShowMemo(form->scMemo_OnJumpHereExecuteCommand, c->OnJumpHereExecuteCommand());
            form->Frame_ZEL_ColorBox_ID_Color->SetSelectedColor(c->IDColor());
            form->CheckBox_OnContinue_WaitUntilReady->setChecked(c->OnContinue_WaitForReady());
            form->CheckBox_OnContinue_SyncToVideoEnd->setChecked(c->OnContinue_SyncToVideoEnd());
            form->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setChecked(c->OnGotoFrom_SyncToVideoEnd());
            form->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address->setText(
                QString::number(c->OnContinue_SyncToVideoEnd_OfPlayerAtAddress()));
            form->MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address->setText(
                QString::number(c->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress()));
        }
    }
    // This has to stay outside the scope: Alles_Anzeigen returns at once while the count is above
    // zero, and it is the method that fills the freeze screen fields.
    form->Force_Alles_Anzeigen();
}

// Writes the form's values to ACommand. The blocks share one order: ask whether the group applies,
// compare with the command, report the change, then set. Equal values cause neither a report nor a
// write.
void TControlCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = static_cast<TForm_ControlCommandEditor*>(EditorForm());
    // A hidden form writes nothing here, so values left in its fields can't reach ACommand.
    if (!form || !form->isVisible() || !ACommand) return;
    auto* x = dynamic_cast<TControlCommand*>(ACommand);
    if (!x) return;
    const TCustomCommandClass& cls = TControlCommand::Class();
    const auto applies = [&](QCheckBox* Selected) { return IsCommandToUpdate(ACommand, Selected->isChecked(), cls); };
    // Called before the setter in each block, so the check runs while the command still holds its
    // old value, although the description may name the new one. With the setter first, the check
    // would meet a command that is already changed.
    const auto changed = [&](const QString& Description) {
        SomeParameterChanged_Check(ACommand, Description, false, true);
    };

    // With 5 in the form and 3 in the command, the report reads Channel[5] and the command then
    // gets 5.
    if (applies(form->CheckBox_Selected_Channel) && form->SpinEdit_ChannelNr->value() != x->ChannelNr()) {
        changed(QStringLiteral("Channel[") + QString::number(form->SpinEdit_ChannelNr->value()) + QLatin1Char(']'));
        x->SetChannelNr(form->SpinEdit_ChannelNr->value());
    }
    const TControlColor color = form->Frame_ZEL_ColorBox_ID_Color->SelectedColor();
    // ID and colour share one Selected box and count as one change: if either differs, both are
    // written. ID 12 in red is reported as "ID, Color[12, clRed]".
    if (applies(form->CheckBox_Selected_ID) && (form->Edit_ID->text() != x->ID() || color != x->IDColor())) {
        changed(QStringLiteral("ID, Color[") + form->Edit_ID->text() + QStringLiteral(", ") +
                ControlCommandEditorColorName(color) + QLatin1Char(']'));
        x->SetID(form->Edit_ID->text());
        x->SetIDColor(color);
    }
    // The steps shared by the four memos. Current is the command's text before the change, and the
    // setter comes in as a member pointer.
    const auto memoGroup = [&](QCheckBox* Selected, QPlainTextEdit* Memo, const QString& Current, const char* Name,
                               void (TControlCommand::*Setter)(const QString&)) {
        if (!applies(Selected) || !controlEditorTextDiffers(Memo, Current)) return;
        const QString text = controlEditorCommandText(Memo);
        // Only the opening bracket is added here, as ControlCommandEditorShortText supplies the
        // closing one: the text "GO" gives "WebClientCommand[GO]".
        changed(QString::fromLatin1(Name) + QLatin1Char('[') + ControlCommandEditorShortText(text));
        (x->*Setter)(text);
    };
    memoGroup(form->CheckBox_Selected_WebClientCommand, form->scMemo_WebClientCommand, x->WebClientCommand(),
              "WebClientCommand", &TControlCommand::SetWebClientCommand);
    memoGroup(form->CheckBox_Selected_OnJumpHereExecuteCommand, form->scMemo_OnJumpHereExecuteCommand,
              x->OnJumpHereExecuteCommand(), "OnJumpHereExecute", &TControlCommand::SetOnJumpHereExecuteCommand);
    const int forward = form->ComboBox_Action_Vorwards->currentIndex();
    // A row of -1 means that nothing is chosen; without the test for it, -1 would be cast to
    // TControlEvent and stored. Row 2 chosen over a stored event 1 is reported as
    // Action_Vorwards[2].
    if (applies(form->CheckBox_Selected_Action_Vorwards) && forward >= 0 && forward != int(x->Action_Vorwards())) {
        changed(QStringLiteral("Action_Vorwards[") + QString::number(forward) + QLatin1Char(']'));
        x->SetAction_Vorwards(TControlEvent(forward));
    }
    memoGroup(form->CheckBox_Selected_GotoID_Vorwards, form->scMemo_GotoID_Vorwards, x->GotoID_Vorwards(),
              "GotoID_Vorwards", &TControlCommand::SetGotoID_Vorwards);
    const int backward = form->ComboBox_Action_Backwards->currentIndex();
    if (applies(form->CheckBox_Selected_Action_Backwards) && backward >= 0 && backward != int(x->Action_Backwards())) {
        changed(QStringLiteral("Action_Backwards[") + QString::number(backward) + QLatin1Char(']'));
        x->SetAction_Backwards(TControlEvent(backward));
    }
    memoGroup(form->CheckBox_Selected_GotoID_Backwards, form->scMemo_GotoID_Backwards, x->GotoID_Backwards(),
              "GotoID_Backwards", &TControlCommand::SetGotoID_Backwards);

    const bool waitReady = form->CheckBox_OnContinue_WaitUntilReady->isChecked();
    const bool continueSync = form->CheckBox_OnContinue_SyncToVideoEnd->isChecked();
    const int continueAddress = controlEditorAddress(form->MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address);
    // Three settings sit under one Selected box, so a difference in one writes all three. An
    // address that isn't a number has already become -1 and is compared and stored as such.
    if (applies(form->CheckBox_Selected_OnContinueFromHere) &&
        (waitReady != x->OnContinue_WaitForReady() || continueSync != x->OnContinue_SyncToVideoEnd() ||
         continueAddress != x->OnContinue_SyncToVideoEnd_OfPlayerAtAddress())) {
        changed(QStringLiteral("OnContinue[settings]"));
        x->SetOnContinue_WaitForReady(waitReady);
        x->SetOnContinue_SyncToVideoEnd(continueSync);
        x->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(continueAddress);
    }
    const bool gotoSync = form->CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->isChecked();
    const int gotoAddress = controlEditorAddress(form->MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address);
    if (applies(form->CheckBox_Selected_OnJumpFromHere) &&
        (gotoSync != x->OnGotoFrom_SyncToVideoEnd() ||
         gotoAddress != x->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress())) {
        changed(QStringLiteral("OnGotoFrom_SyncToVideoEnd[settings]"));
        x->SetOnGotoFrom_SyncToVideoEnd(gotoSync);
        x->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(gotoAddress);
    }

    const int enable = form->ComboBox_FreezeScreen_Enabled->currentIndex();
    if (applies(form->CheckBox_Selected_FreezeScreen_Enabled) && enable >= 0 &&
        enable != int(x->FreezeScreenEnabledMode())) {
        changed(QStringLiteral("FreezeScreenEnableMode[settings]"));
        x->SetFreezeScreenEnabledMode(enable);
    }
    // -1 gets no special treatment: it is compared and stored like a real time, and leaves the
    // choice of time to the global value.
    if (applies(form->CheckBox_Selected_FreezeScreen_StandTime) &&
        form->SpinEdit_FreezeScreen_StandTime->value() != x->FreezeScreenTimeOutMS()) {
        changed(QStringLiteral("FreezeScreenTimeOut"));
        x->SetFreezeScreenTimeOutMS(form->SpinEdit_FreezeScreen_StandTime->value());
    }
    if (applies(form->CheckBox_Selected_FreezeScreen_FadeTime) &&
        form->SpinEdit_FreezeScreen_FadeTime->value() != x->FreezeScreenFadeDurationMS()) {
        changed(QStringLiteral("FreezeScreenFade"));
        x->SetFreezeScreenFadeDurationMS(form->SpinEdit_FreezeScreen_FadeTime->value());
    }
    const int mode = form->ComboBox_FreezeScreen_Mode->currentIndex();
    if (applies(form->CheckBox_Selected_FreezeScreen_Mode) && mode >= 0 && mode != int(x->FreezeScreenMode())) {
        // The report shows the visible text, not the number, for example
        // FreezeScreenMode[Immediate] for row 1. The test for mode >= 0 makes sure that there is a
        // chosen row to take the text from.
        changed(QStringLiteral("FreezeScreenMode[") + form->ComboBox_FreezeScreen_Mode->currentText() +
                QLatin1Char(']'));
        x->SetFreezeScreenMode(mode);
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_ControlCommandEditor::TForm_ControlCommandEditor(QWidget* AOwner) : TForm_CustomCommandEditor(AOwner) {
    // Extends the window that the base constructor has built; the main layout and
    // PageControl_Editor have to exist before this body runs. Widgets are made and connected first
    // and the lists are filled near the end, which is why the filling needs an update scope.
    setObjectName(QStringLiteral("Form_ControlCommandEditor"));
    setWindowTitle(QStringLiteral("Edit control command"));
    setMinimumHeight(294);
    resize(520, 380);

    // Top panel: channel, ID and its colour.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel_Top"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox_Channel = controlEditorGroup(QStringLiteral("GroupBox_Channel"), QStringLiteral("Channel"), top);
    auto* channelLayout = new QHBoxLayout(GroupBox_Channel);
    SpinEdit_ChannelNr = new QSpinBox(GroupBox_Channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    SpinEdit_ChannelNr->setRange(0, 100);
    channelLayout->addWidget(SpinEdit_ChannelNr);
    CheckBox_Selected_Channel = AddSelectedCheckBox(GroupBox_Channel, QStringLiteral("CheckBox_Selected_Channel"));
    GroupBox_ID = controlEditorGroup(QStringLiteral("GroupBox_ID"), QStringLiteral("ID"), top);
    GroupBox_ID->setToolTip(QStringLiteral("IDentification number for this command"));
    auto* idLayout = new QHBoxLayout(GroupBox_ID);
    Edit_ID = new QLineEdit(GroupBox_ID);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    auto* colorPanel = new QWidget(GroupBox_ID);
    colorPanel->setObjectName(QStringLiteral("Panel_ID_Color"));
    colorPanel->setToolTip(QStringLiteral("ID-Color"));
    auto* colorLayout = new QHBoxLayout(colorPanel);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    Frame_ZEL_ColorBox_ID_Color = new TFrame_ZEL_ColorBox(colorPanel);
    Frame_ZEL_ColorBox_ID_Color->setObjectName(QStringLiteral("Frame_ZEL_ColorBox_ID_Color"));
    colorLayout->addWidget(Frame_ZEL_ColorBox_ID_Color);
    idLayout->addWidget(Edit_ID, 1);
    idLayout->addWidget(colorPanel, 1);
    CheckBox_Selected_ID = AddSelectedCheckBox(GroupBox_ID, QStringLiteral("CheckBox_Selected_ID"));
    topLayout->addWidget(GroupBox_Channel, 1);
    topLayout->addWidget(GroupBox_ID, 3);
    // Index 1 puts the panel after the first item of the base's column. If the main layout isn't a
    // QVBoxLayout, the cast gives null and the panel isn't inserted.
    if (auto* master = qobject_cast<QVBoxLayout*>(layout())) master->insertWidget(1, top);

    // "ZEL Web" before the base's page.
    TabSheet_WebClient = new QWidget;
    TabSheet_WebClient->setObjectName(QStringLiteral("TabSheet_WebClient"));
    auto* webLayout = new QVBoxLayout(TabSheet_WebClient);
    auto* webGroup = controlEditorGroup(QStringLiteral("GroupBox_WebClientCommand"), QStringLiteral("Client command"),
                                        TabSheet_WebClient);
    auto* webGroupLayout = new QVBoxLayout(webGroup);
    scMemo_WebClientCommand = controlEditorMemo(QStringLiteral("scMemo_WebClientCommand"), webGroup);
    scMemo_WebClientCommand->setToolTip(QStringLiteral("Commands to execute (Right-click to open list)"));
    webGroupLayout->addWidget(scMemo_WebClientCommand);
    CheckBox_Selected_WebClientCommand =
        AddSelectedCheckBox(webGroup, QStringLiteral("CheckBox_Selected_WebClientCommand"));
    webLayout->addWidget(webGroup);
    PageControl_Editor->insertTab(0, TabSheet_WebClient, QStringLiteral("ZEL Web"));

    // "Freeze screen".
    TabSheet_FreezeScreen = new QWidget;
    TabSheet_FreezeScreen->setObjectName(QStringLiteral("TabSheet_FreezeScreen"));
    auto* freezeLayout = new QGridLayout(TabSheet_FreezeScreen);
    auto* enableGroup = controlEditorGroup(QStringLiteral("GroupBox_FreezeScreen_Enabled"),
                                           QStringLiteral("Enable Freeze screen"), TabSheet_FreezeScreen);
    enableGroup->setToolTip(
        QStringLiteral("Global Freeze Screen (Captures Screen and fade with scene at new playback-position)"));
    ComboBox_FreezeScreen_Enabled = new QComboBox(enableGroup);
    ComboBox_FreezeScreen_Enabled->setObjectName(QStringLiteral("ComboBox_FreezeScreen_Enabled"));
    (new QHBoxLayout(enableGroup))->addWidget(ComboBox_FreezeScreen_Enabled);
    CheckBox_Selected_FreezeScreen_Enabled =
        AddSelectedCheckBox(enableGroup, QStringLiteral("CheckBox_Selected_FreezeScreen_Enabled"));
    // Spin and Selected are references to the form's pointers, so a call also fills the members
    // that the update code reads later.
    const auto timeGroup = [this](const QString& Name, const QString& Caption, QSpinBox*& Spin, const QString& SpinName,
                                  QCheckBox*& Selected, const QString& SelectedName) {
        auto* group = controlEditorGroup(Name, Caption, TabSheet_FreezeScreen);
        auto* row = new QHBoxLayout(group);
        Spin = controlEditorTimeSpin(SpinName, group);
        row->addWidget(Spin);
        row->addWidget(new QLabel(QStringLiteral("ms (-1 = use current global value)"), group));
        Selected = AddSelectedCheckBox(group, SelectedName);
        // The lambda copies the pointer held in Spin at this moment, so Spin must be assigned
        // before the connect. It passes the spin box on because stand time and fade time share one
        // handler.
        connect(Spin, &QSpinBox::valueChanged, this, [this, Spin](int) { SpinEdit_FreezeScreen_FadeTimeChange(Spin); });
        return group;
    };
    auto* standGroup =
        timeGroup(QStringLiteral("GroupBox_FreezeScreen_StandTime"), QStringLiteral("Stand time"),
                  SpinEdit_FreezeScreen_StandTime, QStringLiteral("SpinEdit_FreezeScreen_StandTime"),
                  CheckBox_Selected_FreezeScreen_StandTime, QStringLiteral("CheckBox_Selected_FreezeScreen_StandTime"));
    auto* fadeGroup =
        timeGroup(QStringLiteral("GroupBox_FreezeScreen_FadeTime"), QStringLiteral("Fade time"),
                  SpinEdit_FreezeScreen_FadeTime, QStringLiteral("SpinEdit_FreezeScreen_FadeTime"),
                  CheckBox_Selected_FreezeScreen_FadeTime, QStringLiteral("CheckBox_Selected_FreezeScreen_FadeTime"));
    auto* modeGroup =
        controlEditorGroup(QStringLiteral("GroupBox_FreezeScreen_Mode"), QStringLiteral("Mode"), TabSheet_FreezeScreen);
    ComboBox_FreezeScreen_Mode = new QComboBox(modeGroup);
    ComboBox_FreezeScreen_Mode->setObjectName(QStringLiteral("ComboBox_FreezeScreen_Mode"));
    (new QHBoxLayout(modeGroup))->addWidget(ComboBox_FreezeScreen_Mode);
    CheckBox_Selected_FreezeScreen_Mode =
        AddSelectedCheckBox(modeGroup, QStringLiteral("CheckBox_Selected_FreezeScreen_Mode"));
    freezeLayout->addWidget(enableGroup, 0, 0);
    freezeLayout->addWidget(modeGroup, 0, 1);
    freezeLayout->addWidget(standGroup, 1, 0);
    freezeLayout->addWidget(fadeGroup, 1, 1);
    freezeLayout->setRowStretch(2, 1);
    PageControl_Editor->addTab(TabSheet_FreezeScreen, QStringLiteral("Freeze screen"));

    // Passing forwards and backwards.
    const auto passingPage = [this](const QString& Name, const QString& Caption, const QString& Hint,
                                    const QString& Suffix, QComboBox*& Action, QGroupBox*& TargetGroup,
                                    QPlainTextEdit*& Target, QCheckBox*& SelectedAction, QCheckBox*& SelectedTarget) {
        // Both directions get the same page. Suffix completes the object names, so "Vorwards"
        // gives ComboBox_Action_Vorwards and scMemo_GotoID_Vorwards, and the reference parameters
        // fill the matching members of the form.
        auto* page = new QWidget;
        page->setObjectName(Name);
        page->setToolTip(Hint);
        auto* pageLayout = new QVBoxLayout(page);
        auto* actionGroup = controlEditorGroup(QStringLiteral("GroupBox_Action_") + Suffix, QString(), page);
        Action = new QComboBox(actionGroup);
        Action->setObjectName(QStringLiteral("ComboBox_Action_") + Suffix);
        (new QHBoxLayout(actionGroup))->addWidget(Action);
        SelectedAction = AddSelectedCheckBox(actionGroup, QStringLiteral("CheckBox_Selected_Action_") + Suffix);
        // The caption is a start value: Alles_Anzeigen switches it between "Destination ID" and
        // "Command(s)" to suit the chosen action.
        TargetGroup =
            controlEditorGroup(QStringLiteral("GroupBox_GotoID_") + Suffix, QStringLiteral("Destination ID"), page);
        Target = controlEditorMemo(QStringLiteral("scMemo_GotoID_") + Suffix, TargetGroup);
        // Mouse events of a QPlainTextEdit arrive at its viewport, so the filter is installed
        // there and not on the memo; eventFilter compares with the viewport for the same reason.
        Target->viewport()->installEventFilter(this);
        (new QVBoxLayout(TargetGroup))->addWidget(Target);
        SelectedTarget = AddSelectedCheckBox(TargetGroup, QStringLiteral("CheckBox_Selected_GotoID_") + Suffix);
        pageLayout->addWidget(actionGroup);
        pageLayout->addWidget(TargetGroup, 1);
        PageControl_Editor->addTab(page, Caption);
        connect(Action, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this](int) { ComboBox_Action_VorwardsBackwardsChange(); });
        return page;
    };
    TabSheet_OnLocatorPassing_Vorwards =
        passingPage(QStringLiteral("TabSheet_OnLocatorPassing_Vorwards"), QStringLiteral("> On passing vorwards..."),
                    QStringLiteral("Action taken if locator passes this command while playing vorwards..."),
                    QStringLiteral("Vorwards"), ComboBox_Action_Vorwards, GroupBox_GotoID_Vorwards,
                    scMemo_GotoID_Vorwards, CheckBox_Selected_Action_Vorwards, CheckBox_Selected_GotoID_Vorwards);
    TabSheet_OnLocatorPassing_Backwards =
        passingPage(QStringLiteral("TabSheet_OnLocatorPassing_Backwards"), QStringLiteral("< On passing backwards..."),
                    QString(), QStringLiteral("Backwards"), ComboBox_Action_Backwards, GroupBox_GotoID_Backwards,
                    scMemo_GotoID_Backwards, CheckBox_Selected_Action_Backwards, CheckBox_Selected_GotoID_Backwards);

    // Jump here.
    TabSheet_OnGotoHere = new QWidget;
    TabSheet_OnGotoHere->setObjectName(QStringLiteral("TabSheet_OnGotoHere"));
    TabSheet_OnGotoHere->setToolTip(
        QStringLiteral("Action taken if locator jumps to this command (not in stopped mode)..."));
    auto* gotoLayout = new QVBoxLayout(TabSheet_OnGotoHere);
    auto* gotoGroup = controlEditorGroup(QStringLiteral("GroupBox_OnJumpHereExecuteCommand"),
                                         QStringLiteral("Execute (if not in STOPPED state)"), TabSheet_OnGotoHere);
    scMemo_OnJumpHereExecuteCommand = controlEditorMemo(QStringLiteral("scMemo_OnJumpHereExecuteCommand"), gotoGroup);
    scMemo_OnJumpHereExecuteCommand->viewport()->installEventFilter(this);
    (new QVBoxLayout(gotoGroup))->addWidget(scMemo_OnJumpHereExecuteCommand);
    CheckBox_Selected_OnJumpHereExecuteCommand =
        AddSelectedCheckBox(gotoGroup, QStringLiteral("CheckBox_Selected_OnJumpHereExecuteCommand"));
    gotoLayout->addWidget(gotoGroup);
    PageControl_Editor->addTab(TabSheet_OnGotoHere, QStringLiteral("-| On goto/jump to here..."));
    scMemo_WebClientCommand->viewport()->installEventFilter(this);

    // Continue and goto from here.
    TabSheet_OnContinue = new QWidget;
    TabSheet_OnContinue->setObjectName(QStringLiteral("TabSheet_OnContinue"));
    auto* continueLayout = new QVBoxLayout(TabSheet_OnContinue);
    const QString syncCaption = QStringLiteral("Sync to looping video end     @address");
    const QString syncHint =
        QStringLiteral("Wait with starting playback until the looping videos end fits to its commands end...");
    const auto addressEdit = [](const QString& Name, QWidget* Parent) {
        auto* edit = new TMouseUpDownEdit(Parent);
        edit->setObjectName(Name);
        edit->setToolTip(QStringLiteral("-1 = Search player with nearest loop ending"));
        // The same -1 that controlEditorAddress returns for an empty or unreadable text, so an
        // edit left as it is and one that was cleared both ask for the search.
        edit->setText(QStringLiteral("-1"));
        return edit;
    };
    auto* startGroup = controlEditorGroup(QStringLiteral("GroupBox_OnContinueFromHere"),
                                          QStringLiteral("|> On start from here"), TabSheet_OnContinue);
    startGroup->setToolTip(QStringLiteral("Action taken if playback starts from here..."));
    auto* startLayout = new QGridLayout(startGroup);
    CheckBox_OnContinue_SyncToVideoEnd = new QCheckBox(syncCaption, startGroup);
    CheckBox_OnContinue_SyncToVideoEnd->setObjectName(QStringLiteral("CheckBox_OnContinue_SyncToVideoEnd"));
    CheckBox_OnContinue_SyncToVideoEnd->setToolTip(syncHint);
    MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address =
        addressEdit(QStringLiteral("MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address"), startGroup);
    CheckBox_OnContinue_WaitUntilReady = new QCheckBox(QStringLiteral("Wait until ready"), startGroup);
    CheckBox_OnContinue_WaitUntilReady->setObjectName(QStringLiteral("CheckBox_OnContinue_WaitUntilReady"));
    CheckBox_OnContinue_WaitUntilReady->setToolTip(
        QStringLiteral("Wait with start until all objects are loaded and ready..."));
    startLayout->addWidget(CheckBox_OnContinue_SyncToVideoEnd, 0, 0);
    startLayout->addWidget(MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address, 0, 1);
    startLayout->addWidget(CheckBox_OnContinue_WaitUntilReady, 1, 0);
    CheckBox_Selected_OnContinueFromHere =
        AddSelectedCheckBox(startGroup, QStringLiteral("CheckBox_Selected_OnContinueFromHere"));
    auto* fromGroup = controlEditorGroup(QStringLiteral("GroupBox_OnJumpFromHere"),
                                         QStringLiteral("|- On jump/goto from here"), TabSheet_OnContinue);
    fromGroup->setToolTip(QStringLiteral("Action taken if paused here and then jump away (by goto command)..."));
    auto* fromLayout = new QGridLayout(fromGroup);
    CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = new QCheckBox(syncCaption, fromGroup);
    CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setObjectName(
        QStringLiteral("CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd"));
    CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd->setToolTip(syncHint);
    MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address =
        addressEdit(QStringLiteral("MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address"), fromGroup);
    fromLayout->addWidget(CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd, 0, 0);
    fromLayout->addWidget(MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address, 0, 1);
    CheckBox_Selected_OnJumpFromHere =
        AddSelectedCheckBox(fromGroup, QStringLiteral("CheckBox_Selected_OnJumpFromHere"));
    continueLayout->addWidget(startGroup);
    continueLayout->addWidget(fromGroup);
    continueLayout->addStretch(1);
    PageControl_Editor->addTab(TabSheet_OnContinue, QStringLiteral("|> |- On continue from here..."));

    // The lists.
    {
        // The first addItem moves an empty list from -1 to row 0 and raises currentIndexChanged,
        // which is already connected for the action lists. The scope keeps that from running
        // Alles_Anzeigen while the lists are half filled.
        TControlCommandEditorUpdating updating;
        // Row i is event i. UpdateCommandFromForm casts the row back to TControlEvent and
        // Alles_Anzeigen compares it with the SSE_ values, so these lists must not be sorted or
        // have rows left out.
        for (int i = 0; i < ControlEventCount; ++i) {
            ComboBox_Action_Vorwards->addItem(ControlEventName(TControlEvent(i)));
            ComboBox_Action_Backwards->addItem(ControlEventName(TControlEvent(i)));
        }
        // The bound is inclusive, so fsemOFF itself is the last mode offered, and row i is again
        // mode i.
        for (int i = 0; i <= int(fsemOFF); ++i)
            ComboBox_FreezeScreen_Enabled->addItem(FreezeScreenEnableModeShortText(TQMX_FreezeScreenEnableMode(i)), i);
        for (int i = 0; i < 3; ++i)
            ComboBox_FreezeScreen_Mode->addItem(QString::fromLatin1(cFreezeScreenModeTexts[i]), i);
        // Filling has left row 0 current; -1 goes back to no choice, which UpdateCommandFromForm
        // doesn't write. It also lets the first refresh of ComboBox_FreezeScreen_Enabled see a
        // difference even for mode 0, so that its tooltip gets set.
        ComboBox_Action_Vorwards->setCurrentIndex(-1);
        ComboBox_Action_Backwards->setCurrentIndex(-1);
        ComboBox_FreezeScreen_Enabled->setCurrentIndex(-1);
        ComboBox_FreezeScreen_Mode->setCurrentIndex(-1);
    }
    PageControl_Editor->setCurrentWidget(TabSheet_OnLocatorPassing_Vorwards);
}

// Tells whether a double-click in Memo opens the command list. The web and jump memos take
// commands at all times. A destination memo does so while its action is SSE_ExecRemoteCommand,
// which Alles_Anzeigen records in the two flags; with another action it holds an ID, and an
// inserted command would spoil it.
bool TForm_ControlCommandEditor::InsertsRemoteCommand(QPlainTextEdit* Memo) const {
    if (Memo == scMemo_WebClientCommand || Memo == scMemo_OnJumpHereExecuteCommand) return true;
    if (Memo == scMemo_GotoID_Vorwards) return FInsertVorwards;
    if (Memo == scMemo_GotoID_Backwards) return FInsertBackwards;
    return false;
}

// Catches double-clicks in the memos. Returning true ends the event here, so the memo doesn't also
// select the word under the mouse. Other events, and double-clicks in a memo that currently takes
// an ID, go on to the base.
bool TForm_ControlCommandEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonDblClick) {
        for (QPlainTextEdit* memo : {scMemo_WebClientCommand, scMemo_OnJumpHereExecuteCommand, scMemo_GotoID_Vorwards,
                                     scMemo_GotoID_Backwards})
            if (memo && Watched == memo->viewport() && InsertsRemoteCommand(memo)) {
                InsertRemoteCommandToEditText(memo);
                return true;
            }
    }
    return TForm_CustomCommandEditor::eventFilter(Watched, Event);
}

void TForm_ControlCommandEditor::InsertRemoteCommandToEditText(QPlainTextEdit* Memo) {
    if (!Memo) return;
    // SelectCommand, if set, takes the place of the selector, which otherwise opens at the mouse
    // position. A null result leaves the memo as it was.
    TQMX_RemoteCommand_CustomCommand* chosen =
        SelectCommand ? SelectCommand() : ShowRemoteCommandSelector(ZEL_RemoteCommands_Manager, QCursor::pos());
    if (!chosen) return;
    const QString text = Memo->toPlainText();
    // An empty memo or a single blank is replaced, so the text doesn't begin with a blank line.
    // Otherwise the command gets a line of its own: "A" and then "B" give A LF B, which
    // controlEditorCommandText turns into CR LF when the text is stored.
    if (text.isEmpty() || text == QStringLiteral(" "))
        Memo->setPlainText(chosen->CommandBaseString());
    else
        Memo->setPlainText(text + QLatin1Char('\n') + chosen->CommandBaseString());
}

void TForm_ControlCommandEditor::ComboBox_Action_VorwardsBackwardsChange() {
    // Changes made inside an update scope, as in the constructor or UpdateFormFromCommand, stop
    // here. A choice by the user goes on and refreshes titles, colours and insert flags at once.
    if (IsControlCommandEditorFormUpdating()) return;
    Alles_Anzeigen(this);
}

void TForm_ControlCommandEditor::SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* Sender) {
    // Alles_Anzeigen sets the times inside a scope, so a stored 499 stops here and is shown as 499
    // instead of turning into 0.
    if (IsControlCommandEditorFormUpdating() || !Sender) return;
    // Stepping up from -1 gives 0, not 499.
    if (Sender->value() == 499) Sender->setValue(0);
}

// Updates what depends on other values: for each direction the colour, title, hint and insert flag
// of the target memo, then the freeze screen fields from the command. Because it returns at once
// inside a scope and opens one itself, it can't run again through the signals it raises.
void TForm_ControlCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (IsControlCommandEditorFormUpdating()) return;
    // Opened after the test above, which would otherwise stop each call. The scope covers the base
    // part too.
    TControlCommandEditorUpdating updating;
    TForm_CustomCommandEditor::Alles_Anzeigen(Sender);
    struct TDirection {
        QComboBox* Action;
        QGroupBox* Group;
        QPlainTextEdit* Memo;
        // Points at the form's own flag, so the loop's write reaches the member that
        // InsertsRemoteCommand reads.
        bool* Insert;
    };
    for (const TDirection& d :
         {TDirection{ComboBox_Action_Vorwards, GroupBox_GotoID_Vorwards, scMemo_GotoID_Vorwards, &FInsertVorwards},
          TDirection{ComboBox_Action_Backwards, GroupBox_GotoID_Backwards, scMemo_GotoID_Backwards,
                     &FInsertBackwards}}) {
        const int index = d.Action->currentIndex();
        // The target is used by the goto actions and the command action only.
        const QPalette program = QApplication::palette();
        QPalette palette = d.Memo->palette();
        // The test relies on the goto events and SSE_ExecRemoteCommand being neighbours in
        // TControlEvent; an event put between them would count as one that uses the target. With
        // no choice, -1 falls below the range and the text gets the disabled colour. Just the
        // colour changes here, the memo isn't disabled.
        palette.setColor(QPalette::Text, index >= SSE_GotoIDAndPause && index <= SSE_ExecRemoteCommand
                                             ? program.color(QPalette::Active, QPalette::WindowText)
                                             : program.color(QPalette::Disabled, QPalette::WindowText));
        d.Memo->setPalette(palette);
        *d.Insert = index == SSE_ExecRemoteCommand;
        if (*d.Insert) {
            d.Group->setTitle(QStringLiteral("Command(s)"));
            d.Group->setToolTip(QStringLiteral(
                "Enter command(s) (seperated by spaces or in multiple lines (Double-click to open list))"));
        } else {
            d.Group->setTitle(QStringLiteral("Destination ID"));
            d.Group->setToolTip(QStringLiteral("Enter the ID of the command to jump to..."));
        }
    }
    // Without a control command the freeze screen fields keep what they show; the work on the two
    // directions above needs only the form's own widgets.
    auto* c = dynamic_cast<TControlCommand*>(Command());
    if (!c) return;
    // The tooltip explains the mode on show, so it is set together with the row. While the list
    // has the focus both stay, as the user may be choosing.
    if (!ComboBox_FreezeScreen_Enabled->hasFocus() &&
        ComboBox_FreezeScreen_Enabled->currentIndex() != int(c->FreezeScreenEnabledMode())) {
        ComboBox_FreezeScreen_Enabled->setCurrentIndex(int(c->FreezeScreenEnabledMode()));
        ComboBox_FreezeScreen_Enabled->setToolTip(FreezeScreenEnableModeLongText(c->FreezeScreenEnabledMode()));
    }
    // UpdateFormFromCommand doesn't set these fields itself, so without these lines they would
    // never show the command's values. A field with the focus is skipped here too.
    controlEditorShowSpin(SpinEdit_FreezeScreen_StandTime, c->FreezeScreenTimeOutMS());
    controlEditorShowSpin(SpinEdit_FreezeScreen_FadeTime, c->FreezeScreenFadeDurationMS());
    controlEditorShowIndex(ComboBox_FreezeScreen_Mode, int(c->FreezeScreenMode()));
}

#include "moc_ControlCommandEditor_DLG.cpp"
