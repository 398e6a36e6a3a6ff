/*
 * Keeps a tree of editable rows in step with the assigned preset's inputs and turns clicks, typing
 * and menu choices into changes of that preset. Each row carries a pointer to its input, through
 * which cell edits, double clicks and deletion find the object. Changes made elsewhere are noticed
 * by comparing the preset's change tag with the last one seen; two flags then make RefreshInputs
 * rebuild the name list and the rows. FChangedData marks unsaved edits, which a switch of names
 * saves before the host hears the new name. FFilling keeps the code's own cell writes from
 * counting as user edits.
 */
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_RemoteCommandSelector.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Shown in the name box after a deletion and also sent to the host as the new name, so the host is
// asked for a preset called this.
const QString cCommandsInputsPresetUnnamed = QStringLiteral("unnamed");
}  // namespace

TFrame_QMX_CommandsInputsPreset::TFrame_QMX_CommandsInputsPreset(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_QMX_CommandsInputsPreset"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_Manager = new QGroupBox(QStringLiteral("Remote-commands manager"));
    outer->addWidget(GroupBox_Manager);
    auto* box = new QVBoxLayout(GroupBox_Manager);
    // The name box fills the top panel's width; the buttons sit below it.
    ComboBox_PresetName = new QComboBox;
    ComboBox_PresetName->setObjectName(QStringLiteral("ComboBox_PresetName"));
    ComboBox_PresetName->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text to the list, which is
    // meant to mirror the manager's presets.
    ComboBox_PresetName->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_PresetName->setToolTip(QStringLiteral("Name of the current preset"));
    ComboBox_PresetName->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(ComboBox_PresetName);
    auto* buttons = new QHBoxLayout;
    BitBtn_Add = new QPushButton(QStringLiteral("Add"));
    BitBtn_Remove = new QPushButton(QStringLiteral("Remove"));
    BitBtn_Save = new QPushButton(QStringLiteral("Save"));
    CheckBox_EditInputs = new QCheckBox(QStringLiteral("Edit"));
    CheckBox_EditInputs->setToolTip(
        QStringLiteral("Checked:\r\n - Click on selected line to edit\r\n - Double click on a line to add new command "
                       "from menu\r\nUnchecked\r\n - Double click on a line to execute it´s command(s)"));
    CheckBox_ChangedData = new QCheckBox(QStringLiteral("modified"));
    // Display only: IdleAction copies FChangedData into it, so it can lag behind an edit until the
    // next pass.
    CheckBox_ChangedData->setEnabled(false);
    buttons->addWidget(BitBtn_Add);
    buttons->addWidget(BitBtn_Remove);
    buttons->addWidget(BitBtn_Save);
    buttons->addWidget(CheckBox_EditInputs);
    buttons->addWidget(CheckBox_ChangedData);
    buttons->addStretch(1);
    box->addLayout(buttons);
    VirtualStringTree_InputsPreset = new QTreeWidget;
    VirtualStringTree_InputsPreset->setObjectName(QStringLiteral("VirtualStringTree_InputsPreset"));
    VirtualStringTree_InputsPreset->setColumnCount(3);
    VirtualStringTree_InputsPreset->setHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("Input"), QStringLiteral("Description")});
    VirtualStringTree_InputsPreset->header()->resizeSection(0, 150);
    VirtualStringTree_InputsPreset->header()->resizeSection(1, 150);
    VirtualStringTree_InputsPreset->header()->resizeSection(2, 143);
    VirtualStringTree_InputsPreset->setRootIsDecorated(false);
    VirtualStringTree_InputsPreset->setAllColumnsShowFocus(true);
    VirtualStringTree_InputsPreset->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(VirtualStringTree_InputsPreset, 1);
    // Called directly because the check box starts unchecked and sends no toggled signal for that
    // state.
    SetEditMode(false);

    connect(BitBtn_Add, &QPushButton::clicked, this, [this] { AddInput(); });
    connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { DeleteInput(); });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { SavePreset(); });
    connect(CheckBox_EditInputs, &QCheckBox::toggled, this, [this](bool On) { SetEditMode(On); });
    // Unlike currentIndexChanged, activated comes only from a choice by the user, so code that
    // sets the index does not switch presets.
    connect(ComboBox_PresetName, QOverload<int>::of(&QComboBox::activated), this,
            [this](int Index) { PresetNameChosen(Index); });
    // Keys are seen before the name box's own Enter handling changes its text.
    ComboBox_PresetName->installEventFilter(this);
    ComboBox_PresetName->lineEdit()->installEventFilter(this);
    connect(ComboBox_PresetName, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu menu;
        QAction* del =
            menu.addAction(QStringLiteral("Delete this preset"), this, [this] { MI_DeleteThisPresetClick(); });
        del->setObjectName(QStringLiteral("MI_DeleteThisPreset"));
        menu.exec(ComboBox_PresetName->mapToGlobal(P));
    });
    connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* Item, int Column) { ItemDoubleClicked(Item, Column); });
    // An edit that ends writes the cell back; a cancelled one changes nothing
    // and sends no change.
    connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        // Filling rows and setting their texts in code raise itemChanged too; without this check a
        // mere rebuild would mark the preset as modified.
        if (FFilling) return;
        TQMX_RemoteCommand_Input* in = InputOf(Item);
        if (!in || !FAssigned_CommandsInputsPreset) return;
        const QString text = Item->text(Column);
        // The columns follow the order in which RefreshInputs fills a row: command, input string,
        // description.
        if (Column == 0) in->SetOutputCommand(text);
        if (Column == 1) in->SetInputString(text);
        if (Column == 2) in->SetOutputCommandName(text);
        FChangedData = true;
        // The tag now differs from mLastChangeTAG, so the next idle pass rebuilds the rows from
        // what the input really holds.
        FAssigned_CommandsInputsPreset->IncLastChangeTAG();
    });
}

// If edits are pending, this uses the assigned preset, which must therefore still exist when the
// frame is destroyed.
TFrame_QMX_CommandsInputsPreset::~TFrame_QMX_CommandsInputsPreset() { SaveCurrentPresetIfModified(); }

// Reads back the pointer RefreshInputs stored in column 0. The answer is null for a null Item and
// for a row whose input DeleteInput has removed, so callers check it before use.
TQMX_RemoteCommand_Input* TFrame_QMX_CommandsInputsPreset::InputOf(QTreeWidgetItem* Item) const {
    return Item ? static_cast<TQMX_RemoteCommand_Input*>(Item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Neither saves the outgoing preset nor touches FChangedData. PresetNameEntered and
// PresetNameChosen save first and then tell the host, whose answer leads here; a host that assigns
// a preset for another reason has to call SaveCurrentPresetIfModified itself beforehand.
void TFrame_QMX_CommandsInputsPreset::SetAssigned_CommandsInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) {
    FAssigned_CommandsInputsPreset = Value;
    NeedsUpdateInputPresets = true;
    NeedsUpdateInputCommands = true;
    RefreshInputs();
}

// Only sets flags, so several calls before the idle pass cost one rebuild, and a handler still
// holding a row item can finish before clear() deletes it.
void TFrame_QMX_CommandsInputsPreset::UpdateInputs() {
    NeedsUpdateInputPresets = true;
    NeedsUpdateInputCommands = true;
}

void TFrame_QMX_CommandsInputsPreset::SetEditMode(bool On) {
    // DoubleClicked is left out of the triggers on purpose of order: a double click belongs to
    // ItemDoubleClicked, which decides by column what happens.
    VirtualStringTree_InputsPreset->setEditTriggers(On ? QAbstractItemView::SelectedClicked |
                                                             QAbstractItemView::EditKeyPressed
                                                       : QAbstractItemView::NoEditTriggers);
    BitBtn_Add->setEnabled(On);
    BitBtn_Remove->setEnabled(On);
    BitBtn_Save->setEnabled(On);
}

void TFrame_QMX_CommandsInputsPreset::IdleAction(QObject*, int64_t) {
    try {
        CheckBox_ChangedData->setChecked(FChangedData);
        if (NeedsRedrawInputs && FAssigned_CommandsInputsPreset) {
            NeedsRedrawInputs = false;
            VirtualStringTree_InputsPreset->viewport()->update();
        }
        // Changes made elsewhere (the preset's change tag) show as well.
        if (FAssigned_CommandsInputsPreset &&
            int64_t(FAssigned_CommandsInputsPreset->LastChangeTAG()) != mLastChangeTAG) {
            // With 7 noted and the preset now at 8, 8 is noted and both flags are set; later
            // passes that still find 8 set nothing.
            mLastChangeTAG = int64_t(FAssigned_CommandsInputsPreset->LastChangeTAG());
            UpdateInputs();
        }
        RefreshInputs();
    } catch (...) {
        // The exception is reported and ends this pass only; it does not travel on into the host's
        // idle work.
        GlobalApplicationHintText(QStringLiteral("TFrame_QMX_CommandsInputsPreset.IdleAction exception: ") +
                                      ExceptionText(std::current_exception()),
                                  true, QStringLiteral("Global"));
    }
}

void TFrame_QMX_CommandsInputsPreset::RefreshInputs() {
    TQMX_RemoteCommand_InputsPreset* preset = FAssigned_CommandsInputsPreset;
    // While the drop-down list is open the names wait, since clear() would take the entries away
    // under the user's mouse. The flag stays set, so a later pass catches up.
    if (NeedsUpdateInputPresets && !ComboBox_PresetName->view()->isVisible()) {
        NeedsUpdateInputPresets = false;
        QStringList names;
        if (ZEL_RemoteCommands_Manager) {
            TQMX_RemoteCommand_InputPresets& presets = ZEL_RemoteCommands_Manager->InputPresets();
            for (int i = 0; i < presets.InputPresetsCount(); ++i) names << presets.GetInputPreset(i)->PresetName();
        }
        ComboBox_PresetName->blockSignals(true);
        ComboBox_PresetName->clear();
        ComboBox_PresetName->addItems(names);
        // Filling an empty combo box selects its first entry. The selection is removed so that the
        // text comes from the assigned preset, or is empty without one; text typed but not yet
        // entered is replaced.
        ComboBox_PresetName->setCurrentIndex(-1);
        ComboBox_PresetName->setEditText(preset ? preset->PresetName() : QString());
        ComboBox_PresetName->blockSignals(false);
    }
    if (NeedsUpdateInputCommands) {
        NeedsUpdateInputCommands = false;
        FFilling = true;
        VirtualStringTree_InputsPreset->setUpdatesEnabled(false);
        VirtualStringTree_InputsPreset->clear();
        // Counts down so that the newest input is on top: of three inputs, input 2 becomes row 0
        // and input 0 becomes row 2. Once ApplicationFormClosed is set the tree is only emptied.
        if (preset && !ApplicationFormClosed.load())
            for (int i = preset->InputsCount() - 1; i >= 0; --i) {
                TQMX_RemoteCommand_Input* in = preset->Inputs(i);
                auto* item = new QTreeWidgetItem(VirtualStringTree_InputsPreset,
                                                 {in->OutputCommand(), in->InputString(), in->OutputCommandName()});
                // Tree items are not editable by default, and without this flag the edit triggers
                // and editItem would open no cell editor.
                item->setFlags(item->flags() | Qt::ItemIsEditable);
                item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(in));
            }
        VirtualStringTree_InputsPreset->setUpdatesEnabled(true);
        FFilling = false;
        // The rows now show the preset as of this tag, so the next idle pass does not rebuild them
        // for it again.
        if (preset) mLastChangeTAG = int64_t(preset->LastChangeTAG());
    }
}

// Clearing the flag makes repeated calls harmless: the name box, the host and the destructor may
// each call this, and only the first call after an edit writes the file.
void TFrame_QMX_CommandsInputsPreset::SaveCurrentPresetIfModified() {
    if (!FChangedData || !FAssigned_CommandsInputsPreset) return;
    FChangedData = false;
    if (!FAssigned_CommandsInputsPreset->PresetName().isEmpty()) FAssigned_CommandsInputsPreset->SaveToFile();
}

void TFrame_QMX_CommandsInputsPreset::SavePreset() {
    TQMX_RemoteCommand_InputsPreset* preset = FAssigned_CommandsInputsPreset;
    if (!preset) return;
    // The file of the typed name is written; the preset keeps its own name.
    const QString own = preset->PresetName();
    const QString typed = ComboBox_PresetName->currentText().trimmed();
    preset->SaveToFile(typed);
    // With preset "A" and "B" typed, SaveToFile gets "B"; should that have renamed the preset, it
    // becomes "A" again. UpdateInputs then lets the name box return to "A" at the next idle pass.
    if (preset->PresetName() != own) preset->SetPresetName(own);
    FChangedData = false;
    UpdateInputs();
}

void TFrame_QMX_CommandsInputsPreset::AddInput() {
    TQMX_RemoteCommand_InputsPreset* preset = FAssigned_CommandsInputsPreset;
    if (!preset) return;
    TQMX_RemoteCommand_Input* added = preset->AddInput();
    UpdateInputs();
    FChangedData = true;
    if (!CheckBox_EditInputs->isChecked()) return;
    // The rows are rebuilt at once, so the top row is the new input and the
    // command chosen now goes to it.
    RefreshInputs();
    QTreeWidgetItem* top = VirtualStringTree_InputsPreset->topLevelItem(0);
    // Goes on only if the top row really belongs to the new input; otherwise the chosen command
    // would be written into another one.
    if (!top || InputOf(top) != added) return;
    VirtualStringTree_InputsPreset->clearSelection();
    VirtualStringTree_InputsPreset->setCurrentItem(top);
    VirtualStringTree_InputsPreset->scrollToItem(top);
    ChooseCommand(top);
}

void TFrame_QMX_CommandsInputsPreset::DeleteInput() {
    TQMX_RemoteCommand_InputsPreset* preset = FAssigned_CommandsInputsPreset;
    if (!preset) return;
    bool deleted = false;
    for (QTreeWidgetItem* item : VirtualStringTree_InputsPreset->selectedItems()) {
        TQMX_RemoteCommand_Input* in = InputOf(item);
        if (in && preset->DeleteInput(in)) {
            // The row stays visible until the next rebuild. With its pointer cleared, a double
            // click or an edit on it finds no input and does nothing.
            item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(nullptr));
            deleted = true;
        }
    }
    if (deleted) FChangedData = true;
}

// The host normally calls SetAssigned_CommandsInputsPreset from within the callback, so
// FAssigned_CommandsInputsPreset may differ afterwards. UpdateInputs follows in any case: if the
// host kept the old preset, the name box returns to that preset's name.
void TFrame_QMX_CommandsInputsPreset::FirePresetNameChanged(const QString& Name) {
    if (OnPresetNameChanged) OnPresetNameChanged(this, Name);
    UpdateInputs();
}

void TFrame_QMX_CommandsInputsPreset::MI_DeleteThisPresetClick() {
    TQMX_RemoteCommand_InputsPreset* preset = FAssigned_CommandsInputsPreset;
    if (!preset || !OnAllowDeletion || !OnAllowDeletion(preset->PresetName())) return;
    // The name is copied and the pointer dropped before the manager deletes the preset, because
    // the host's callback below leads back into this frame and must not meet the deleted object
    // there.
    const QString name = preset->PresetName();
    FAssigned_CommandsInputsPreset = nullptr;
    // A deleted preset is not saved again.
    FChangedData = false;
    if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->InputPresets().DeleteInputPreset(name);
    ComboBox_PresetName->setEditText(cCommandsInputsPresetUnnamed);
    FirePresetNameChanged(cCommandsInputsPresetUnnamed);
}

void TFrame_QMX_CommandsInputsPreset::PresetNameEntered(bool Compare) {
    // Saving comes before the comparison, so merely leaving the name box writes pending edits,
    // even when the name is unchanged.
    SaveCurrentPresetIfModified();
    const QString text = ComboBox_PresetName->currentText();
    // On leaving the box an empty name, or the current one in other case ("Main" and "main"), is
    // not reported. After Enter or Tab the text goes to the host whatever it is.
    if (Compare) {
        if (text.isEmpty()) return;
        if (FAssigned_CommandsInputsPreset &&
            text.compare(FAssigned_CommandsInputsPreset->PresetName(), Qt::CaseInsensitive) == 0)
            return;
    }
    FirePresetNameChanged(text);
}

void TFrame_QMX_CommandsInputsPreset::PresetNameChosen(int Index) {
    // Choosing the entry of the preset already assigned still saves its edits, but the host is not
    // called.
    SaveCurrentPresetIfModified();
    if (Index < 0) return;
    const QString name = ComboBox_PresetName->itemText(Index);
    if (FAssigned_CommandsInputsPreset &&
        name.compare(FAssigned_CommandsInputsPreset->PresetName(), Qt::CaseInsensitive) == 0)
        return;
    FirePresetNameChanged(name);
}

bool TFrame_QMX_CommandsInputsPreset::eventFilter(QObject* Watched, QEvent* Event) {
    // With the list open, losing the focus does not end the typing; a choice from the list goes
    // through PresetNameChosen instead.
    if (Watched == ComboBox_PresetName && Event->type() == QEvent::FocusOut &&
        !ComboBox_PresetName->view()->isVisible()) {
        PresetNameEntered(true);
    } else if (Watched == ComboBox_PresetName->lineEdit() && Event->type() == QEvent::KeyPress) {
        {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) PresetNameEntered(false);
        }
    }
    // The events are only observed: the base class answers false, so the name box still handles
    // them itself.
    return QWidget::eventFilter(Watched, Event);
}

void TFrame_QMX_CommandsInputsPreset::ChooseCommand(QTreeWidgetItem* Item) {
    TQMX_RemoteCommand_Input* in = InputOf(Item);
    if (!in) return;
    try {
        TQMX_RemoteCommand_CustomCommand* chosen =
            SelectCommand ? SelectCommand() : ShowRemoteCommandSelector(ZEL_RemoteCommands_Manager, QCursor::pos());
        if (chosen) {
            QString command = in->OutputCommand();
            // A chosen "X" replaces a command that contains "unassigned"; choosing "Y" afterwards
            // gives "X Y", so one input can collect several commands.
            if (command.contains(QStringLiteral("unassigned"))) command.clear();
            command = command.isEmpty() ? chosen->CommandBaseString()
                                        : command + QLatin1Char(' ') + chosen->CommandBaseString();
            in->SetOutputCommand(command);
            in->SetOutputCommandName(chosen->CommandDescr());
            // The input already has both texts; without the flag each setText would come back
            // through itemChanged as an edit.
            FFilling = true;
            Item->setText(0, command);
            Item->setText(2, chosen->CommandDescr());
            FFilling = false;
            FChangedData = true;
            if (FAssigned_CommandsInputsPreset) FAssigned_CommandsInputsPreset->IncLastChangeTAG();
            // The rows stand as they are: the tag is taken over here.
            if (FAssigned_CommandsInputsPreset)
                mLastChangeTAG = int64_t(FAssigned_CommandsInputsPreset->LastChangeTAG());
        }
    } catch (...) {
        GlobalApplicationHintText(QStringLiteral("TFrame_QMX_CommandsInputsPreset: choosing a command failed: ") +
                                      ExceptionText(std::current_exception()),
                                  true, QStringLiteral("Global"));
        return;
    }
    // Reached after a cancelled choice too, so the command can be typed by hand. Because the tag
    // was taken over above, the next idle pass does not rebuild the rows for this change and close
    // the editor.
    VirtualStringTree_InputsPreset->editItem(Item, 0);
}

void TFrame_QMX_CommandsInputsPreset::ItemDoubleClicked(QTreeWidgetItem* Item, int Column) {
    TQMX_RemoteCommand_Input* in = InputOf(Item);
    if (!in) return;
    if (!CheckBox_EditInputs->isChecked()) {
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(in->OutputCommand(), nullptr, false, true,
                                                       TRemoteCommandSource::LocalUser);
        return;
    }
    // Column 2 has no branch here: a description is edited by clicking the selected row or with
    // the edit key.
    if (Column <= 0) {
        ChooseCommand(Item);
    } else if (Column == 1) {
        // The whole text goes, not just the word, so that the editor opens on an empty cell.
        if (in->InputString().contains(QStringLiteral("unassigned"))) {
            in->SetInputString(QString());
            FFilling = true;
            Item->setText(1, QString());
            FFilling = false;
            FChangedData = true;
        }
        VirtualStringTree_InputsPreset->editItem(Item, 1);
    }
}

#include "moc_QMX_CommandsInputsPreset_Frame.cpp"
