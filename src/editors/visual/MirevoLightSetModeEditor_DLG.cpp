/*
 * Fills a light command's dialog from the command and writes the user's edits back to the commands
 * selected for updating. The editor class moves data between command and form, while the form
 * builds its widgets and holds the connection as a relative offset in ConnectedToObject, with
 * MirevoNoConnection for none. Check box and spin box handlers change that field and then call
 * Alles_Anzeigen, which redraws the connection controls from it. A nesting count shared by the
 * whole file keeps programmatic widget changes from being taken for user input. When a write
 * really changes a value, the light device at the command's address is flagged for an update.
 */
#include "editors/visual/MirevoLightSetModeEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// One count serves every instance of the form, so filling one form also silences the handlers of
// another. A count rather than a flag lets scopes nest: the end of an inner scope leaves the outer
// one in force.
std::atomic<int> LightSetModeEditorFormUpdateNesting{0};

// Scope guard for the nesting count: the destructor takes back the increment on every way out of
// the block, early returns and exceptions included.
class TLightSetModeEditorFormUpdating {
public:
    TLightSetModeEditorFormUpdating() { ++LightSetModeEditorFormUpdateNesting; }
    ~TLightSetModeEditorFormUpdating() { --LightSetModeEditorFormUpdateNesting; }
    // A copy would decrement the count without having incremented it, so copying is ruled out.
    TLightSetModeEditorFormUpdating(const TLightSetModeEditorFormUpdating&) = delete;
    TLightSetModeEditorFormUpdating& operator=(const TLightSetModeEditorFormUpdating&) = delete;
};

bool lightSetModeFormUpdating() { return LightSetModeEditorFormUpdateNesting.load() > 0; }

// Returns an empty group box owned by Parent. Its layout is always a QHBoxLayout, which the
// constructor relies on when it casts the layout back to add a stretch.
QGroupBox* lightSetModeGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 16, 22, 4);
    return box;
}

}  // namespace

// Loads the light type, shadow flag and connection offset of the form's command. Without a form,
// or with a command of another type, it stops after the inherited part and leaves these widgets as
// they were.
void TMirevoLightSetModeCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    auto* command = form ? dynamic_cast<TMirevoLightSetParametersCommand*>(form->Command()) : nullptr;
    if (!command) return;
    {
        TLightSetModeEditorFormUpdating updating;
        // Clearing and refilling the list moves its current row, so its signals stay blocked until
        // the right row is set.
        const QSignalBlocker blockList(form->ListBox_LightType);
        const QSignalBlocker blockShadows(form->CheckBox_CastsShadows);
        form->ListBox_LightType->clear();
        form->ListBox_LightType->addItems(
            {QStringLiteral("Point-light"), QStringLiteral("Spot-light"), QStringLiteral("Directional-light")});
        // The row number is the enum value, so the captions above must stay in the order of
        // TQMX_D3D_LightType. UpdateCommandFromForm casts the row back in the same way.
        form->ListBox_LightType->setCurrentRow(int(command->LightType));
        form->CheckBox_CastsShadows->setChecked(command->CastsShadows);
        form->SpinEdit_ConnectedToObject->setRange(-299, 299);
        // Only the field is set here; the connection widgets get their state from it in
        // Alles_Anzeigen.
        form->ConnectedToObject = command->ConnectedToObject;
    }
    // Must stay outside the block above: Alles_Anzeigen returns at once while the nesting count is
    // above zero, so the connection controls would keep their old state.
    form->Force_Alles_Anzeigen();
}

// Writes the form into ACommand, which need not be the command the form was filled from. Each
// parameter is written only if IsCommandToUpdate agrees for its own selection box and the value
// differs, so an unchanged command causes no device update.
void TMirevoLightSetModeCommandEditor::UpdateCommandFromForm(TCustomCommand* ACommand) {
    TCustomSubTrackCommandEditor::UpdateCommandFromForm(ACommand);
    auto* form = Form();
    auto* command = dynamic_cast<TMirevoLightSetParametersCommand*>(ACommand);
    if (!form || !command) return;
    const TCustomCommandClass& lightClass = TMirevoLightSetParametersCommand::Class();
    bool changed = false;
    // Shared by all branches: reports the change and remembers that the device has to be refreshed
    // at the end.
    const auto change = [&] {
        SomeParameterChanged_Check(ACommand, QString(), false, true);
        changed = true;
    };

    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_LightType->isChecked(), lightClass)) {
        const int row = form->ListBox_LightType->currentRow();
        // currentRow is -1 when no row is current; the range test keeps that from being cast to a
        // light type.
        if (row >= int(ltPoint) && row <= int(ltDirectional) && row != int(command->LightType)) {
            change();
            command->LightType = TQMX_D3D_LightType(row);
        }
    }
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_CastsShadows->isChecked(), lightClass)) {
        const bool casts = form->CheckBox_CastsShadows->isChecked();
        if (casts != command->CastsShadows) {
            change();
            command->CastsShadows = casts;
        }
    }
    if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ConnectedToObject_Absolute->isChecked(), lightClass)) {
        // The same object as the edited light's connection; an edited light
        // without connection leaves the others without one too.
        const int32_t wanted = form->ConnectedToObject == MirevoNoConnection
                                   ? MirevoNoConnection
                                   : form->Command_Address + form->ConnectedToObject - command->Address();
        if (wanted != command->ConnectedToObject) {
            change();
            command->ConnectedToObject = wanted;
        }
    } else if (IsCommandToUpdate(ACommand, form->CheckBox_Selected_ConnectedToObject_Relative->isChecked(),
                                 lightClass)) {
        // Relative mode copies the offset itself, so each light points to a different device:
        // offset 5 leads from 10 to 15 and from 12 to 17. MirevoNoConnection is copied the same
        // way and disconnects the light.
        if (form->ConnectedToObject != command->ConnectedToObject) {
            change();
            command->ConnectedToObject = form->ConnectedToObject;
        }
    }
    if (!changed) return;
    // Without a manager, or without a light device at this address, the command keeps its new
    // values and no flag is set.
    TMirevoManager* manager = GlobalMirevoManager.load();
    if (TMirevo_LightDevice* light = manager ? manager->LightDevice(command->Address()) : nullptr)
        light->NeedsUpdate_Device.store(true);
}

TForm_MirevoLightSetModeCommandEditor::TForm_MirevoLightSetModeCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoLightSetModeCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Set-mode command"));
    TabSheet_SubtrackCommandParameters = new QWidget(PageControl_Editor);
    TabSheet_SubtrackCommandParameters->setObjectName(QStringLiteral("TabSheet_SubtrackCommandParameters"));
    auto* page = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
    page->setContentsMargins(2, 2, 2, 2);

    GroupBox_LightType = lightSetModeGroup(QStringLiteral("GroupBox_LightType"), QStringLiteral("Light-type"),
                                           TabSheet_SubtrackCommandParameters);
    ListBox_LightType = new QListWidget(GroupBox_LightType);
    ListBox_LightType->setObjectName(QStringLiteral("ListBox_LightType"));
    ListBox_LightType->setMaximumHeight(64);
    GroupBox_LightType->layout()->addWidget(ListBox_LightType);
    CheckBox_Selected_LightType =
        AddSelectedCheckBox(GroupBox_LightType, QStringLiteral("CheckBox_Selected_LightType"));
    page->addWidget(GroupBox_LightType);

    GroupBox_ConnectedToObject =
        lightSetModeGroup(QStringLiteral("GroupBox_ConnectedToObject"), QStringLiteral("Connected to object"),
                          TabSheet_SubtrackCommandParameters);
    CheckBox_LightConnected = new QCheckBox(QStringLiteral("to"), GroupBox_ConnectedToObject);
    CheckBox_LightConnected->setObjectName(QStringLiteral("CheckBox_LightConnected"));
    SpinEdit_ConnectedToObject = new QSpinBox(GroupBox_ConnectedToObject);
    SpinEdit_ConnectedToObject->setObjectName(QStringLiteral("SpinEdit_ConnectedToObject"));
    SpinEdit_ConnectedToObject->setRange(-299, 299);
    Label_LightConnectionInfo = new QLabel(GroupBox_ConnectedToObject);
    Label_LightConnectionInfo->setObjectName(QStringLiteral("Label_LightConnectionInfo"));
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBox_LightConnected), static_cast<QWidget*>(SpinEdit_ConnectedToObject),
          static_cast<QWidget*>(Label_LightConnectionInfo)})
        GroupBox_ConnectedToObject->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(GroupBox_ConnectedToObject->layout())->addStretch(1);
    // Relative and absolute: two boxes side by side in the corner.
    CheckBox_Selected_ConnectedToObject_Absolute =
        AddSelectedCheckBox(GroupBox_ConnectedToObject, QStringLiteral("CheckBox_Selected_ConnectedToObject_Absolute"));
    CheckBox_Selected_ConnectedToObject_Absolute->setText(QStringLiteral("abs."));
    CheckBox_Selected_ConnectedToObject_Relative = new QCheckBox(QStringLiteral("rel."), GroupBox_ConnectedToObject);
    CheckBox_Selected_ConnectedToObject_Relative->setObjectName(
        QStringLiteral("CheckBox_Selected_ConnectedToObject_Relative"));
    CheckBox_Selected_ConnectedToObject_Relative->setToolTip(CheckBox_Selected_ConnectedToObject_Absolute->toolTip());
    // The stretch added before takes up the spare width, so both boxes sit at the right, relative
    // first.
    GroupBox_ConnectedToObject->layout()->addWidget(CheckBox_Selected_ConnectedToObject_Relative);
    GroupBox_ConnectedToObject->layout()->addWidget(CheckBox_Selected_ConnectedToObject_Absolute);
    page->addWidget(GroupBox_ConnectedToObject);

    GroupBox_CastsShadows = lightSetModeGroup(QStringLiteral("GroupBox_CastsShadows"), QStringLiteral("Shadow"),
                                              TabSheet_SubtrackCommandParameters);
    CheckBox_CastsShadows = new QCheckBox(QStringLiteral("light casts shadows"), GroupBox_CastsShadows);
    CheckBox_CastsShadows->setObjectName(QStringLiteral("CheckBox_CastsShadows"));
    GroupBox_CastsShadows->layout()->addWidget(CheckBox_CastsShadows);
    CheckBox_Selected_CastsShadows =
        AddSelectedCheckBox(GroupBox_CastsShadows, QStringLiteral("CheckBox_Selected_CastsShadows"));
    page->addWidget(GroupBox_CastsShadows);
    page->addStretch(1);

    PageControl_Editor->insertTab(0, TabSheet_SubtrackCommandParameters, QStringLiteral("Light parameters"));
    PageControl_Editor->setCurrentWidget(TabSheet_SubtrackCommandParameters);

    // The check boxes use clicked, which setChecked does not emit, so code that sets them starts
    // no handler. The spin box's valueChanged does fire on setValue, hence the checks in its
    // handler.
    connect(CheckBox_LightConnected, &QCheckBox::clicked, this, [this] { CheckBox_LightConnectedClick(); });
    connect(CheckBox_CastsShadows, &QCheckBox::clicked, this, [this] { CheckBox_LightConnectedClick(); });
    connect(SpinEdit_ConnectedToObject, &QSpinBox::valueChanged, this, [this] { SpinEdit_ConnectedToObjectChange(); });
    connect(CheckBox_Selected_ConnectedToObject_Relative, &QCheckBox::clicked, this,
            [this] { CheckBox_Selected_ConnectedToObject_RelativeClick(); });
    connect(CheckBox_Selected_ConnectedToObject_Absolute, &QCheckBox::clicked, this,
            [this] { CheckBox_Selected_ConnectedToObject_AbsoluteClick(); });
}

// Redraws the connection controls from ConnectedToObject. The guard is created after the inherited
// call and stops any re-entry while the widgets are being set.
void TForm_MirevoLightSetModeCommandEditor::Alles_Anzeigen(QObject* Sender) {
    if (lightSetModeFormUpdating()) return;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    TLightSetModeEditorFormUpdating updating;
    const bool connected = ConnectedToObject != MirevoNoConnection;
    const QSignalBlocker blockBox(CheckBox_LightConnected);
    const QSignalBlocker blockSpin(SpinEdit_ConnectedToObject);
    CheckBox_LightConnected->setChecked(connected);
    SpinEdit_ConnectedToObject->setEnabled(connected);
    if (connected) {
        // The spin box clamps to -299..299 while the field keeps its value. The label therefore
        // computes from the field: address 10 with offset -3 reads "= device[7]".
        SpinEdit_ConnectedToObject->setValue(ConnectedToObject);
        Label_LightConnectionInfo->setText(QStringLiteral("= device[") +
                                           QString::number(Command_Address + ConnectedToObject) + u']');
    } else {
        // Shows a neutral 0 while disconnected; ticking the box afterwards reads this value, so a
        // new connection starts at offset 0.
        SpinEdit_ConnectedToObject->setValue(0);
        Label_LightConnectionInfo->setText(QStringLiteral(" not connected"));
    }
}

void TForm_MirevoLightSetModeCommandEditor::CheckBox_LightConnectedClick() {
    if (lightSetModeFormUpdating() || DisableUpdateToProject()) return;
    ConnectedToObject = CheckBox_LightConnected->isChecked() ? SpinEdit_ConnectedToObject->value() : MirevoNoConnection;
    Alles_Anzeigen(CheckBox_LightConnected);
}

void TForm_MirevoLightSetModeCommandEditor::SpinEdit_ConnectedToObjectChange() {
    // The spin box value counts only while the connection box is ticked; otherwise the 0 shown for
    // a disconnected light could replace MirevoNoConnection.
    if (lightSetModeFormUpdating() || DisableUpdateToProject() || !CheckBox_LightConnected->isChecked()) return;
    ConnectedToObject = SpinEdit_ConnectedToObject->value();
    Alles_Anzeigen(SpinEdit_ConnectedToObject);
}

// Together with its counterpart below this keeps at most one of the two modes ticked, while both
// may be off. Only ticking clears the other box.
void TForm_MirevoLightSetModeCommandEditor::CheckBox_Selected_ConnectedToObject_RelativeClick() {
    if (CheckBox_Selected_ConnectedToObject_Relative->isChecked())
        CheckBox_Selected_ConnectedToObject_Absolute->setChecked(false);
}

void TForm_MirevoLightSetModeCommandEditor::CheckBox_Selected_ConnectedToObject_AbsoluteClick() {
    if (CheckBox_Selected_ConnectedToObject_Absolute->isChecked())
        CheckBox_Selected_ConnectedToObject_Relative->setChecked(false);
}

#include "moc_MirevoLightSetModeEditor_DLG.cpp"

// Explicit instantiation: the template's members for this command and form pair are generated in
// this translation unit.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoLightSetParametersCommand,
                                TForm_MirevoLightSetModeCommandEditor>;
