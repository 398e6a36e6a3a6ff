/*
 * Shows and edits one LAN adapter device: its address, timecode settings, a send line, lists of
 * incoming data and status, and an embedded inputs preset frame. The controls are built late by
 * EnsureControls, so marks, list lines and tooltips live in fields and are copied into the
 * controls once these exist. Settings go from the device to the controls in ShowAdapter and back
 * through handlers of user actions. Socket events come in through callbacks that
 * SetAssigned_LAN_AdapterDevice sets and UnhookAdapter clears. IdleAction and StatusIdleAction
 * poll the connection and timecode state.
 */
#include "network/forms/QMX_LAN_Adapter_Device_Frame.h"

#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "network/forms/QMX_LAN_Adapter_InputsPreset_Frame.h"
#include "services/HTTPServerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

namespace {
// Upper limits for the incoming and the status list. They hold for the stored lines and for the
// combo boxes alike, so both stay the same length.
constexpr int cAdapterIncomingLines = 50;
constexpr int cAdapterStatusLines = 100;

// Local time as the stamp of a line. Callers put two spaces behind it, and
// SelectionStartAfterStamp looks for those two spaces to find where the text begins.
QString adapterFrameTime() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

void AdapterFrameLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-NET Adapter")); }

// Text on top of Lines (and of Box, once the controls are built), keeping
// the newest Keep.
void adapterFrameInsertTop(QStringList& Lines, QComboBox* Box, const QString& Text, int Keep) {
    // The stored lines are updated even while Box is null; EnsureControls later fills the box from
    // them, so lines that came in before the build are not lost.
    Lines.prepend(Text);
    while (Lines.size() > Keep) Lines.removeLast();
    if (!Box) return;
    Box->insertItem(0, Text);
    while (Box->count() > Keep) Box->removeItem(Box->count() - 1);
    // Inserting at index 0 moves the current entry down by one, so the newest line has to be
    // selected explicitly. A box with the focus is left alone, so a user reading an older entry is
    // not pulled away from it.
    if (!Box->hasFocus()) Box->setCurrentIndex(0);
}

// The edit is made without a parent; it gets one, and with it an owner, when the caller's layout
// is attached to a widget.
QLineEdit* adapterFrameEdit(const QString& Hint, int Width = 60) {
    auto* e = new QLineEdit;
    e->setToolTip(Hint);
    e->setMaximumWidth(Width);
    return e;
}

// For values refreshed by the idle pass. An edit with the focus is skipped so that half typed text
// survives, and an equal text is not set again because setText moves the cursor and drops the undo
// history.
void adapterFrameShowUnlessFocused(QLineEdit* Edit, const QString& Text) {
    if (!Edit->hasFocus() && Edit->text() != Text) Edit->setText(Text);
}
}  // namespace

// Only the empty outer layout is made here; EnsureControls adds the controls to it later through
// layout().
TFrame_ZEL_LAN_Adapter_Device::TFrame_ZEL_LAN_Adapter_Device(QWidget* AOwner) : QWidget(AOwner) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

// First showing builds the controls, before the base class handles the event.
void TFrame_ZEL_LAN_Adapter_Device::showEvent(QShowEvent* Event) {
    EnsureControls();
    QWidget::showEvent(Event);
}

// Builds the controls once and fills them from the device and the stored fields; later calls
// return at once. Methods that read a control call this first, since the control pointers are not
// usable before. The order at the end matters: connect the signals, set FControls, show the
// device's settings, then restore the marks and lists.
void TFrame_ZEL_LAN_Adapter_Device::EnsureControls() {
    if (FControls) return;
    // Built without a parent, so nothing is shown half made; put into the
    // frame's layout at the end.
    auto* controls = new QWidget;
    auto* top = new QVBoxLayout(controls);
    top->setContentsMargins(4, 4, 4, 4);

    auto* addresses = new QHBoxLayout;
    ComboBox_Host = new QComboBox;
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the ZEL LAN-Adapter"));
    // These are suggestions in an editable box; ShowAdapter writes the device's address into the
    // edit field without adding it to the list.
    ComboBox_Host->addItems({cLanAdapterDefaultHost, cLanAdapterLinkLocalHost});
    ComboBox_Host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Edit_Port = adapterFrameEdit(QStringLiteral("Portnumber of ZEL-NET Adapter (5000, double-click to reset)"));
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    Edit_Port->setText(QStringLiteral("5000"));
    CheckBox_AdapterConnected = new QCheckBox(QStringLiteral("Connected"));
    CheckBox_AdapterConnected->setToolTip(QStringLiteral("If checked, this ZEL LAN-Adapter is connected and working"));
    CheckBox_AdapterEnabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_AdapterEnabled->setObjectName(QStringLiteral("CheckBox_AdapterEnabled"));
    CheckBox_AdapterEnabled->setToolTip(QStringLiteral("Enabled/Disable usage of this ZEL LAN-Adapter"));
    addresses->addWidget(new QLabel(QStringLiteral("Host:")));
    addresses->addWidget(ComboBox_Host, 1);
    addresses->addWidget(new QLabel(QStringLiteral("Port:")));
    addresses->addWidget(Edit_Port);
    addresses->addWidget(CheckBox_AdapterConnected);
    addresses->addWidget(CheckBox_AdapterEnabled);
    // --- Firmware update: the address panel's menu ---
    addresses->setContentsMargins(0, 0, 0, 0);
    Panel_Address = new QWidget;
    Panel_Address->setObjectName(QStringLiteral("Panel_Address"));
    Panel_Address->setLayout(addresses);
    // With this policy Qt builds the context menu from the panel's own actions, so adding the
    // action to the panel is enough to make it appear on a right click.
    Panel_Address->setContextMenuPolicy(Qt::ActionsContextMenu);
    MI_Update_LAN_Adapter = new QAction(QStringLiteral("Update ZEL LAN-Adapter driver..."), Panel_Address);
    MI_Update_LAN_Adapter->setObjectName(QStringLiteral("MI_Update_LAN_Adapter"));
    Panel_Address->addAction(MI_Update_LAN_Adapter);
    connect(MI_Update_LAN_Adapter, &QAction::triggered, this, [this] { MI_Update_LAN_AdapterClick(); });
    top->addWidget(Panel_Address);
    // --- end firmware update ---

    auto* incoming = new QGroupBox(QStringLiteral("Incoming data"));
    auto* inGrid = new QGridLayout(incoming);
    ComboBox_Adapter_Incoming = new QComboBox;
    ComboBox_Adapter_Incoming->setObjectName(QStringLiteral("ComboBox_Adapter_Incoming"));
    ComboBox_Adapter_Status = new QComboBox;
    ComboBox_Adapter_Status->setObjectName(QStringLiteral("ComboBox_Adapter_Status"));
    inGrid->addWidget(ComboBox_Adapter_Incoming, 0, 0, 1, 2);
    inGrid->addWidget(new QLabel(QStringLiteral("Status:")), 1, 0);
    inGrid->addWidget(ComboBox_Adapter_Status, 1, 1);
    inGrid->setColumnStretch(1, 1);
    top->addWidget(incoming);

    auto* send = new QGroupBox(QStringLiteral("Send data"));
    auto* sendBox = new QVBoxLayout(send);
    Label_LastSent = new QLabel(QStringLiteral("Lastly sended..."));
    ComboBox_DataToSend = new QComboBox;
    ComboBox_DataToSend->setObjectName(QStringLiteral("ComboBox_DataToSend"));
    ComboBox_DataToSend->setEditable(true);
    // Enter must not add the typed text to the list by itself; it is handled below by sending the
    // line.
    ComboBox_DataToSend->setInsertPolicy(QComboBox::NoInsert);
    sendBox->addWidget(Label_LastSent);
    sendBox->addWidget(ComboBox_DataToSend);
    top->addWidget(send);

    GroupBox_Timecode_Zuzezuvo = new QGroupBox(QStringLiteral("MIDI Timecode"));
    auto* tc = new QGridLayout(GroupBox_Timecode_Zuzezuvo);
    CheckBox_SyncToTimeCode = new QCheckBox(QStringLiteral("Read"));
    CheckBox_SyncToTimeCode->setToolTip(QStringLiteral("Enabled/Disable syncing to timecode"));
    CheckBox_Send_Timecode = new QCheckBox(QStringLiteral("Send"));
    CheckBox_Send_Timecode->setToolTip(QStringLiteral("Enabled/Disable sending timecode"));
    CheckBox_SendTimecode_FullMessage = new QCheckBox(QStringLiteral("MMC"));
    CheckBox_SendTimecode_FullMessage->setToolTip(
        QStringLiteral("Send \"Midi Machine Control\" messages when not playing and playback position changes"));
    MouseUpDownEdit_Timecode_PrerolTime =
        adapterFrameEdit(QStringLiteral("Preroll time: Add this time to the timecode when starting"));
    MouseUpDownEdit_Timecode_Tolerancy = adapterFrameEdit(
        QStringLiteral("Tolerancy: Stop playback after no timecode is received for longer than <tolerancy>"));
    MouseUpDownEdit_Timecode_Offset =
        adapterFrameEdit(QStringLiteral("Offset time - permanently added to incoming timecode"));
    Button_Default = new QPushButton(QStringLiteral("Default"));
    Button_Default->setToolTip(QStringLiteral("Reset all values to their default-values"));
    tc->addWidget(CheckBox_SyncToTimeCode, 0, 0);
    tc->addWidget(CheckBox_Send_Timecode, 0, 1);
    tc->addWidget(CheckBox_SendTimecode_FullMessage, 0, 2);
    tc->addWidget(Button_Default, 0, 3);
    auto* values = new QHBoxLayout;
    values->addWidget(new QLabel(QStringLiteral("Pre:")));
    values->addWidget(MouseUpDownEdit_Timecode_PrerolTime);
    values->addWidget(new QLabel(QStringLiteral("ms")));
    values->addWidget(new QLabel(QStringLiteral("Tol:")));
    values->addWidget(MouseUpDownEdit_Timecode_Tolerancy);
    values->addWidget(new QLabel(QStringLiteral("ms")));
    values->addWidget(new QLabel(QStringLiteral("Off:")));
    values->addWidget(MouseUpDownEdit_Timecode_Offset);
    values->addWidget(new QLabel(QStringLiteral("ms")));
    values->addStretch(1);
    tc->addLayout(values, 1, 0, 1, 4);
    auto* infos = new QHBoxLayout;
    Label_TimecodeInfos = new QLabel(QStringLiteral("off..."));
    Label_Timecode_AccuracyFront = new QLabel(QStringLiteral("Accuracy:"));
    Label_Timecode_AccuracyEnd = new QLabel(QStringLiteral("0ms"));
    infos->addWidget(Label_TimecodeInfos, 1);
    infos->addWidget(Label_Timecode_AccuracyFront);
    infos->addWidget(Label_Timecode_AccuracyEnd);
    tc->addLayout(infos, 2, 0, 1, 4);
    // The detail labels share one panel so that IdleAction can grey them out together when no
    // timecode arrives.
    Panel_TimecodeAddInfos = new QWidget;
    auto* add = new QHBoxLayout(Panel_TimecodeAddInfos);
    add->setContentsMargins(0, 0, 0, 0);
    Label_TimecodeEventAtTime = new QLabel;
    Label_TimecodeToPlayPositionDiff = new QLabel(QStringLiteral("Diff: 100ms"));
    Label_TimecodeInterval = new QLabel(QStringLiteral("I: 0ms"));
    add->addWidget(Label_TimecodeEventAtTime, 1);
    add->addWidget(Label_TimecodeToPlayPositionDiff);
    add->addWidget(Label_TimecodeInterval);
    tc->addWidget(Panel_TimecodeAddInfos, 3, 0, 1, 4);
    top->addWidget(GroupBox_Timecode_Zuzezuvo);

    GroupBox_Timecode_Free = new QGroupBox(QStringLiteral("Free Timecode"));
    auto* free = new QGridLayout(GroupBox_Timecode_Free);
    CheckBox_SyncToFreeTimecode = new QCheckBox(QStringLiteral("Read"));
    MouseUpDownEdit_FreeTimecode_PreOffset = adapterFrameEdit(
        QStringLiteral("PRE Offset time - subtracted from incoming timecode BEFORE factor is applied"), 110);
    CheckBox_FreeTimecode_PreOffset_Hexadecimal = new QCheckBox(QStringLiteral("HEX"));
    CheckBox_FreeTimecode_PreOffset_Hexadecimal->setToolTip(
        QStringLiteral("HEX - display offset1 as hexadezimal value"));
    MouseUpDownEdit_FreeTimecode_Factor =
        adapterFrameEdit(QStringLiteral("Factor to multiplicate with incoming timecode"), 110);
    MouseUpDownEdit_FreeTimecode_Offset =
        adapterFrameEdit(QStringLiteral("Offset time - added to resulting timecode"), 110);
    Edit_FreeTimecode_BaseString =
        adapterFrameEdit(QStringLiteral("Base string for identifying incoming timecode"), 110);
    Edit_FreeTimecode_FormatString = adapterFrameEdit(
        QStringLiteral("The format of the timecode-data itself (H = Hex, D = Decimal, all other chars = ignore input "
                       "character)"),
        110);
    SpinEdit_FreeTimeCodeAbsorbabilityValue = new QSpinBox;
    // A device value outside 1 to 1000 is clamped for display by the spin box. The focus check in
    // its handler keeps such a clamped value from being written back.
    SpinEdit_FreeTimeCodeAbsorbabilityValue->setRange(1, 1000);
    free->addWidget(CheckBox_SyncToFreeTimecode, 0, 0);
    free->addWidget(new QLabel(QStringLiteral("Offset1:")), 0, 1);
    free->addWidget(MouseUpDownEdit_FreeTimecode_PreOffset, 0, 2);
    free->addWidget(CheckBox_FreeTimecode_PreOffset_Hexadecimal, 0, 3);
    free->addWidget(new QLabel(QStringLiteral("Factor:")), 1, 1);
    free->addWidget(MouseUpDownEdit_FreeTimecode_Factor, 1, 2);
    free->addWidget(new QLabel(QStringLiteral("Offset2:")), 2, 1);
    free->addWidget(MouseUpDownEdit_FreeTimecode_Offset, 2, 2);
    free->addWidget(new QLabel(QStringLiteral("Base:")), 1, 3);
    free->addWidget(Edit_FreeTimecode_BaseString, 1, 4);
    free->addWidget(new QLabel(QStringLiteral("Format:")), 2, 3);
    free->addWidget(Edit_FreeTimecode_FormatString, 2, 4);
    free->addWidget(new QLabel(QStringLiteral("Absorbability:")), 3, 3);
    free->addWidget(SpinEdit_FreeTimeCodeAbsorbabilityValue, 3, 4);
    Label_FreeTimecodeInfos = new QLabel(QStringLiteral("off..."));
    free->addWidget(Label_FreeTimecodeInfos, 4, 0, 1, 5);
    Panel_FreeTimecodeAddInfos = new QWidget;
    auto* freeAdd = new QHBoxLayout(Panel_FreeTimecodeAddInfos);
    freeAdd->setContentsMargins(0, 0, 0, 0);
    Label_FreeTimecodeEventAtTime = new QLabel;
    Label_FreeTimecodeToPlayPositionDiff = new QLabel(QStringLiteral("Diff: 100ms"));
    Label_FreeTimecodeInterval = new QLabel(QStringLiteral("I: 0ms"));
    freeAdd->addWidget(Label_FreeTimecodeEventAtTime, 1);
    freeAdd->addWidget(Label_FreeTimecodeToPlayPositionDiff);
    freeAdd->addWidget(Label_FreeTimecodeInterval);
    free->addWidget(Panel_FreeTimecodeAddInfos, 5, 0, 1, 5);
    top->addWidget(GroupBox_Timecode_Free);

    Frame_LAN_Adapter_InputsPreset = new TFrame_LAN_Adapter_InputsPreset;
    top->addWidget(Frame_LAN_Adapter_InputsPreset, 1);

    // User actions only: the idle pass's own updates of the controls do not
    // write back.
    connect(CheckBox_AdapterEnabled, &QCheckBox::clicked, this, [this](bool On) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetActive(On);
    });
    // The host is applied on Enter and also when the edit loses the focus, whereas the port below
    // is applied on Enter alone.
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyHost(); });
    connect(Edit_Port, &QLineEdit::returnPressed, this, [this] { ApplyPort(); });
    connect(ComboBox_DataToSend->lineEdit(), &QLineEdit::returnPressed, this, [this] { SendTypedLine(); });
    connect(CheckBox_SyncToTimeCode, &QCheckBox::clicked, this, [this](bool On) {
        if (!FAssigned_LAN_AdapterDevice) return;
        FAssigned_LAN_AdapterDevice->SetEnableTimeCodeReading(On);
        // Reading and sending exclude each other in the boxes. setChecked emits toggled but not
        // clicked, so clearing the other box makes no second call to the device.
        if (On) CheckBox_Send_Timecode->setChecked(false);
    });
    connect(CheckBox_Send_Timecode, &QCheckBox::clicked, this, [this](bool On) {
        if (!FAssigned_LAN_AdapterDevice) return;
        FAssigned_LAN_AdapterDevice->SetEnableTimeCodeSending(On);
        if (On) CheckBox_SyncToTimeCode->setChecked(false);
    });
    connect(CheckBox_SendTimecode_FullMessage, &QCheckBox::clicked, this, [this](bool On) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetEnableTimecodeSendingFullMessage(On);
    });
    // textEdited comes with each change by the user but not with setText, so ShowAdapter does not
    // trigger it. Text that is no whole number, such as an empty edit or a lone minus sign, is
    // ignored and the device keeps its last valid value.
    connect(MouseUpDownEdit_Timecode_PrerolTime, &QLineEdit::textEdited, this, [this](const QString& T) {
        bool ok = false;
        const int v = T.toInt(&ok);
        if (ok && FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetTimeCodePrerollTime(v);
    });
    connect(MouseUpDownEdit_Timecode_Tolerancy, &QLineEdit::textEdited, this, [this](const QString& T) {
        bool ok = false;
        const int v = T.toInt(&ok);
        if (ok && FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetTimeCodeTolerancyTime(v);
    });
    connect(MouseUpDownEdit_Timecode_Offset, &QLineEdit::textEdited, this,
            [this](const QString& T) { ApplyOffset(T); });
    connect(Button_Default, &QPushButton::clicked, this, [this] { SetDefaults(); });
    connect(CheckBox_SyncToFreeTimecode, &QCheckBox::clicked, this, [this](bool On) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetEnableFreeTimeCodeReading(On);
    });
    // The text is a time string that the media manager converts to a position; without a manager
    // the input is ignored.
    connect(MouseUpDownEdit_FreeTimecode_Offset, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FAssigned_LAN_AdapterDevice && GlobalMediaManager)
            FAssigned_LAN_AdapterDevice->SetFreeTimeCodeOffset(GlobalMediaManager->TimeStrToPosition(T));
    });
    // toFloat expects a decimal point whatever the system's language: "1.5" is applied, "1,5" is
    // not.
    connect(MouseUpDownEdit_FreeTimecode_Factor, &QLineEdit::textEdited, this, [this](const QString& T) {
        bool ok = false;
        const float v = T.toFloat(&ok);
        if (ok && FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetFreeTimeCodeMultiplicator(v);
    });
    // valueChanged is also emitted by setValue, unlike the edits' textEdited. The focus check
    // tells the user's changes from those made by ShowAdapter.
    connect(SpinEdit_FreeTimeCodeAbsorbabilityValue, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int V) {
        if (FAssigned_LAN_AdapterDevice && SpinEdit_FreeTimeCodeAbsorbabilityValue->hasFocus())
            FAssigned_LAN_AdapterDevice->SetFreeTimeCodeAbsorbabilityValue(V);
    });
    connect(Edit_FreeTimecode_BaseString, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetFreeTimeCodeBaseString(T);
    });
    connect(Edit_FreeTimecode_FormatString, &QLineEdit::textEdited, this, [this](const QString& T) {
        if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetFreeTimeCodeFormatString(T);
    });
    // Applied when editing ends and not with each key, because the number base is decided from the
    // whole text: while typing "1F" the first key alone would be taken as decimal 1.
    connect(MouseUpDownEdit_FreeTimecode_PreOffset, &QLineEdit::editingFinished, this,
            [this] { ApplyFreePreOffset(); });
    connect(CheckBox_FreeTimecode_PreOffset_Hexadecimal, &QCheckBox::clicked, this, [this](bool On) {
        if (!FAssigned_LAN_AdapterDevice) return;
        // The device gets the new mode first, since ShowPreOffset reads the mode from the device
        // and not from the box.
        FAssigned_LAN_AdapterDevice->SetFreeTimecode_PreOffset_Hexadecimal(On);
        ShowPreOffset();
    });
    // The marks follow the boxes (clicks and the boxes' own updates alike).
    connect(CheckBox_AdapterEnabled, &QCheckBox::toggled, this, [this](bool On) { FEnabledMark = On; });
    connect(CheckBox_AdapterConnected, &QCheckBox::toggled, this, [this](bool On) { FConnectedMark = On; });
    connect(CheckBox_SyncToTimeCode, &QCheckBox::toggled, this, [this](bool On) { FTimecodeReadMark = On; });
    connect(CheckBox_SyncToFreeTimecode, &QCheckBox::toggled, this, [this](bool On) { FFreeTimecodeReadMark = On; });

    // Must be set before ShowAdapter is called below: ShowPreOffset does nothing while FControls
    // is null, and the first offset would stay blank.
    FControls = controls;
    layout()->addWidget(FControls);
    // Children added to a frame that is already visible are not shown at once. During showEvent
    // the frame counts as visible and its other children have been shown, so the new widget needs
    // its own call.
    if (isVisible()) FControls->show();
    // What the controls would have shown since the start: the adapter's
    // settings, the boxes as marked.
    const bool enabled = FEnabledMark, connected = FConnectedMark;
    const bool timecode = FTimecodeReadMark, freeTimecode = FFreeTimecodeReadMark;
    if (TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice) ShowAdapter(a);
    CheckBox_AdapterEnabled->setChecked(enabled);
    CheckBox_AdapterConnected->setChecked(connected);
    CheckBox_SyncToTimeCode->setChecked(timecode);
    CheckBox_SyncToFreeTimecode->setChecked(freeTimecode);
    // The lines are stored newest first. Filling an empty box selects its first entry, so the
    // newest line is the one shown.
    ComboBox_Adapter_Incoming->addItems(FIncomingLines);
    ComboBox_Adapter_Incoming->setToolTip(FIncomingToolTip);
    ComboBox_Adapter_Status->addItems(FStatusLines);
    ComboBox_Adapter_Status->setToolTip(FStatusToolTip);
    // While nothing was sent, the label keeps its initial text.
    if (!FLastSentText.isEmpty()) {
        Label_LastSent->setText(FLastSentText);
        Label_LastSent->setToolTip(FLastSentToolTip);
    }
    // The preset frame exists only from here on, so a device assigned before the build has to be
    // passed on now.
    Frame_LAN_Adapter_InputsPreset->SetAssigned_LAN_AdapterDevice(FAssigned_LAN_AdapterDevice);
    // Comes last, so the listener finds the controls complete and filled. It is called once, as
    // later calls of EnsureControls return early.
    if (OnControlsBuilt) OnControlsBuilt();
}

// The device's callbacks hold a pointer to this frame, so they have to be cleared before the frame
// is gone.
TFrame_ZEL_LAN_Adapter_Device::~TFrame_ZEL_LAN_Adapter_Device() { UnhookAdapter(); }

// Clears the callbacks on the assigned device but keeps the assignment itself. A callback added in
// SetAssigned_LAN_AdapterDevice must be cleared here too, or the device could call into a
// destroyed frame.
void TFrame_ZEL_LAN_Adapter_Device::UnhookAdapter() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a) return;
    a->OnAdapter_ClientConnected = nullptr;
    a->OnAdapter_ClientDisconnected = nullptr;
    a->OnAdapter_ClientRead = nullptr;
    a->OnAdapter_ClientSend = nullptr;
    a->OnAdapter_ClientError = nullptr;
    a->OnAdapter_ClientHintOutput = nullptr;
    a->OnInputPresetNameChanged = nullptr;
}

// Makes Value the device shown; null leaves the frame without one. Assigning the same device again
// sets its callbacks anew and refreshes the display. With null the marks and the control texts
// stay as they were.
void TFrame_ZEL_LAN_Adapter_Device::SetAssigned_LAN_AdapterDevice(TQMX_LAN_Adapter_Device* Value) {
    if (Value != FAssigned_LAN_AdapterDevice) UnhookAdapter();
    // Set before ShowAdapter runs, because ShowPreOffset reads the device from this field and not
    // from a parameter.
    FAssigned_LAN_AdapterDevice = Value;
    if (TQMX_LAN_Adapter_Device* a = Value) {
        a->OnAdapter_ClientConnected = [this](TQMX_LAN_Adapter_Device*) { Adapter_ClientConnected(); };
        a->OnAdapter_ClientDisconnected = [this](TQMX_LAN_Adapter_Device*) { Adapter_ClientDisconnected(); };
        a->OnAdapter_ClientRead = [this](TQMX_LAN_Adapter_Device*, const QString& D) { Adapter_ClientRead(D); };
        a->OnAdapter_ClientSend = [this](TQMX_LAN_Adapter_Device*, const QString& D) { Adapter_ClientSend(D); };
        a->OnAdapter_ClientError = [this](TQMX_LAN_Adapter_Device*, int Code, const QString& Msg) {
            Adapter_ClientError(Code, Msg);
        };
        // Captures nothing, unlike the callbacks above: a hint goes straight to the log and
        // touches no state of the frame.
        a->OnAdapter_ClientHintOutput = [](TQMX_LAN_Adapter_Device*, const QString& H) { AdapterFrameLog(H); };
        // The marks are taken from the device even without controls; EnsureControls uses them for
        // the boxes later.
        FEnabledMark = a->Active();
        FConnectedMark = a->Connected();
        FTimecodeReadMark = a->EnableTimeCodeReading();
        FFreeTimecodeReadMark = a->EnableFreeTimeCodeReading();
        if (FControls) ShowAdapter(a);
    }
    if (FControls) Frame_LAN_Adapter_InputsPreset->SetAssigned_LAN_AdapterDevice(Value);
}

// Copies the device's settings into the controls, which must exist. The setters used here do not
// emit clicked or textEdited, so nothing is written back to the device while it is being shown.
void TFrame_ZEL_LAN_Adapter_Device::ShowAdapter(TQMX_LAN_Adapter_Device* a) {
    CheckBox_AdapterEnabled->setChecked(a->Active());
    CheckBox_AdapterConnected->setChecked(a->Connected());
    ComboBox_Host->setEditText(a->AdapterHostIP());
    Edit_Port->setText(a->AdapterPort());
    CheckBox_SyncToTimeCode->setChecked(a->EnableTimeCodeReading());
    CheckBox_Send_Timecode->setChecked(a->EnableTimeCodeSending());
    CheckBox_SendTimecode_FullMessage->setChecked(a->EnableTimecodeSendingFullMessage());
    MouseUpDownEdit_Timecode_PrerolTime->setText(QString::number(a->TimeCodePrerollTime()));
    MouseUpDownEdit_Timecode_Tolerancy->setText(QString::number(a->TimeCodeTolerancyTime()));
    // This edit serves two values. The offset for reading is shown first; the next idle pass
    // replaces it with the send offset if sending is on.
    MouseUpDownEdit_Timecode_Offset->setText(QString::number(a->TimeCodeOffsetTime()));
    CheckBox_SyncToFreeTimecode->setChecked(a->EnableFreeTimeCodeReading());
    CheckBox_FreeTimecode_PreOffset_Hexadecimal->setChecked(a->FreeTimecode_PreOffset_Hexadecimal());
    ShowPreOffset();
    // Without a media manager the position cannot be formatted as a time, so the plain number is
    // shown.
    MouseUpDownEdit_FreeTimecode_Offset->setText(
        GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(a->FreeTimeCodeOffset(), false)
                           : QString::number(a->FreeTimeCodeOffset()));
    // Seven decimals are written and trailing zeros cut off, but one digit stays behind the point:
    // 1.5 goes from "1.5000000" to "1.5", and 1 from "1.0000000" to "1.0".
    QString factor = QString::number(double(a->FreeTimeCodeMultiplicator()), 'f', 7);
    while (factor.endsWith(QLatin1Char('0')) && !factor.endsWith(QStringLiteral(".0"))) factor.chop(1);
    MouseUpDownEdit_FreeTimecode_Factor->setText(factor);
    SpinEdit_FreeTimeCodeAbsorbabilityValue->setValue(a->FreeTimeCodeAbsorbabilityValue());
    Edit_FreeTimecode_BaseString->setText(a->FreeTimeCodeBaseString());
    Edit_FreeTimecode_FormatString->setText(a->FreeTimeCodeFormatString());
}

// Shows the offset in the form the device's mode asks for: 255 becomes "$FF" in hexadecimal mode
// and "255" otherwise. The "$" lets ApplyFreePreOffset read the text back in the right base.
void TFrame_ZEL_LAN_Adapter_Device::ShowPreOffset() {
    if (!FAssigned_LAN_AdapterDevice || !FControls) return;
    const int64_t v = FAssigned_LAN_AdapterDevice->FreeTimeCodePreOffset();
    MouseUpDownEdit_FreeTimecode_PreOffset->setText(FAssigned_LAN_AdapterDevice->FreeTimecode_PreOffset_Hexadecimal()
                                                        ? QStringLiteral("$") + QString::number(v, 16).toUpper()
                                                        : QString::number(v));
}

// Before the controls are built there is no preset frame to update; it gets the device when it is
// made.
void TFrame_ZEL_LAN_Adapter_Device::UpdateAllItems() {
    if (FControls) Frame_LAN_Adapter_InputsPreset->UpdateAll();
}

// Starts a new search in the incoming data and discards the result of the one before. An empty
// Value switches the search off. Adapter_ClientRead does the matching.
void TFrame_ZEL_LAN_Adapter_Device::SetScanForReadedDataIn(const QString& Value) {
    FScanForReadedDataIn = Value;
    FScanForReadedDataFound.clear();
    FScanForReadedDataSuccess = false;
}

// Builds the controls if needed, since the address is read from the box; after such a first build
// the box already holds the device's address.
void TFrame_ZEL_LAN_Adapter_Device::ApplyHost() {
    EnsureControls();
    if (FAssigned_LAN_AdapterDevice) FAssigned_LAN_AdapterDevice->SetAdapterHostIP(ComboBox_Host->currentText());
}

void TFrame_ZEL_LAN_Adapter_Device::ApplyPort() {
    EnsureControls();
    if (!FAssigned_LAN_AdapterDevice) return;
    // A text that is no port number is refused with a message (the device
    // logs it) and the edit shows the port in use again.
    if (!FAssigned_LAN_AdapterDevice->SetAdapterPort(Edit_Port->text())) {
        // The message is made before the edit is set back, because it quotes the refused text from
        // that edit.
        adapterFrameInsertTop(FStatusLines, ComboBox_Adapter_Status,
                              adapterFrameTime() + QStringLiteral("  Port \"") + Edit_Port->text() +
                                  QStringLiteral("\" is no port number"),
                              cAdapterStatusLines);
        Edit_Port->setText(FAssigned_LAN_AdapterDevice->AdapterPort());
    }
}

// Sends the typed text with a line feed added. Without a connected device nothing happens and the
// text stays in the box. The "last sent" label is not touched here but by Adapter_ClientSend, when
// the device reports the sending.
void TFrame_ZEL_LAN_Adapter_Device::SendTypedLine() {
    EnsureControls();
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (a && a->Connected()) a->SendStr(StringToAnsi(ComboBox_DataToSend->currentText() + QLatin1Char('\n')));
}

// Stores the one offset edit into the value that belongs to the device's current direction.
// Reading is checked first and wins if both are on; with both off the number is dropped.
void TFrame_ZEL_LAN_Adapter_Device::ApplyOffset(const QString& Text) {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    bool ok = false;
    const int v = Text.toInt(&ok);
    if (!a || !ok) return;
    if (a->EnableTimeCodeReading())
        a->SetTimeCodeOffsetTime(v);
    else if (a->EnableTimeCodeSending())
        a->SetTimeCodeSendOffsetTime(v);
}

// Takes the offset as decimal or hexadecimal, judged by the text alone and not by the HEX box:
// "$10" gives 16, "1F" gives 31 and "10" gives 10. Empty text or text that is no number in the
// chosen base leaves the device unchanged.
void TFrame_ZEL_LAN_Adapter_Device::ApplyFreePreOffset() {
    EnsureControls();
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    QString text = MouseUpDownEdit_FreeTimecode_PreOffset->text().trimmed();
    if (!a || text.isEmpty()) return;
    static const QRegularExpression hexLetters(QStringLiteral("[A-Fa-f]"));
    const bool hex = text.startsWith(QLatin1Char('$')) || text.contains(hexLetters);
    // The mark is removed before parsing, as toLongLong does not accept a leading "$".
    if (text.startsWith(QLatin1Char('$'))) text.remove(0, 1);
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, hex ? 16 : 10);
    if (!ok) return;
    a->SetFreeTimeCodePreOffset(v);
    // Hexadecimal input while decimal display is set is shown again in decimal, so a typed "1F"
    // turns into "31".
    if (hex && !a->FreeTimecode_PreOffset_Hexadecimal()) ShowPreOffset();
}

// Resets the four MIDI timecode values: 0 ms preroll, 500 ms tolerance and 0 ms for both offsets.
// The reading and sending switches and the free timecode settings are not changed.
void TFrame_ZEL_LAN_Adapter_Device::SetDefaults() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!a) return;
    a->SetTimeCodePrerollTime(0);
    a->SetTimeCodeTolerancyTime(500);
    a->SetTimeCodeOffsetTime(0);
    a->SetTimeCodeSendOffsetTime(0);
    if (!FControls) return;
    // The values are read back from the device, so the edits show what it holds after the reset.
    MouseUpDownEdit_Timecode_PrerolTime->setText(QString::number(a->TimeCodePrerollTime()));
    MouseUpDownEdit_Timecode_Tolerancy->setText(QString::number(a->TimeCodeTolerancyTime()));
    MouseUpDownEdit_Timecode_Offset->setText(QString::number(a->TimeCodeOffsetTime()));
}

// Index of the first character behind the time stamp, found by the first pair of spaces. "12:34:56
// abc" gives 10. A repeated line such as " (3) 12:34:56  abc" gives 15, since its counter uses
// single spaces. An entry without a pair of spaces gives 0.
int TFrame_ZEL_LAN_Adapter_Device::SelectionStartAfterStamp(const QString& Entry) {
    const qsizetype at = Entry.indexOf(QStringLiteral("  "));
    return at < 0 ? 0 : int(at + 2);
}

// Handles one block of received data: passes it to the HTTP server's channel, counts repeats,
// checks it against a running search and puts it on top of the incoming list. It works without
// controls too.
void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientRead(const QString& Data) {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (a) {
        QString line = Data;
        // The channel gets one line, so line breaks become spaces: "ABC\r\n" is passed on as "ABC"
        // with two spaces. The list below uses a copy with the trailing breaks cut off instead.
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        CallIfSet(HTTPServerServices().AddDataToChannel_ZEL_NET_Adapter, int(a->AdapterAddress()), line);
    }
    QString shown = Data;
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) shown.chop(1);
    // Data equal to the block before, ignoring case, does not get a line of its own: the top line
    // is removed and put back further down with a raised count. This keeps a device that repeats
    // itself from pushing older lines out of the list.
    if (Data.compare(FLastReadedData, Qt::CaseInsensitive) == 0) {
        ++FSameReadedDataCount;
        // The stored lines and the box each lose their top entry, so that they stay in step.
        if (!FIncomingLines.isEmpty()) FIncomingLines.removeFirst();
        if (FControls && ComboBox_Adapter_Incoming->count() > 0) ComboBox_Adapter_Incoming->removeItem(0);
    } else {
        FSameReadedDataCount = 0;
    }
    FLastReadedData = Data;
    FReadedDataEvent = true;  // firmware update
    // The search ends with its first match: the search text is cleared, so later data cannot
    // replace the result. The comparison respects upper and lower case, unlike the repeat check
    // above.
    if (!FScanForReadedDataIn.isEmpty() && Data.contains(FScanForReadedDataIn)) {
        FScanForReadedDataIn.clear();
        FScanForReadedDataFound = Data;
        FScanForReadedDataSuccess = true;
    }
    QString prefix = adapterFrameTime() + QStringLiteral("  ");
    // The count tells the repeats, not the arrivals: the first block has no number, the second
    // shows "(1)" and the third "(2)".
    if (FSameReadedDataCount > 0)
        prefix = QStringLiteral(" (") + QString::number(FSameReadedDataCount) + QStringLiteral(") ") + prefix;
    adapterFrameInsertTop(FIncomingLines, ComboBox_Adapter_Incoming, prefix + shown, cAdapterIncomingLines);
    FIncomingToolTip = QStringLiteral("Last incoming data: ") + prefix + shown;
    if (FControls) ComboBox_Adapter_Incoming->setToolTip(FIncomingToolTip);
}

// Keeps the last sent text for the label and its tooltip without the trailing line feeds. The
// fields are written first, so a text sent before the build appears when the controls are made.
void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientSend(const QString& Data) {
    const QString time = adapterFrameTime();
    QString shown = Data;
    while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    FLastSentText = time + QStringLiteral("  ") + shown;
    FLastSentToolTip = QStringLiteral("Lastly sended (") + time + QStringLiteral("): ") + shown;
    if (!FControls) return;
    Label_LastSent->setText(FLastSentText);
    Label_LastSent->setToolTip(FLastSentToolTip);
}

// A new connection clears the stored error and the timeout marker. That lets a later disconnect or
// timeout be written to the status list again.
void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientConnected() {
    FMerkerLastSocketErrorCode = 0;
    FMerkerLastSocketErrorMsg.clear();
    FStatusTimedOutMarker = false;
    adapterFrameInsertTop(FStatusLines, ComboBox_Adapter_Status, adapterFrameTime() + QStringLiteral("  Connected"),
                          cAdapterStatusLines);
}

// Writes no line while the program closes, nor after an error: the error has its own line already,
// and its code stays set until the next connection.
void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientDisconnected() {
    if (ApplicationFormClosed.load() || FMerkerLastSocketErrorCode != 0) return;
    adapterFrameInsertTop(FStatusLines, ComboBox_Adapter_Status, adapterFrameTime() + QStringLiteral("  Disconnected"),
                          cAdapterStatusLines);
}

// Adds the error to the status list and stores its code. A code other than 0 silences the
// disconnect line and the timeout line until Adapter_ClientConnected resets it.
void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientError(int ErrorCode, const QString& ErrorMsg) {
    const QString time = adapterFrameTime();
    adapterFrameInsertTop(FStatusLines, ComboBox_Adapter_Status, time + QStringLiteral("  ") + ErrorMsg,
                          cAdapterStatusLines);
    FStatusToolTip = QStringLiteral("Last error (") + time + QStringLiteral("): ") + ErrorMsg;
    if (FControls) ComboBox_Adapter_Status->setToolTip(FStatusToolTip);
    FMerkerLastSocketErrorCode = ErrorCode;
    FMerkerLastSocketErrorMsg = ErrorMsg;
}

void TFrame_ZEL_LAN_Adapter_Device::Adapter_ClientHintOutput(const QString& HintMsg) { AdapterFrameLog(HintMsg); }

// Refreshes the display from the device and the media manager. It does nothing before start-up is
// complete, during closing or without a device.
void TFrame_ZEL_LAN_Adapter_Device::IdleAction(QObject* Sender, int64_t IdleTime) {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() || !a) return;
    // A page never shown (its controls not built) keeps only its state.
    if (!FControls) {
        StatusIdleAction();
        return;
    }
    try {
        // Made only for a line that is written: reading the local time asks
        // the system's time zone each time.
        const auto stamp = [] { return adapterFrameTime() + QStringLiteral(":  "); };
        TGlobalMediaManager* media = GlobalMediaManager;
        const TTimeCodeChase* chase = media ? &media->TimeCode() : nullptr;
        const bool reading = chase && chase->FTimeCodeReadingActive;
        // Shared by the free and the MIDI timecode display. Tag remembers what the labels show,
        // either the number of the last event or -2 for "no timecode", so texts are written on a
        // change and not with each idle pass. chase is read only when reading is true, which
        // implies that it is not null.
        const auto details = [&](QWidget* Panel, int& Tag, QLabel* Info, const QString& InfoText, QLabel* Interval,
                                 QLabel* Diff, QLabel* At, const QString& AtText) {
            if (reading && chase->FTimeCodeEventNr != Tag) {
                Tag = chase->FTimeCodeEventNr;
                Panel->setEnabled(true);
                Info->setText(stamp() + InfoText);
                Interval->setText(QStringLiteral("I: ") + QString::number(chase->FTimeCodeEventInterval) +
                                  QStringLiteral("ms"));
                Diff->setText(QStringLiteral("Diff: ") + QString::number(chase->FTimeCodePlaypositionDiffMS) +
                              QStringLiteral("ms"));
                At->setText(AtText);
                Label_Timecode_AccuracyFront->setText(media->TimeCodeEventAccuracyInfoStr());
                Label_Timecode_AccuracyEnd->setText(media->TimeCodeEventAccuracyValueStr());
            } else if (!reading && Tag != -2) {
                // Written once when the timecode stops; the next event number differs from -2 and
                // enables the panel again.
                Tag = -2;
                Panel->setEnabled(false);
                Info->setText(stamp() + QStringLiteral("no timecode..."));
            }
        };
        // Free timecode.
        const bool freeOn = CheckBox_SyncToFreeTimecode->isChecked();
        // The free timecode settings can be edited only while its "Read" box is checked.
        for (QWidget* w : {static_cast<QWidget*>(MouseUpDownEdit_FreeTimecode_Offset),
                           static_cast<QWidget*>(MouseUpDownEdit_FreeTimecode_Factor),
                           static_cast<QWidget*>(MouseUpDownEdit_FreeTimecode_PreOffset),
                           static_cast<QWidget*>(SpinEdit_FreeTimeCodeAbsorbabilityValue),
                           static_cast<QWidget*>(Edit_FreeTimecode_BaseString),
                           static_cast<QWidget*>(Edit_FreeTimecode_FormatString)})
            w->setEnabled(freeOn);
        // The arguments are evaluated before the call and use chase and media, so chase is tested
        // here and not just inside the lambda. A chase that is not null means that media is set
        // too.
        if (freeOn && chase)
            details(Panel_FreeTimecodeAddInfos, FFreeTimecodeDetailTag, Label_FreeTimecodeInfos,
                    a->FreeTimeCodeInfoStr(), Label_FreeTimecodeInterval, Label_FreeTimecodeToPlayPositionDiff,
                    Label_FreeTimecodeEventAtTime,
                    QStringLiteral("TC in: ") + QString::number(a->FreeTimeCodeIncomingTimePosition()) +
                        QStringLiteral("  out: ") + media->PositionToTimeStr(chase->FTimeCodePlayposition, false) +
                        QStringLiteral("  Speed: ") + QString::number(chase->FTimeCodePlaybackRate, 'f', 5));

        // MIDI timecode.
        const int mode = CheckBox_SyncToTimeCode->isChecked() ? 1 : CheckBox_Send_Timecode->isChecked() ? 2 : 3;
        // The enabled states depend on the mode alone, so they are set when it changes: "MMC" for
        // sending, preroll and tolerance for reading, the offset for either.
        if (mode != FTimecodeMode) {
            FTimecodeMode = mode;
            CheckBox_SendTimecode_FullMessage->setEnabled(mode == 2);
            MouseUpDownEdit_Timecode_Offset->setEnabled(mode != 3);
            MouseUpDownEdit_Timecode_PrerolTime->setEnabled(mode == 1);
            MouseUpDownEdit_Timecode_Tolerancy->setEnabled(mode == 1);
        }
        // The edit shows the offset of the current direction: the send offset in mode 2, the read
        // offset in modes 1 and 3.
        adapterFrameShowUnlessFocused(
            MouseUpDownEdit_Timecode_Offset,
            QString::number(mode == 2 ? a->TimeCodeSendOffsetTime() : a->TimeCodeOffsetTime()));
        if (mode == 1) {
            if (chase)
                details(Panel_TimecodeAddInfos, FTimecodeDetailTag, Label_TimecodeInfos, a->TimeCodeInfoStr(),
                        Label_TimecodeInterval, Label_TimecodeToPlayPositionDiff, Label_TimecodeEventAtTime,
                        media->PositionToTimeStr(chase->FTimeCodePlayposition, false));
        } else if (FTimecodeDetailTag != -1) {
            FTimecodeDetailTag = -1;
            Panel_TimecodeAddInfos->setEnabled(false);
            Label_TimecodeInfos->setText(stamp() + QStringLiteral("off..."));
        }

        // Runs after the timecode part, so a change of the connection boxes appears in the same
        // pass.
        StatusIdleAction();
        Frame_LAN_Adapter_InputsPreset->IdleAction(Sender, IdleTime);
    } catch (...) {
        // An exception is logged and ends this pass; the next idle pass starts afresh.
        AdapterFrameLog(QStringLiteral("TFrame_ZEL_LAN_Adapter_Device.IdleAction exception: ") +
                        ExceptionText(std::current_exception()));
    }
}

// The part of the idle pass that also works without controls: it reports a timeout and keeps the
// marks current. It repeats the checks of IdleAction, so it may also be called on its own.
void TFrame_ZEL_LAN_Adapter_Device::StatusIdleAction() {
    TQMX_LAN_Adapter_Device* a = FAssigned_LAN_AdapterDevice;
    if (!GlobalFinishedInitialization.load() || ApplicationFormClosed.load() || !a) return;
    // A timeout is polled here rather than reported by a callback. The marker limits it to one
    // line for each connection, as Adapter_ClientConnected resets it, and an error already in the
    // list takes its place.
    if (FMerkerLastSocketErrorCode == 0 && a->DisconnectedCausedByTimeout() && !FStatusTimedOutMarker) {
        FStatusTimedOutMarker = true;
        adapterFrameInsertTop(FStatusLines, ComboBox_Adapter_Status,
                              adapterFrameTime() + QStringLiteral(":  Connection timed out!..."), cAdapterStatusLines);
    }
    // The marks are set first, so they are right even when the method ends before the boxes.
    // Setting the boxes afterwards emits toggled at most, which stores the same values again and
    // does not call the device.
    FConnectedMark = a->Connected();
    FEnabledMark = a->Active();
    if (!FControls) return;
    CheckBox_AdapterConnected->setChecked(FConnectedMark);
    CheckBox_AdapterEnabled->setChecked(FEnabledMark);
}

#include "moc_QMX_LAN_Adapter_Device_Frame.cpp"
