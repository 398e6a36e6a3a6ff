/*
 * Shows a control-state command's channel, ID, colour and text on a tab page of its own and writes
 * edits back. Filling runs from command to form under a nesting count, which other code can query
 * to tell a fill from a user's edit. Writing back runs from form to command one parameter group at
 * a time, guided by the group's "selected" box, and touches a group only if its value differs. In
 * both directions the base editor handles its own part first.
 */
#include "control/forms/ControlStateCommandsEditor_DLG.h"

#include "control/forms/ControlCommandEditor_DLG.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// A count rather than a flag, so that an inner fill that ends does not clear the mark of an outer
// one still running.
std::atomic<int> ControlStateEditorUpdateNesting{0};

// Raises the count for the lifetime of a scope, so every early return lowers it again. Copying is
// deleted because a copy would lower the count on destruction without having raised it.
class TControlStateEditorUpdating {
public:
    TControlStateEditorUpdating() { ControlStateEditorUpdateNesting.fetch_add(1); }
    ~TControlStateEditorUpdating() { ControlStateEditorUpdateNesting.fetch_sub(1); }
    TControlStateEditorUpdating(const TControlStateEditorUpdating&) = delete;
    TControlStateEditorUpdating& operator=(const TControlStateEditorUpdating&) = delete;
};

}  // namespace

// With two nested guards the count is 2; when the inner one ends it is 1 and this still returns
// true.
bool IsControlStateEditorFormUpdating() { return ControlStateEditorUpdateNesting.load() > 0; }

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TForm_CustomCommandEditor* TControlStateCommandsCommandEditor::CreateEditorForm(QWidget* Owner) {
    // The fill and write-back methods cast EditorForm() to this type; with another form type they
    // would skip the control-state fields.
    return new TForm_ControlStateCommandsCommandEditor_DLG(Owner);
}

void TControlStateCommandsCommandEditor::Execute(TCustomCommand* ACommand) {
    // The cast also yields null for a null ACommand, so nothing opens in that case either.
    if (!dynamic_cast<TZELWebControlStateCommand*>(ACommand)) return;
    TCustomCommandEditor::Execute(ACommand);
}

void TControlStateCommandsCommandEditor::UpdateFormFromCommand() {
    TCustomCommandEditor::UpdateFormFromCommand();
    auto* form = qobject_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(EditorForm());
    // Without a matching form or command, the base part has been filled already and the
    // control-state fields keep their contents.
    auto* command = form ? dynamic_cast<TZELWebControlStateCommand*>(form->Command()) : nullptr;
    if (!command) return;
    TControlStateEditorUpdating updating;
    // Declared after the guard and therefore destroyed before it: the form is refreshed at scope
    // end, after all fields are set, while the count is still above 0.
    const auto shown = qScopeGuard([form] { form->Force_Alles_Anzeigen(); });
    {
        // The spin box emits no valueChanged during the fill. The ID field and the memo are not
        // blocked, so their change handlers must rely on the nesting count.
        const QSignalBlocker block(form->SpinEdit_ChannelNr);
        form->SpinEdit_ChannelNr->setValue(command->ChannelNr());
    }
    form->Edit_ControlState_ID->setText(command->ControlStateID());
    form->Frame_ZEL_ColorBox_ControlState_Color->SetSelectedColor(TColor(command->ControlStateColor()));
    // setPlainText resets the cursor and the memo's undo history, so an equal text is left alone.
    if (form->Memo_ControlState_Command->toPlainText() != command->ControlStateCommand())
        form->Memo_ControlState_Command->setPlainText(command->ControlStateCommand());
}

void TControlStateCommandsCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = qobject_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(EditorForm());
    auto* C = dynamic_cast<TZELWebControlStateCommand*>(ACommand);
    // A hidden form, or one with updates disabled, writes none of the fields below; the base part
    // has already run by then.
    if (!form || !C || form->DisableUpdateToProject() || !form->isVisible()) return;
    const TCustomCommandClass& cls = TZELWebControlStateCommand::Class();
    // 1: the command text. A change of letter case alone is a change too:
    // the web clients receive the text as it stands.
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ControlState_Command->isChecked(), cls)) {
        const QString text = form->Memo_ControlState_Command->toPlainText();
        if (text != C->ControlStateCommand()) {
            // Called before the setter, while the command still holds its old text. The short-text
            // helper adds the closing bracket itself: "AB" gives "Control-state Command[AB]", and
            // a text of 11 or more characters is cut to its first 7 and "...".
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("Control-state Command[") + ControlCommandEditorShortText(text), false, true);
            C->SetControlStateCommand(text);
        }
    }
    // 2: the channel.
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ControlState_Channel->isChecked(), cls)) {
        const int channel = form->SpinEdit_ChannelNr->value();
        // An equal channel is skipped, so no change is reported for it.
        if (C->ChannelNr() != channel) {
            SomeParameterChanged_Check(
                ACommand, QStringLiteral("Control-state ChannelNr[") + QString::number(channel) + QLatin1Char(']'),
                false, true);
            C->SetChannelNr(channel);
        }
    }
    // 3: ID and colour, written together.
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ControlState_Identification->isChecked(), cls)) {
        const QString id = form->Edit_ControlState_ID->text();
        const auto colour = TControlColor(form->Frame_ZEL_ColorBox_ControlState_Color->SelectedColor());
        // One difference is enough to write both: with the same ID and a new colour, the ID is set
        // again to its old value and a single change is reported for the pair.
        if (id != C->ControlStateID() || colour != C->ControlStateColor()) {
            SomeParameterChanged_Check(ACommand,
                                       QStringLiteral("Control-state ID, Color[") + id + QStringLiteral(", ") +
                                           ControlCommandEditorColorName(colour) + QLatin1Char(']'),
                                       false, true);
            C->SetControlStateID(id);
            C->SetControlStateColor(colour);
        }
    }
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_ControlStateCommandsCommandEditor_DLG::TForm_ControlStateCommandsCommandEditor_DLG(QWidget* AOwner)
    : TForm_CustomCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_ControlStateCommandsCommandEditor_DLG"));
    setWindowTitle(QStringLiteral("Edit control-state command"));
    setMinimumHeight(360);
    // Only enlarges: a width of 300 becomes 480, while 600 stays 600.
    resize(std::max(width(), 480), std::max(height(), 420));

    // Created without a parent; insertTab at the end of the constructor hands it to the page
    // control.
    TabSheet_ZELWevCommands = new QWidget;
    TabSheet_ZELWevCommands->setObjectName(QStringLiteral("TabSheet_ZELWevCommands"));
    auto* column = new QVBoxLayout(TabSheet_ZELWevCommands);
    column->setContentsMargins(2, 2, 2, 2);
    // Gives each group box a row layout, which the code below relies on when it adds widgets
    // through layout().
    auto group = [this](const QString& Name, const QString& Caption) {
        auto* box = new QGroupBox(Caption, TabSheet_ZELWevCommands);
        box->setObjectName(Name);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(4, 14, 4, 4);
        return box;
    };
    GroupBox_Channel = group(QStringLiteral("GroupBox_Channel"), QStringLiteral("Channel"));
    SpinEdit_ChannelNr = new QSpinBox(GroupBox_Channel);
    SpinEdit_ChannelNr->setObjectName(QStringLiteral("SpinEdit_ChannelNr"));
    // setValue clamps to this range, so the form can show and write back channels 0 to 100 only.
    SpinEdit_ChannelNr->setRange(0, 100);
    GroupBox_Channel->layout()->addWidget(SpinEdit_ChannelNr);
    CheckBox_Selected_ControlState_Channel =
        AddSelectedCheckBox(GroupBox_Channel, QStringLiteral("CheckBox_Selected_ControlState_Channel"));

    GroupBox_ControlState_ID_Color =
        group(QStringLiteral("GroupBox_ControlState_ID_Color"), QStringLiteral("Identification"));
    GroupBox_ControlState_ID_Color->layout()->addWidget(
        new QLabel(QStringLiteral("ID"), GroupBox_ControlState_ID_Color));
    Edit_ControlState_ID = new QLineEdit(GroupBox_ControlState_ID_Color);
    Edit_ControlState_ID->setObjectName(QStringLiteral("Edit_ControlState_ID"));
    GroupBox_ControlState_ID_Color->layout()->addWidget(Edit_ControlState_ID);
    GroupBox_ControlState_ID_Color->layout()->addWidget(
        new QLabel(QStringLiteral("Color"), GroupBox_ControlState_ID_Color));
    Frame_ZEL_ColorBox_ControlState_Color = new TFrame_ZEL_ColorBox(GroupBox_ControlState_ID_Color);
    Frame_ZEL_ColorBox_ControlState_Color->setObjectName(QStringLiteral("Frame_ZEL_ColorBox_ControlState_Color"));
    GroupBox_ControlState_ID_Color->layout()->addWidget(Frame_ZEL_ColorBox_ControlState_Color);
    CheckBox_Selected_ControlState_Identification = AddSelectedCheckBox(
        GroupBox_ControlState_ID_Color, QStringLiteral("CheckBox_Selected_ControlState_Identification"));

    GroupBox_ControlState_Command = group(QStringLiteral("GroupBox_ControlState_Command"), QStringLiteral("Command"));
    Memo_ControlState_Command = new QPlainTextEdit(GroupBox_ControlState_Command);
    Memo_ControlState_Command->setObjectName(QStringLiteral("Memo_ControlState_Command"));
    // Each line of the command stays on one visual row; long ones are scrolled sideways.
    Memo_ControlState_Command->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_ControlState_Command->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_ControlState_Command->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    GroupBox_ControlState_Command->layout()->addWidget(Memo_ControlState_Command);
    CheckBox_Selected_ControlState_Command =
        AddSelectedCheckBox(GroupBox_ControlState_Command, QStringLiteral("CheckBox_Selected_ControlState_Command"));

    // Must follow the creation of all three boxes, as the list copies their pointers.
    for (QCheckBox* box : {CheckBox_Selected_ControlState_Channel, CheckBox_Selected_ControlState_Identification,
                           CheckBox_Selected_ControlState_Command})
        box->setToolTip(QStringLiteral("Change this parameter for all selected commands"));
    // Adding the groups to the splitter and its top column moves them out of the tab page, their
    // first parent.
    auto* splitter = new QSplitter(Qt::Vertical, TabSheet_ZELWevCommands);
    splitter->setObjectName(QStringLiteral("QMX_TransparentSplitter1"));
    auto* top = new QWidget(splitter);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->addWidget(GroupBox_Channel);
    topColumn->addWidget(GroupBox_ControlState_ID_Color);
    splitter->addWidget(top);
    splitter->addWidget(GroupBox_ControlState_Command);
    // Index 1 is the command group, so extra height goes to the memo and not to the channel and ID
    // rows.
    splitter->setStretchFactor(1, 1);
    column->addWidget(splitter, 1);
    PageControl_Editor->insertTab(0, TabSheet_ZELWevCommands, QStringLiteral("Control-state"));
    // Inserting a page before existing ones leaves the former page current, so the new one is
    // selected explicitly.
    PageControl_Editor->setCurrentIndex(0);
}

#include "moc_ControlStateCommandsEditor_DLG.cpp"
