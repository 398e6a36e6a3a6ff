/*
 * Builds a modal form of spin boxes, runs it and copies the chosen track counts into an object
 * that outlives it. TNewMPSettingsDLG::Execute makes a new form for each call, so the boxes start
 * from the defaults given in the form's constructor, not from the previous answer. The buttons end
 * the form through SetModalResult, and Execute reads the boxes only after mrOk. The global
 * NewMPSettingsDLG has to be set up by NewMPSettings_DLG_UnitInitialization before it can be used.
 */
#include "foundation/forms/NewMPSettings_DLG.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_StartupManager.h"
#include "services/MainWindowServices.h"
#include "services/ProjectLifecycleServices.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

// Null before initialization, after finalization and wherever StartupManager_Startup answered
// false.
TNewMPSettingsDLG* NewMPSettingsDLG = nullptr;

namespace {}  // namespace

// ---------------------------------------------------------------------------
// TForm_NewMPSettingsDLG
// ---------------------------------------------------------------------------

TForm_NewMPSettingsDLG::TForm_NewMPSettingsDLG(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_NewMPSettingsDLG"));
    setWindowTitle(QStringLiteral("Tracks"));
    setMinimumWidth(200);
    setMaximumHeight(373);

    auto* layout = new QVBoxLayout(this);
    // The maximum is a count, not an address: addresses 0 to 7 give 7 + 1 = 8 tracks, so the label
    // reads "(0..8)". The control group below gets 0 + 1 = 1 in the same way.
    GroupBox_AnzWaveTracks =
        AddGroup(QStringLiteral("GroupBox_AnzWaveTracks"), QStringLiteral("Audio / Wave-tracks"), TNewMPTrackKind::Wave,
                 SpinEdit_NAudioTracks, QStringLiteral("SpinEdit_NAudioTracks"), NewMP_WaveCommand_MAXAddress + 1, 2);
    GroupBox_AnzControlTracks = AddGroup(
        QStringLiteral("GroupBox_AnzControlTracks"), QStringLiteral("Control-tracks"), TNewMPTrackKind::Control,
        SpinEdit_NControlTrack, QStringLiteral("SpinEdit_NControlTrack"), NewMP_ControlCommand_MAXAddress + 1, 1);
    GroupBox_AnzMirevoObjectTracks =
        AddGroup(QStringLiteral("GroupBox_AnzMirevoObjectTracks"), QStringLiteral("mirevo-object-tracks"),
                 TNewMPTrackKind::MirevoObject, SpinEdit_NMirevoObjectTracks,
                 QStringLiteral("SpinEdit_NMirevoObjectTracks"), NewMP_MaxMirevoObjectTracks, 10);
    // Kept for older layouts; not used.
    GroupBox_AnzDLOKTracks = AddGroup(QStringLiteral("GroupBox_AnzDLOKTracks"), QString(), TNewMPTrackKind::Control,
                                      SpinEdit_NDLOKTracks, QStringLiteral("SpinEdit_NDLOKTracks"), 0, 0);
    GroupBox_AnzDMXTracks =
        AddGroup(QStringLiteral("GroupBox_AnzDMXTracks"), QStringLiteral("DMX-tracks"), TNewMPTrackKind::Control,
                 SpinEdit_NDMXTracks, QStringLiteral("SpinEdit_NDMXTracks"), 0, 0);
    // Explicitly hidden children stay hidden when the dialog is shown, and the layout reserves no
    // room for them, so they don't count in the size hint taken below.
    GroupBox_AnzDLOKTracks->hide();
    GroupBox_AnzDMXTracks->hide();
    for (QGroupBox* group : {GroupBox_AnzWaveTracks, GroupBox_AnzControlTracks, GroupBox_AnzMirevoObjectTracks,
                             GroupBox_AnzDLOKTracks, GroupBox_AnzDMXTracks})
        layout->addWidget(group);
    layout->addStretch(1);

    Panel_OK_CANCEL = new QWidget(this);
    Panel_OK_CANCEL->setObjectName(QStringLiteral("Panel_OK_CANCEL"));
    auto* buttons = new QHBoxLayout(Panel_OK_CANCEL);
    buttons->setContentsMargins(0, 0, 0, 0);
    Button_OK = new QPushButton(QStringLiteral("OK"), Panel_OK_CANCEL);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), Panel_OK_CANCEL);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    layout->addWidget(Panel_OK_CANCEL);
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    // Comes last because the size hint depends on everything added to the layout. A hint of 150 x
    // 400 gives 200 x 373, matching the limits set at the top.
    resize(std::max(200, sizeHint().width()), std::min(373, sizeHint().height()));
}

// Stores the new spin box in the caller's member through the SpinEdit reference. The group belongs
// to the form and its controls to the group, so Qt frees them all; the caller still has to put the
// group into the layout.
QGroupBox* TForm_NewMPSettingsDLG::AddGroup(const QString& Name, const QString& Caption, TNewMPTrackKind Kind,
                                            QSpinBox*& SpinEdit, const QString& SpinEditName, int Maximum,
                                            int Default) {
    auto* group = new QGroupBox(Caption, this);
    group->setObjectName(Name);
    auto* row = new QHBoxLayout(group);
    auto* icon = new QLabel(group);
    icon->setPixmap(CallOr(ProjectLifecycleServices().TrackIcon, QPixmap(), Kind));
    auto* range = new QLabel(QStringLiteral("(0..%1)").arg(Maximum), group);
    SpinEdit = new QSpinBox(group);
    SpinEdit->setObjectName(SpinEditName);
    // The range goes first because setValue clamps to the current range, which ends at 99 in a new
    // QSpinBox. A maximum of 0 pins the box at 0.
    SpinEdit->setRange(0, Maximum);
    SpinEdit->setValue(Default);
    row->addWidget(icon);
    row->addWidget(range, 1);
    row->addWidget(SpinEdit);
    return group;
}

bool TForm_NewMPSettingsDLG::MoveDialogToCursor() const { return false; }

// Centres after the base class has run, so this position is the one that stands. Without a primary
// screen the form stays where it is.
void TForm_NewMPSettingsDLG::FormShow(QObject* Sender) {
    TFormZELDialog::FormShow(Sender);
    if (const QScreen* monitor = QGuiApplication::primaryScreen()) {
        QRect bounds = geometry();
        bounds.moveCenter(monitor->availableGeometry().center());
        setGeometry(bounds);
    }
    Button_OK->setFocus();
}

// Sees only keys that the focused child left unhandled. Return and Enter go through click(), the
// same path as the mouse, and stop here so the base class doesn't handle them as well.
void TForm_NewMPSettingsDLG::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Button_OK->click();
        return;
    }
    TFormZELDialog::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TNewMPSettingsDLG
// ---------------------------------------------------------------------------

bool TNewMPSettingsDLG::Execute() {
    // The form must live past ShowModal, since its boxes are read afterwards.
    const auto form = std::make_unique<TForm_NewMPSettingsDLG>();
    if (form->ShowModal() != mrOk) return false;
    AnzNewWaveTracks = form->SpinEdit_NAudioTracks->value();
    AnzNewMirevoObjectTracks = form->SpinEdit_NMirevoObjectTracks->value();
    AnzNewControlTracks = form->SpinEdit_NControlTrack->value();
    // Fixed at zero, as the groups for these two kinds are hidden and their boxes allow nothing
    // else.
    AnzNewDLOKTracks = 0;
    AnzNewDMXTracks = 0;
    return true;
}

void NewMPSettings_DLG_UnitInitialization() {
    // StartupManager_Startup stands first in the condition so that it runs on every call; the null
    // test then keeps a repeated call from replacing a living instance.
    if (StartupManager_Startup(QStringLiteral("NewMPSettings_DLG")) && !NewMPSettingsDLG)
        NewMPSettingsDLG = new TNewMPSettingsDLG;
}

void NewMPSettings_DLG_UnitFinalization() {
    if (StartupManager_IsFirstInstance()) {
        delete NewMPSettingsDLG;
        // Cleared so that a later initialization creates a new instance.
        NewMPSettingsDLG = nullptr;
    }
    StartupManager_Shutdown(QStringLiteral("NewMPSettings_DLG"));
}

#include "moc_NewMPSettings_DLG.cpp"
