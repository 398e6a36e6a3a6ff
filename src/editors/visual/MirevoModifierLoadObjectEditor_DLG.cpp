/*
 * Moves the settings of a load-modifier-image command into a form and back into commands. Loading
 * fills the combos and the file name while a shared counter holds back the form's handlers;
 * writing back sets a value only where IsCommandToUpdate admits the group and the value differs. A
 * changed command leaves its address in a pending set, and the devices there are reset as soon as
 * the rendering lock can be had, with a timer repeating the try. The file name lives in a field of
 * the form, whereas the combos are read only at write-back.
 */
#include "editors/visual/MirevoModifierLoadObjectEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "foundation/Global_FileTypes.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// One counter for all forms of this kind, so filling one form also silences the handlers of
// another. It counts instead of holding a flag because scopes can nest: 0, 1, 2, back to 1 still
// means updating, where a flag would be cleared by the inner scope.
std::atomic<int> ModifierEditorFormUpdateNesting{0};

// Raises the counter for the lifetime of a local object, so that early returns lower it too.
// Copying is deleted because a copy would lower the counter without having raised it.
class TModifierEditorFormUpdating {
public:
    TModifierEditorFormUpdating() { ++ModifierEditorFormUpdateNesting; }
    ~TModifierEditorFormUpdating() { --ModifierEditorFormUpdateNesting; }
    TModifierEditorFormUpdating(const TModifierEditorFormUpdating&) = delete;
    TModifierEditorFormUpdating& operator=(const TModifierEditorFormUpdating&) = delete;
};

bool modifierFormUpdating() { return ModifierEditorFormUpdateNesting.load() > 0; }

// Gives the box a QGridLayout. The form's constructor gets it back with a static_cast of layout(),
// so another layout type here would break those casts unnoticed by the compiler.
QGroupBox* modifierGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 16, 22, 4);
    return box;
}

QComboBox* modifierCombo(const QString& Name, QWidget* Parent) {
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(Name);
    return combo;
}

// Selects without a signal. An index outside the list gives -1, no selection: with 3 items, 5
// becomes -1. UpdateCommandFromForm skips -1, so a value the combo cannot show stays as it is in
// the command.
void modifierSelect(QComboBox* Combo, int Index) {
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Index >= 0 && Index < Combo->count() ? Index : -1);
}

// Null when there is no manager or the manager has no renderer; TakeLock and ReleaseLock both
// accept that.
TQMX_D3D_Renderer* modifierRenderer() {
    TMirevoManager* manager = GlobalMirevoManager.load();
    return manager ? manager->D3DRenderer() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

TMirevoModifierLoadObjectCommandEditor::TMirevoModifierLoadObjectCommandEditor() {
    // Only the interval is set here; RetryPendingDeviceResets starts and stops the timer. The
    // lambda may hold this because the timer is a member and its connection ends with it.
    FRetryTimer.setInterval(cDeviceResetRetryMS);
    QObject::connect(&FRetryTimer, &QTimer::timeout, [this] { RetryPendingDeviceResets(); });
}

// Copies the command into the form in two phases: silent filling inside the inner block, then one
// forced display. Without a form, or with a command of another class, only the base part runs.
void TMirevoModifierLoadObjectCommandEditor::UpdateFormFromCommand() {
    TCustomCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    auto* command = form ? dynamic_cast<TMirevoModifierLoadObjectCommand*>(form->Command()) : nullptr;
    if (!command) return;
    {
        // The block ends before Force_Alles_Anzeigen. While the counter is raised, Alles_Anzeigen
        // returns before it writes the file name into its edit.
        TModifierEditorFormUpdating updating;
        form->FileNameModifierImage = command->ModifierImageFile();
        QComboBox* target = form->ComboBox_ModifierImage_Target;
        QComboBox* source = form->ComboBox_ModifierImage_SourceData;
        // clear() and the first addItem both move the current index of a combo, so signals are
        // blocked for the whole refill, not just for the final selection.
        const QSignalBlocker blockTarget(target);
        const QSignalBlocker blockSource(source);
        target->clear();
        // Items are added in enum order from 0, so an item's index is the enum value.
        // UpdateCommandFromForm casts the index straight back and depends on this order.
        for (int i = 0; i < ModifierImageTargetCount; ++i)
            target->addItem(TMirevoModifierLoadObjectCommand::TargetName(TModifierImageTarget(i)));
        modifierSelect(target, int(command->ModifierTarget()));
        source->clear();
        for (int i = 0; i < ModifierImageSourceCount; ++i)
            source->addItem(TMirevoModifierLoadObjectCommand::SourceDescription(TModifierImageSource(i)));
        modifierSelect(source, int(command->ModifierSource()));
        for (QComboBox* combo : {form->ComboBox_ModifierImageAddressingX, form->ComboBox_ModifierImageAddressingY}) {
            const QSignalBlocker block(combo);
            combo->clear();
            // Here too the index is later taken as the enum value, which holds only as long as
            // iaClamp is 0 and the values up to iaMirror are consecutive.
            for (int i = iaClamp; i <= iaMirror; ++i)
                combo->addItem(TMirevoModifierLoadObjectCommand::AddressingName(TQMX_ImageAddressing(i)));
        }
        modifierSelect(form->ComboBox_ModifierImageAddressingX, int(command->GetImageAddressing(0)));
        modifierSelect(form->ComboBox_ModifierImageAddressingY, int(command->GetImageAddressing(1)));
    }
    form->Force_Alles_Anzeigen();
}

// Compares each admitted group with the command and writes the differences only. The base part
// runs first; a command of another class gets nothing more than that.
void TMirevoModifierLoadObjectCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = Form();
    auto* command = dynamic_cast<TMirevoModifierLoadObjectCommand*>(ACommand);
    if (!form || !command) return;
    const TCustomCommandClass& modifierClass = TMirevoModifierLoadObjectCommand::Class();
    bool changed = false;
    // Is called before each setter, so SomeParameterChanged_Check still meets the command with its
    // old value. It also records that a device reset is due.
    const auto change = [&] {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        changed = true;
    };

    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ModifierImagefile->isChecked(), modifierClass) &&
        command->ModifierImageFile() != form->FileNameModifierImage) {
        change();
        command->SetModifierImageFile(form->FileNameModifierImage);
    }
    // One check box governs both target and source, yet the two are compared and written
    // separately: a new source alone leaves the target untouched.
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_Target->isChecked(), modifierClass)) {
        const int target = form->ComboBox_ModifierImage_Target->currentIndex();
        if (target >= 0 && target < ModifierImageTargetCount && target != int(command->ModifierTarget())) {
            change();
            command->SetModifierTarget(TModifierImageTarget(target));
        }
        const int source = form->ComboBox_ModifierImage_SourceData->currentIndex();
        if (source >= 0 && source < ModifierImageSourceCount && source != int(command->ModifierSource())) {
            change();
            command->SetModifierSource(TModifierImageSource(source));
        }
    }
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_Addressing->isChecked(), modifierClass)) {
        const QComboBox* combos[2] = {form->ComboBox_ModifierImageAddressingX, form->ComboBox_ModifierImageAddressingY};
        // Level 0 is the X combo and level 1 the Y combo, the same numbering as in
        // UpdateFormFromCommand.
        for (int level = 0; level < 2; ++level) {
            const int index = combos[level]->currentIndex();
            if (index >= iaClamp && index <= iaMirror && index != int(command->GetImageAddressing(level))) {
                change();
                command->SetImageAddressing(level, TQMX_ImageAddressing(index));
            }
        }
    }
    // An unchanged command must not cost a device reset or a wait for the lock.
    if (!changed) return;
    // The set keeps an address once, however many commands at it change while the lock is busy.
    FPendingDeviceResets.insert(command->Address());
    // The rendering lock is taken as the frames take it: beside the shared
    // command access, not inside the exclusive one.
    const TSharedAccessOnly reset(*this);
    RetryPendingDeviceResets();
}

// Answers whether the caller may go on. Functions set from outside take precedence over the
// renderer; TryRenderingLock and ReleaseRenderingLock must be set together, otherwise one lock
// would be taken and another released.
bool TMirevoModifierLoadObjectCommandEditor::TakeLock() {
    if (TryRenderingLock) return TryRenderingLock(cDeviceResetLockWaitMS);
    TQMX_D3D_Renderer* renderer = modifierRenderer();
    // Without a renderer nothing draws, so nothing needs the lock.
    return !renderer || renderer->EnterCriticalSection_Rendering(cDeviceResetLockWaitMS);
}

// Counterpart of TakeLock, to be called only after that returned true. With neither a function nor
// a renderer there is nothing to release.
void TMirevoModifierLoadObjectCommandEditor::ReleaseLock() {
    if (ReleaseRenderingLock) {
        ReleaseRenderingLock();
        return;
    }
    if (TQMX_D3D_Renderer* renderer = modifierRenderer()) renderer->LeaveCriticalSection_Rendering();
}

// Resets all pending addresses under a single lock, or none of them. With {3, 7} pending and the
// lock busy it answers 2 and starts the timer; the try 100 ms later that gets the lock resets 3,
// then 7, answers 0 and stops the timer. An empty set never touches the lock.
int TMirevoModifierLoadObjectCommandEditor::RetryPendingDeviceResets() {
    if (!FPendingDeviceResets.empty() && TakeLock()) {
        const auto release = qScopeGuard([this] { ReleaseLock(); });
        // The loop works on its own set, so an address inserted during the resets would stay
        // pending instead of disturbing the iteration. A moved-from set has unspecified content,
        // hence the explicit clear.
        const std::set<int> addresses = std::move(FPendingDeviceResets);
        FPendingDeviceResets.clear();
        for (int address : addresses) ResetDevices(address);
    }
    // A running timer is left alone, since start() would begin its interval anew and repeated
    // passes could keep pushing the next try away.
    if (FPendingDeviceResets.empty())
        FRetryTimer.stop();
    else if (!FRetryTimer.isActive())
        FRetryTimer.start();
    return int(FPendingDeviceResets.size());
}

// Runs with the rendering lock held by RetryPendingDeviceResets. The counter goes up even when
// there is no manager, so it counts handled addresses rather than touched devices.
void TMirevoModifierLoadObjectCommandEditor::ResetDevices(int Address) {
    ++FDeviceResetsDone;
    TMirevoManager* manager = GlobalMirevoManager.load();
    if (!manager) return;
    TMirevo_ModifierDevice* modifier = manager->ModifierDevice(Address);
    // Remembered before the device is disabled, so a device that was off stays off afterwards.
    const bool wasEnabled = modifier && modifier->Enabled();
    // SetEnabled marks the device's status as changed.
    const auto restore = qScopeGuard([modifier, wasEnabled] {
        if (modifier) modifier->SetEnabled(wasEnabled);
    });
    if (modifier) {
        // Both update flags are set while the device is disabled; the guard above restores the
        // enabled state at the end of the method, after the object's device is marked as well.
        modifier->SetEnabled(false);
        modifier->NeedsUpdate_Object.store(true);
        modifier->NeedsUpdate_Device.store(true);
    }
    // Independent of the modifier device: the object's device is marked even where the address has
    // no modifier.
    if (TMirevo_ObjectDevice* object = manager->ObjectDevice(Address)) object->SetNeedsUpdate_CompleteStatus(true);
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoModifierLoadObjectCommandEditor::TForm_MirevoModifierLoadObjectCommandEditor(QWidget* AOwner)
    : TForm_CustomCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoModifierLoadObjectCommandEditor"));
    setWindowTitle(QStringLiteral("Edit load-modifier-images command"));
    // The widgets made here have Qt parents, which delete them; the members are plain pointers to
    // them.
    TabSheet_ModifierParameters = new QWidget(PageControl_Editor);
    TabSheet_ModifierParameters->setObjectName(QStringLiteral("TabSheet_ModifierParameters"));
    auto* page = new QVBoxLayout(TabSheet_ModifierParameters);
    page->setContentsMargins(2, 2, 2, 2);

    GroupBox_ModifierImagefile = modifierGroup(QStringLiteral("GroupBox_ModifierImagefile"), QStringLiteral("Image:"),
                                               TabSheet_ModifierParameters);
    Edit_ModifierImagefile = new QLineEdit(GroupBox_ModifierImagefile);
    Edit_ModifierImagefile->setObjectName(QStringLiteral("Edit_ModifierImagefile"));
    Edit_ModifierImagefile->setToolTip(
        QStringLiteral("Change file by dragging from explorer. Show file in explorer by double-clicking here..."));
    Button_BrowseModifierImagefile0 = new QPushButton(QStringLiteral("browse..."), GroupBox_ModifierImagefile);
    Button_BrowseModifierImagefile0->setObjectName(QStringLiteral("Button_BrowseModifierImagefile0"));
    auto* fileGrid = static_cast<QGridLayout*>(GroupBox_ModifierImagefile->layout());
    fileGrid->addWidget(Edit_ModifierImagefile, 0, 0);
    fileGrid->addWidget(Button_BrowseModifierImagefile0, 0, 1);
    CheckBox_Selected_ModifierImagefile =
        AddSelectedCheckBox(GroupBox_ModifierImagefile, QStringLiteral("CheckBox_Selected_ModifierImagefile"));
    RegisterFileDropEdit(Edit_ModifierImagefile);
    page->addWidget(GroupBox_ModifierImagefile);

    GroupBox_ModifierImageTarget = modifierGroup(QStringLiteral("GroupBox_ModifierImageTarget"),
                                                 QStringLiteral("Target  / source-data:"), TabSheet_ModifierParameters);
    ComboBox_ModifierImage_Target =
        modifierCombo(QStringLiteral("ComboBox_ModifierImage_Target"), GroupBox_ModifierImageTarget);
    ComboBox_ModifierImage_SourceData =
        modifierCombo(QStringLiteral("ComboBox_ModifierImage_SourceData"), GroupBox_ModifierImageTarget);
    auto* targetGrid = static_cast<QGridLayout*>(GroupBox_ModifierImageTarget->layout());
    targetGrid->addWidget(new QLabel(QStringLiteral("Target:"), GroupBox_ModifierImageTarget), 0, 0);
    targetGrid->addWidget(ComboBox_ModifierImage_Target, 0, 1);
    targetGrid->addWidget(new QLabel(QStringLiteral("Source:"), GroupBox_ModifierImageTarget), 1, 0);
    targetGrid->addWidget(ComboBox_ModifierImage_SourceData, 1, 1);
    targetGrid->setColumnStretch(1, 1);
    CheckBox_Selected_Target =
        AddSelectedCheckBox(GroupBox_ModifierImageTarget, QStringLiteral("CheckBox_Selected_Target"));
    page->addWidget(GroupBox_ModifierImageTarget);

    // Despite its name this group holds the addressing combos; target and source sit in
    // GroupBox_ModifierImageTarget.
    GroupBox_Target =
        modifierGroup(QStringLiteral("GroupBox_Target"), QStringLiteral("Addressing:"), TabSheet_ModifierParameters);
    ComboBox_ModifierImageAddressingX =
        modifierCombo(QStringLiteral("ComboBox_ModifierImageAddressingX"), GroupBox_Target);
    ComboBox_ModifierImageAddressingY =
        modifierCombo(QStringLiteral("ComboBox_ModifierImageAddressingY"), GroupBox_Target);
    auto* addressingGrid = static_cast<QGridLayout*>(GroupBox_Target->layout());
    addressingGrid->addWidget(new QLabel(QStringLiteral("X-addressing:"), GroupBox_Target), 0, 0);
    addressingGrid->addWidget(ComboBox_ModifierImageAddressingX, 0, 1);
    addressingGrid->addWidget(new QLabel(QStringLiteral("Y-addressing:"), GroupBox_Target), 1, 0);
    addressingGrid->addWidget(ComboBox_ModifierImageAddressingY, 1, 1);
    addressingGrid->setColumnStretch(1, 1);
    CheckBox_Selected_Addressing = AddSelectedCheckBox(GroupBox_Target, QStringLiteral("CheckBox_Selected_Addressing"));
    page->addWidget(GroupBox_Target);
    page->addStretch(1);

    PageControl_Editor->insertTab(0, TabSheet_ModifierParameters, QStringLiteral("Modifier parameters"));
    PageControl_Editor->setCurrentWidget(TabSheet_ModifierParameters);

    connect(Button_BrowseModifierImagefile0, &QPushButton::clicked, this,
            [this] { Button_BrowseModifierImagefile0Click(); });
    // editingFinished comes on Enter or loss of focus, not with each key, so a half-typed path is
    // not checked.
    connect(Edit_ModifierImagefile, &QLineEdit::editingFinished, this, [this] { Edit_ModifierImagefileExit(); });
}

// FileNameModifierImage is the master and the edit only mirrors it. The base display runs even
// during filling; the part below is skipped then.
void TForm_MirevoModifierLoadObjectCommandEditor::Alles_Anzeigen(QObject* Sender) {
    TForm_CustomCommandEditor::Alles_Anzeigen(Sender);
    if (modifierFormUpdating()) return;
    TModifierEditorFormUpdating updating;
    if (Edit_ModifierImagefile->text() != FileNameModifierImage) {
        const QSignalBlocker block(Edit_ModifierImagefile);
        Edit_ModifierImagefile->setText(FileNameModifierImage);
    }
}

// Takes a new file name only if the dialog was not cancelled and CheckImageFileName accepts it;
// otherwise field and edit keep their content.
void TForm_MirevoModifierLoadObjectCommandEditor::Button_BrowseModifierImagefile0Click() {
    if (modifierFormUpdating()) return;
    SetDisableStayOnTopUpdate(true);
    // The guard switches the stay-on-top update back on at every exit, including a cancelled
    // dialog.
    const auto restore = qScopeGuard([this] { SetDisableStayOnTopUpdate(false); });
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), FileNameModifierImage);
    if (chosen.isEmpty() || !CheckImageFileName(chosen, true)) return;
    FileNameModifierImage = chosen;
    Alles_Anzeigen(Button_BrowseModifierImagefile0);
}

// An empty text is accepted without a check and clears the picture name. A refused name is
// replaced in the edit by the last accepted one, so edit and field agree again.
void TForm_MirevoModifierLoadObjectCommandEditor::Edit_ModifierImagefileExit() {
    if (modifierFormUpdating()) return;
    const QString name = Edit_ModifierImagefile->text();
    if (name.isEmpty() || CheckImageFileName(name, true)) {
        FileNameModifierImage = name;
        Alles_Anzeigen(Edit_ModifierImagefile);
        return;
    }
    // Neither empty nor an existing picture: the previous name stays.
    const QSignalBlocker block(Edit_ModifierImagefile);
    Edit_ModifierImagefile->setText(FileNameModifierImage);
}

#include "moc_MirevoModifierLoadObjectEditor_DLG.cpp"

// Instantiates the template's members for this pair of command and form. It needs both classes
// complete and the bodies from CommandEditorOf_Impl.h.
template class TCommandEditorOf<TCustomCommandEditor, TMirevoModifierLoadObjectCommand,
                                TForm_MirevoModifierLoadObjectCommandEditor>;
