#include "network/forms/QMX_LAN_Adapter_InputsPreset_Frame.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_RemoteCommandSelector.h"
#include "control/forms/ZEL_LAN_Adapter_InputEditor_Dialog.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The input an entry of the list shows.
TQMX_LAN_Adapter_Input* presetFrameInputOf(QTreeWidgetItem* Item) {
    return Item ? static_cast<TQMX_LAN_Adapter_Input*>(Item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}
}  // namespace

TFrame_LAN_Adapter_InputsPreset::TFrame_LAN_Adapter_InputsPreset(QWidget* AOwner) : QWidget(AOwner) {
    setObjectName(QStringLiteral("Frame_LAN_Adapter_InputsPreset"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GroupBox_LAN_Adapter_Inputs_Manager = new QGroupBox(QStringLiteral("Remote-commands manager"));
    outer->addWidget(GroupBox_LAN_Adapter_Inputs_Manager);
    auto* box = new QVBoxLayout(GroupBox_LAN_Adapter_Inputs_Manager);
    auto* top = new QHBoxLayout;
    ComboBox_PresetName = new QComboBox;
    ComboBox_PresetName->setObjectName(QStringLiteral("ComboBox_PresetName"));
    ComboBox_PresetName->setEditable(true);
    ComboBox_PresetName->setToolTip(QStringLiteral("Name of the current preset"));
    ComboBox_PresetName->setContextMenuPolicy(Qt::CustomContextMenu);
    ComboBox_PresetName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    BitBtn_Add = new QPushButton(QStringLiteral("Add"));
    BitBtn_Remove = new QPushButton(QStringLiteral("Remove"));
    CheckBox_EditInputs = new QCheckBox(QStringLiteral("Edit"));
    CheckBox_EditInputs->setToolTip(
        QStringLiteral("Checked:\r\n - Click on selected line to edit\r\n - Double click on a line to add new command "
                       "from menu\r\nUnchecked\r\n - Double click on a line to execute it´s command(s)"));
    BitBtn_Save = new QPushButton(QStringLiteral("Save"));
    CheckBox_ChangedData = new QCheckBox(QStringLiteral("modified"));
    CheckBox_ChangedData->setEnabled(false);
    top->addWidget(ComboBox_PresetName, 1);
    top->addWidget(BitBtn_Add);
    top->addWidget(BitBtn_Remove);
    top->addWidget(CheckBox_EditInputs);
    top->addWidget(BitBtn_Save);
    top->addWidget(CheckBox_ChangedData);
    box->addLayout(top);
    VirtualStringTree_InputsPreset = new QTreeWidget;
    VirtualStringTree_InputsPreset->setObjectName(QStringLiteral("VirtualStringTree_InputsPreset"));
    VirtualStringTree_InputsPreset->setColumnCount(3);
    VirtualStringTree_InputsPreset->setHeaderLabels(
        {QStringLiteral("Command"), QStringLiteral("Input string"), QStringLiteral("Description")});
    VirtualStringTree_InputsPreset->setRootIsDecorated(false);
    VirtualStringTree_InputsPreset->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree_InputsPreset->setMinimumHeight(120);
    // Entries can be dragged within the list; the preset keeps its own order,
    // so the next refresh shows that again.
    VirtualStringTree_InputsPreset->setDragDropMode(QAbstractItemView::InternalMove);
    VirtualStringTree_InputsPreset->setDefaultDropAction(Qt::MoveAction);
    box->addWidget(VirtualStringTree_InputsPreset, 1);
    SetEditMode(false);

    connect(BitBtn_Add, &QPushButton::clicked, this, [this] { AddInput(); });
    connect(BitBtn_Remove, &QPushButton::clicked, this, [this] { DeleteInput(); });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { SavePreset(); });
    connect(CheckBox_EditInputs, &QCheckBox::toggled, this, [this](bool On) { SetEditMode(On); });
    connect(ComboBox_PresetName, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { PresetNameChosen(true); });
    ComboBox_PresetName->installEventFilter(this);
    connect(ComboBox_PresetName, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        QMenu menu;
        menu.addAction(QStringLiteral("Update presets list"), this, [this] { UpdatePresetsList(); });
        menu.addAction(QStringLiteral("Import preset"), this, [this] {
            const QString name =
                FAssigned_LAN_AdapterDevice ? FAssigned_LAN_AdapterDevice->InputPresetName() : QString();
            const QString file =
                QFileDialog::getOpenFileName(this, QStringLiteral("Import preset"), name,
                                             LANAdapterInputPresetFileType.Descr + QStringLiteral(" (*") +
                                                 LANAdapterInputPresetFileType.Ending + QLatin1Char(')'));
            if (!file.isEmpty()) ImportPreset(file);
        });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete this preset"), this, [this] { DeletePreset(); });
        menu.exec(ComboBox_PresetName->mapToGlobal(P));
    });
    connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* Item, int Column) { ExecuteItem(Item, Column); });
    connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        if (FFilling) return;
        TQMX_LAN_Adapter_Input* in = presetFrameInputOf(Item);
        if (!in) return;
        const QString text = Item->text(Column);
        if (Column == 0) in->SetOutputCommand(text);
        if (Column == 1) in->SetInputString(text);
        if (Column == 2) in->SetOutputCommandName(text);
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetEditing(false);
        FChangedData = true;
    });
    connect(VirtualStringTree_InputsPreset, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem*, int) {
        // While a cell is open for editing the adapter's lines are not matched.
        if (FAssigned_LAN_AdapterDevice && CheckBox_EditInputs->isChecked())
            FAssigned_LAN_AdapterDevice->SetEditing(true);
    });
}

TFrame_LAN_Adapter_InputsPreset::~TFrame_LAN_Adapter_InputsPreset() { SaveCurrentPresetIfModified(); }

void TFrame_LAN_Adapter_InputsPreset::SetAssigned_LAN_AdapterDevice(TQMX_LAN_Adapter_Device* Value) {
    if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->OnInputPresetNameChanged = nullptr;
    FAssigned_LAN_AdapterDevice = Value;
    if (Value) Value->OnInputPresetNameChanged = [this](TQMX_LAN_Adapter_Device*) { UpdatePresetsList(); };
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::UpdateAll() {
    NeedsUpdateInputs = true;
    NeedsUpdateInputPresets = true;
}

void TFrame_LAN_Adapter_InputsPreset::SetEditMode(bool On) {
    VirtualStringTree_InputsPreset->setEditTriggers(On ? QAbstractItemView::SelectedClicked |
                                                             QAbstractItemView::EditKeyPressed
                                                       : QAbstractItemView::NoEditTriggers);
    BitBtn_Add->setEnabled(On);
    BitBtn_Remove->setEnabled(On);
    BitBtn_Save->setEnabled(On);
}

bool TFrame_LAN_Adapter_InputsPreset::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ComboBox_PresetName) {
        if (Event->type() == QEvent::FocusOut) {
            PresetNameChosen(true);
        } else if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) &&
                !ComboBox_PresetName->currentText().isEmpty())
                PresetNameChosen(false);
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFrame_LAN_Adapter_InputsPreset::PresetNameChosen(bool Compare) {
    SaveCurrentPresetIfModified();
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    const QString text = ComboBox_PresetName->currentText();
    if (!a || text.isEmpty()) return;
    if (Compare && text.compare(a->InputPresetName(), Qt::CaseInsensitive) == 0) return;
    a->SetInputPresetName(text);
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::SaveCurrentPresetIfModified() {
    if (!FChangedData || !FAssigned_LAN_AdapterDevice) return;
    FChangedData = false;
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a->InputPresetName().isEmpty() && a->Assigned_InputsPreset())
        a->Assigned_InputsPreset()->SaveToFile(a->InputPresetName());
}

void TFrame_LAN_Adapter_InputsPreset::SavePreset() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a || !a->Assigned_InputsPreset()) return;
    a->Assigned_InputsPreset()->SaveToFile(ComboBox_PresetName->currentText());
    FChangedData = false;
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::AddInput() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a || !a->Assigned_InputsPreset()) return;
    a->Assigned_InputsPreset()->AddInput();
    UpdateInputs();
    FChangedData = true;
    // In edit mode the new entry, at the top of the list, is offered the
    // command selector once the click has been handled.
    if (CheckBox_EditInputs->isChecked())
        QTimer::singleShot(0, this, [this] {
            Refresh();
            if (QTreeWidgetItem* first = VirtualStringTree_InputsPreset->topLevelItem(0)) {
                VirtualStringTree_InputsPreset->setCurrentItem(first);
                ExecuteItem(first, 0);
            }
        });
}

void TFrame_LAN_Adapter_InputsPreset::DeleteInput() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a || !a->Assigned_InputsPreset()) return;
    bool deleted = false;
    for (QTreeWidgetItem* item : VirtualStringTree_InputsPreset->selectedItems()) {
        TQMX_LAN_Adapter_Input* in = presetFrameInputOf(item);
        if (in && a->Assigned_InputsPreset()->DeleteInput(in)) {
            item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(nullptr));
            deleted = true;
        }
    }
    if (deleted) {
        FChangedData = true;
        UpdateInputs();
    }
}

void TFrame_LAN_Adapter_InputsPreset::DeletePreset() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a || !a->Assigned_LAN_Adapter_Manager()) return;
    // A deleted preset is not saved again.
    if (a->Assigned_LAN_Adapter_Manager()->DeleteInputPreset(a->InputPresetName())) FChangedData = false;
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::ImportPreset(const QString& FileName) {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    const QFileInfo info(FileName);
    if (!a || !a->Assigned_LAN_Adapter_Manager() || !info.isFile()) return;
    if (QDir(info.absolutePath()) == QDir(Path_Presets_LANAdapter)) return;
    QDir().mkpath(Path_Presets_LANAdapter);
    const QString target = QDir(Path_Presets_LANAdapter).filePath(info.fileName());
    if (!QFileInfo::exists(target)) QFile::copy(FileName, target);
    const QString name = info.completeBaseName();
    a->Assigned_LAN_Adapter_Manager()->FindOrAddInputPreset(name, nullptr);
    a->SetInputPresetName(name);
    UpdateAll();
}

void TFrame_LAN_Adapter_InputsPreset::ExecuteItem(QTreeWidgetItem* Item, int Column) {
    TQMX_LAN_Adapter_Input* in = presetFrameInputOf(Item);
    if (!in) return;
    if (!CheckBox_EditInputs->isChecked()) {
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(in->OutputCommand(), nullptr, false, true,
                                                       TRemoteCommandSource::LocalUser);
        return;
    }
    if (Column == 1) {
        if (in->InputString().contains(QStringLiteral("unassigned"))) {
            in->SetInputString(QString());
            FFilling = true;
            Item->setText(1, QString());
            FFilling = false;
        }
        // The input string is typed or recorded from the adapter.
        if (FAssigned_LAN_AdapterDevice && TLAN_Adapter_InputEditor_Dialog().Execute(FAssigned_LAN_AdapterDevice, in)) {
            FFilling = true;
            Item->setText(1, in->InputString());
            FFilling = false;
            FChangedData = true;
            return;
        }
    }
    if (Column <= 0) {
        TQMX_RemoteCommand_CustomCommand* chosen =
            SelectCommand ? SelectCommand() : ShowRemoteCommandSelector(ZEL_RemoteCommands_Manager, QCursor::pos());
        if (chosen) {
            QString command = in->OutputCommand();
            QString description = in->OutputCommandName();
            ApplyChosenRemoteCommand(*chosen, command, description);
            in->SetOutputCommand(command);
            in->SetOutputCommandName(description);
            FFilling = true;
            Item->setText(0, command);
            Item->setText(2, description);
            FFilling = false;
            FChangedData = true;
        }
    }
    if (Column <= 1) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetEditing(true);
        VirtualStringTree_InputsPreset->editItem(Item, std::max(Column, 0));
    }
}

void TFrame_LAN_Adapter_InputsPreset::Refresh() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    TQMX_LAN_Adapter_InputsPreset* preset = a ? a->Assigned_InputsPreset() : nullptr;
    if (NeedsUpdateInputs) {
        NeedsUpdateInputs = false;
        FFilling = true;
        VirtualStringTree_InputsPreset->setUpdatesEnabled(false);
        VirtualStringTree_InputsPreset->clear();
        if (preset && !ApplicationFormClosed.load())
            for (int i = preset->InputsCount() - 1; i >= 0; --i) {
                TQMX_LAN_Adapter_Input* in = preset->Inputs(i);
                auto* item = new QTreeWidgetItem(VirtualStringTree_InputsPreset,
                                                 {in->OutputCommand(), in->InputString(), in->OutputCommandName()});
                // Dropped entries go between others, never into one.
                item->setFlags((item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
                item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(in));
            }
        VirtualStringTree_InputsPreset->setUpdatesEnabled(true);
        FFilling = false;
    }
    if (NeedsUpdateInputPresets && preset && !ComboBox_PresetName->view()->isVisible()) {
        NeedsUpdateInputPresets = false;
        TQMX_LAN_Adapter_Manager* m = a->Assigned_LAN_Adapter_Manager();
        QStringList names;
        for (int i = 0; m && i < m->InputPresetsCount(); ++i) names << m->InputPreset(i)->PresetName();
        ComboBox_PresetName->blockSignals(true);
        ComboBox_PresetName->clear();
        ComboBox_PresetName->addItems(names);
        ComboBox_PresetName->setCurrentIndex(-1);
        ComboBox_PresetName->setEditText(a->InputPresetName());
        ComboBox_PresetName->blockSignals(false);
    }
}

void TFrame_LAN_Adapter_InputsPreset::IdleAction(QObject*, int64_t) {
    try {
        CheckBox_ChangedData->setChecked(FChangedData);
        Refresh();
    } catch (...) {
        GlobalApplicationHintText(QStringLiteral("TFrame_LAN_Adapter_InputsPreset.IdleAction exception: ") +
                                      ExceptionText(std::current_exception()),
                                  true, QStringLiteral("Global"));
    }
}

#include "moc_QMX_LAN_Adapter_InputsPreset_Frame.cpp"
