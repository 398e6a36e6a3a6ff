/*
 * Shows and edits a server object and its list of clients in one tool window, with a row widget
 * per client and a modal dialog for a client's heads. State lives in the server and its list
 * entries; the widgets hold borrowed pointers to them. Edits go from a control into that state at
 * once, and a timed refresh carries it back through UpdateStatus, SyncRows and each row's
 * UpdateFromListItem. The window builds its controls late, so methods that touch them call
 * EnsureControls first. A callback on the client list keeps the rows in step when entries are
 * removed.
 */
#include "network/forms/Form_ZEL_NETServer.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "control/forms/QMX_RemoteCommandSelector.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "network/Frame_ZELLANClient.h"
#include "network/Frame_ZELLANServer.h"
#include "services/MainWindowServices.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* netServerLabel(const QString& Text) {
    auto* L = new QLabel(Text);
    L->setWordWrap(true);
    L->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return L;
}

QCheckBox* netServerCheck(const QString& Caption, const QString& Hint) {
    auto* C = new QCheckBox(Caption);
    C->setToolTip(Hint);
    return C;
}

// Writes a control only while the user is not typing into it.
void netServerSetText(QLineEdit* Edit, const QString& Text) {
    // The comparison keeps an unchanged field untouched: setText moves the cursor to the end and
    // drops the undo history, and the refresh comes through here several times a second.
    if (!Edit->hasFocus() && Edit->text() != Text) Edit->setText(Text);
}

// Times in ms as the program writes and reads them ("00:00:00.100").
QString netServerMSText(int64_t MS) { return PositionToStr(MS, 1000, GlobalZeitFormat, false); }
bool netServerTextToMS(const QString& Text, int64_t& MS) {
    return GlobalTimeStrToPosition(MS, 1000, Text.trimmed(), false, false);
}

// Runs Action on a double click into Edit (instead of selecting a word).
void netServerOnDoubleClick(QLineEdit* Edit, std::function<void()> Action) {
    class TFilter final : public QObject {
    public:
        TFilter(QObject* Parent, std::function<void()> Action) : QObject(Parent), FAction(std::move(Action)) {}
        bool eventFilter(QObject* Watched, QEvent* Event) override {
            // Only the double click is taken; other events go on to the base class, so typing,
            // focus and single clicks work as before.
            if (Event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(Watched, Event);
            FAction();
            return true;
        }

    private:
        std::function<void()> FAction;
    };
    // The edit field is the parent of the filter and deletes it with itself, so nobody else has to
    // keep the pointer. Whatever Action uses has to live at least as long as the field.
    Edit->installEventFilter(new TFilter(Edit, std::move(Action)));
}

// Leaves a box with the focus alone, since that is the one the user has just clicked or is about
// to switch. setChecked emits no clicked, so the refresh does not set off the handlers that write
// to the server.
void netServerSetChecked(QCheckBox* Box, bool Value) {
    if (!Box->hasFocus() && Box->isChecked() != Value) Box->setChecked(Value);
}

QString netServerPingText(int64_t Ping) {
    // The cap keeps the text within four digits. The German locale separates thousands with a dot:
    // 1234 gives "1.234ms " and 20000 gives "9.999ms ".
    return QLocale(QLocale::German).toString(qlonglong(std::min<int64_t>(Ping, 9999))) + QStringLiteral("ms ");
}

}  // namespace

// ---------------------------------------------------------------------------
// Client row
// ---------------------------------------------------------------------------

TFrame_ZELLANServerConnection::TFrame_ZELLANServerConnection(TZELLANServerClientsListItem* Entry, QWidget* Parent)
    : QFrame(Parent), FEntry(Entry) {
    // A row edits one list entry, which it does not own. When the list changes, SyncRows makes new
    // rows rather than giving a row another entry. The last call of the constructor fills the
    // controls, so all of them have to exist by then.
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(2);
    auto* settings = new QHBoxLayout;
    CheckBox_Selected = netServerCheck(QString(), QStringLiteral("Select or deselect this client (for deleting)"));
    CheckBox_Enabled =
        netServerCheck(QString(), QStringLiteral("Enabled: If Disabled server will not connect to the client"));
    CheckBox_Connected =
        netServerCheck(QString(), QStringLiteral("If checked, this client is connected (TCP/IP is functional)"));
    // The box reports the link and is set by the refresh alone. Disabled, it cannot take the
    // focus, so UpdateFromListItem can set it without the focus test used for the other boxes.
    CheckBox_Connected->setEnabled(false);
    Edit_Host_IP = new QLineEdit;
    Edit_Host_IP->setToolTip(QStringLiteral("Client IP address"));
    Edit_Host_IP->setMaximumWidth(110);
    ComboBox_Client_Name = new QComboBox;
    ComboBox_Client_Name->setEditable(true);
    ComboBox_Client_Name->setToolTip(QStringLiteral("Client name"));
    ComboBox_Client_Name->setMinimumWidth(100);
    CheckBox_SyncMEDIA =
        netServerCheck(QStringLiteral("M"), QStringLiteral("Media content is automatically uploaded to the client"));
    Button_ForceClientToRequestUpdateOfProjectFiles = new QPushButton(QStringLiteral("U"));
    Button_ForceClientToRequestUpdateOfProjectFiles->setToolTip(
        QStringLiteral("Update client (Copy newer files from server to client)"));
    CheckBox_ZELNETEditing =
        netServerCheck(QStringLiteral("N"), QStringLiteral("ZEL-NET Editing: Client follows server editing"));
    CheckBox_SameProjectAsServer = netServerCheck(
        QStringLiteral("P"), QStringLiteral("Client plays (and updates) the same project as the server"));
    CheckBox_SyncToPCClock =
        netServerCheck(QStringLiteral("C"),
                       QStringLiteral("Sync client to it\u00B4s PC-clock AND disable client\u00B4s audio output"));
    CheckBox_Fullscreen = netServerCheck(QStringLiteral("F"), QStringLiteral("Switch client into fullscreen mode"));
    Button_ClientReloadObjects = new QPushButton(QStringLiteral("R"));
    Button_ClientReloadObjects->setToolTip(QStringLiteral("Reload objects on this client"));
    CheckBox_BlackScreen = netServerCheck(QStringLiteral("B"), QStringLiteral("Toggle BLACK screen mode"));
    CheckBox_ShowInfos = netServerCheck(QStringLiteral("I"), QStringLiteral("Show / hide informations on screen"));
    CheckBox_StretchScreen =
        netServerCheck(QStringLiteral("S"), QStringLiteral("Stretch screen to extents (If Screen AR <> Project AR)"));
    Button_HeadConfig = new QPushButton(QStringLiteral("Head(s)"));
    MouseUpDownEdit_Delay = new QLineEdit(QStringLiteral("0"));
    MouseUpDownEdit_Delay->setToolTip(QStringLiteral("Client\u00B4s playback delay (ms)"));
    MouseUpDownEdit_Delay->setMaximumWidth(50);
    ComboBox_ClientFullscreenReolution = new QComboBox;
    ComboBox_ClientFullscreenReolution->setToolTip(
        QStringLiteral("Clients fullscreen-resolution (Select an item to change it)"));
    ComboBox_ClientFullscreenReolution->setMinimumWidth(120);
    ComboBox_Sync_Type = new QComboBox;
    // The item index has to equal the mode number, because the handlers store the index and the
    // refresh selects by mode. The number is also kept as item data, but the code here reads only
    // the index. A new mode must therefore go in at its own position.
    for (int Mode = 0; Mode < 4; ++Mode) ComboBox_Sync_Type->addItem(NETClientSyncModeText(Mode), Mode);
    MouseUpDownEdit_PCClockSpeed = new QLineEdit(QStringLiteral("1.0000000"));
    MouseUpDownEdit_PCClockSpeed->setToolTip(QStringLiteral("Client\u00B4s PC-clock speedrate adjustment"));
    MouseUpDownEdit_PCClockSpeed->setMaximumWidth(80);
    for (QWidget* W : std::initializer_list<QWidget*>{CheckBox_Selected,
                                                      CheckBox_Enabled,
                                                      CheckBox_Connected,
                                                      Edit_Host_IP,
                                                      ComboBox_Client_Name,
                                                      CheckBox_SyncMEDIA,
                                                      Button_ForceClientToRequestUpdateOfProjectFiles,
                                                      CheckBox_ZELNETEditing,
                                                      CheckBox_SameProjectAsServer,
                                                      CheckBox_SyncToPCClock,
                                                      CheckBox_Fullscreen,
                                                      Button_ClientReloadObjects,
                                                      CheckBox_BlackScreen,
                                                      CheckBox_ShowInfos,
                                                      CheckBox_StretchScreen,
                                                      Button_HeadConfig,
                                                      ComboBox_ClientFullscreenReolution,
                                                      MouseUpDownEdit_Delay,
                                                      ComboBox_Sync_Type,
                                                      MouseUpDownEdit_PCClockSpeed})
        settings->addWidget(W);
    for (QPushButton* B : {Button_ForceClientToRequestUpdateOfProjectFiles, Button_ClientReloadObjects})
        B->setMaximumWidth(28);
    settings->addStretch(1);
    outer->addLayout(settings);

    auto* info = new QHBoxLayout;
    Panel_Ping = new QLabel(QStringLiteral("9.999ms "));
    Panel_Ping->setToolTip(QStringLiteral("Ping (ms)"));
    Panel_Ping->setMinimumWidth(70);
    Panel_Infos = new QLabel(QStringLiteral("..."));
    Panel_Infos->setToolTip(QStringLiteral("Busy (loading)"));
    Panel_PCClock_Speedrate_Measurement = new QLabel(QStringLiteral("1.0000000"));
    Panel_Busy = new QLabel;
    Panel_Busy->setMinimumWidth(12);
    ProgressBar_Infos = new QProgressBar;
    ProgressBar_Infos->setRange(0, 10000);
    ProgressBar_Infos->setTextVisible(false);
    ProgressBar_Infos->setMaximumWidth(120);
    info->addWidget(Panel_Ping);
    info->addWidget(Panel_Infos, 1);
    info->addWidget(ProgressBar_Infos);
    info->addWidget(Panel_PCClock_Speedrate_Measurement);
    info->addWidget(Panel_Busy);
    outer->addLayout(info);

    // All these boxes and the fields below share one handler, which writes the whole row to the
    // entry and not just the control that changed. The refresh must keep the other controls up to
    // date, or a click would store their old contents.
    for (QCheckBox* C : {CheckBox_Selected, CheckBox_Enabled, CheckBox_SyncMEDIA, CheckBox_ZELNETEditing,
                         CheckBox_SameProjectAsServer, CheckBox_SyncToPCClock, CheckBox_Fullscreen,
                         CheckBox_BlackScreen, CheckBox_ShowInfos, CheckBox_StretchScreen})
        connect(C, &QCheckBox::clicked, this, [this] { UpdateToListItem(); });
    for (QLineEdit* E : {Edit_Host_IP, MouseUpDownEdit_Delay, MouseUpDownEdit_PCClockSpeed})
        connect(E, &QLineEdit::editingFinished, this, [this] { UpdateToListItem(); });
    connect(ComboBox_Client_Name->lineEdit(), &QLineEdit::editingFinished, this, [this] { UpdateToListItem(); });
    // activated comes from a choice by the user, not from setCurrentIndex in the refresh, so
    // showing a mode does not store it again.
    connect(ComboBox_Sync_Type, qOverload<int>(&QComboBox::activated), this, [this](int Index) {
        if (FEntry && Index >= 0) FEntry->SyncMode_NETClient = Index;
    });
    // The button flips a request instead of performing it: a second click while the flag is still
    // set takes the request back. It needs a connected client that follows the server's project;
    // otherwise the click has no effect.
    connect(Button_ForceClientToRequestUpdateOfProjectFiles, &QPushButton::clicked, this, [this] {
        if (FEntry && FEntry->Connected() && FEntry->SameProjectAsServer)
            FEntry->ForceClientFilesUpdateNextTime = !FEntry->ForceClientFilesUpdateNextTime;
    });
    connect(Button_ClientReloadObjects, &QPushButton::clicked, this, [this] {
        if (FEntry && FEntry->Connected())
            FEntry->ForceClientReloadObjectsNextTime = !FEntry->ForceClientReloadObjectsNextTime;
    });
    connect(Button_HeadConfig, &QPushButton::clicked, this, [this] { HeadConfig(); });
    connect(ComboBox_ClientFullscreenReolution, qOverload<int>(&QComboBox::activated), this,
            [this] { ComboBox_ClientFullscreenReolutionClick(); });
    UpdateFromListItem();
}

// Copies the entry into the controls. The flag is set for the whole copy because the copy can call
// back: disabling a field that has the focus ends its editing, which emits editingFinished and
// calls UpdateToListItem. That method returns while the flag is set, so a half-refreshed row is
// not written to the entry.
void TFrame_ZELLANServerConnection::UpdateFromListItem() {
    if (!FEntry || UpdateFromListItem_Rekursion) return;
    UpdateFromListItem_Rekursion = true;
    TZELLANServerClientsListItem& E = *FEntry;
    if (!ComboBox_Sync_Type->hasFocus()) ComboBox_Sync_Type->setCurrentIndex(E.SyncMode_NETClient);
    CheckBox_Connected->setChecked(E.Connected());
    netServerSetChecked(CheckBox_Selected, E.Selected);
    netServerSetChecked(CheckBox_Enabled, E.Enabled);
    netServerSetChecked(CheckBox_Fullscreen, E.Fullscreen);
    netServerSetChecked(CheckBox_SameProjectAsServer, E.SameProjectAsServer);
    netServerSetChecked(CheckBox_ZELNETEditing, E.ZELNetEditing);
    netServerSetChecked(CheckBox_SyncMEDIA, E.MediaSync);
    netServerSetChecked(CheckBox_SyncToPCClock, E.SyncToPCClockMode);
    netServerSetChecked(CheckBox_StretchScreen, E.StretchToExtentsMode);
    netServerSetChecked(CheckBox_ShowInfos, E.InfoMode);
    netServerSetChecked(CheckBox_BlackScreen, E.BlackScreenMode());
    netServerSetText(Edit_Host_IP, E.Host());
    netServerSetText(MouseUpDownEdit_Delay, QString::number(E.DelayMS));
    netServerSetText(MouseUpDownEdit_PCClockSpeed, QString::number(E.PCClockSpeed(), 'f', 7));
    Button_ForceClientToRequestUpdateOfProjectFiles->setEnabled(E.SameProjectAsServer && E.MediaSync && E.Identified());
    Button_ClientReloadObjects->setEnabled(E.Identified());
    // Name and address are locked for the time of the connection, matching UpdateToListItem, which
    // takes them over only while the client is not connected.
    ComboBox_Client_Name->setEnabled(!E.Connected());
    Edit_Host_IP->setEnabled(!E.Connected());
    if (!ComboBox_Client_Name->hasFocus() && ComboBox_Client_Name->currentText() != E.Name())
        ComboBox_Client_Name->setEditText(E.Name());
    // The client's modes, unless the list is open.
    if (!ComboBox_ClientFullscreenReolution->view()->isVisible()) {
        // The items now in the box are compared with the wanted ones, "0: " plus the first mode,
        // "1: " plus the second and so on. The number in front is needed:
        // ComboBox_ClientFullscreenReolutionClick reads the index back from it.
        QStringList Items;
        for (int i = 0; i < ComboBox_ClientFullscreenReolution->count(); ++i)
            Items << ComboBox_ClientFullscreenReolution->itemText(i);
        QStringList Wanted;
        for (int i = 0; i < E.FullscreenResolutions().size(); ++i)
            Wanted << QString::number(i) + QStringLiteral(": ") + E.FullscreenResolutions()[i];
        // Refilled only on a difference, as clear and addItems drop the selected item and this
        // runs on each refresh. The index is then set again below; setCurrentIndex emits no
        // activated, so the client gets no order to change its resolution.
        if (Items != Wanted) {
            ComboBox_ClientFullscreenReolution->clear();
            ComboBox_ClientFullscreenReolution->addItems(Wanted);
        }
        if (ComboBox_ClientFullscreenReolution->currentIndex() != E.FullscreenResolutionIndex())
            ComboBox_ClientFullscreenReolution->setCurrentIndex(E.FullscreenResolutionIndex());
    }
    Button_HeadConfig->setText(E.GetHeadsModeDescr(true));
    Button_HeadConfig->setToolTip(E.GetHeadsModeDescr(false));
    // State line.
    const bool Up = E.Connected();
    // Without a connection the ping counts as 9999, so the label reads "9.999ms " and the entry's
    // own value is not shown.
    Panel_Ping->setText(netServerPingText(Up ? E.PingTimeMS() : 9999));
    Panel_Ping->setToolTip(Up ? QStringLiteral("Ping = ") + Panel_Ping->text() : QStringLiteral("no connection"));
    const int64_t Ping = E.PingTimeMS();
    // The first matching case wins. Connected, a ping of 9 is green, 10 to 99 dark yellow and 100
    // or more red; without a connection the colour is gray whatever the ping value says.
    const char* Colour = !Up ? "gray" : Ping < 10 ? "green" : Ping < 100 ? "#b08800" : "red";
    Panel_Ping->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(Colour)));
    const QString Infos = (E.ClientSoundOff() ? QStringLiteral("Sound OFF | ") : QString()) + E.InfoText();
    Panel_Infos->setText(Infos);
    Panel_Infos->setToolTip(Infos);
    // Upload progress in ten-thousandths, the range of the bar: position 256 of 1024 gives 2560000
    // / 1024 = 2500, a quarter. The factor comes before the division, since dividing the integers
    // first would give 0 until the end. The size test avoids a division by zero when there is
    // nothing to upload.
    ProgressBar_Infos->setValue(E.UploadSize() > 0 ? int(E.UploadPosition() * 10000 / E.UploadSize()) : 0);
    Panel_PCClock_Speedrate_Measurement->setText(QString::number(E.PCClockSpeedrateMeasurement(), 'f', 7));
    // A connected client shows "|" when its screen is ready and "!" while it is not; without a
    // connection the field is empty and its colour does not show.
    Panel_Busy->setText(!Up ? QString() : E.ScreenReady() ? QStringLiteral("|") : QStringLiteral("!"));
    Panel_Busy->setStyleSheet(E.ScreenReady() ? QStringLiteral("color: green; font-weight: bold;")
                                              : QStringLiteral("color: red; font-weight: bold;"));
    UpdateFromListItem_Rekursion = false;
}

// The counterpart of UpdateFromListItem, run after an edit in the row. The controls are all read
// afresh, with no record of which one changed.
void TFrame_ZELLANServerConnection::UpdateToListItem() {
    if (!FEntry || UpdateFromListItem_Rekursion) return;
    TZELLANServerClientsListItem& E = *FEntry;
    E.Selected = CheckBox_Selected->isChecked();
    E.Enabled = CheckBox_Enabled->isChecked();
    E.Fullscreen = CheckBox_Fullscreen->isChecked();
    E.SameProjectAsServer = CheckBox_SameProjectAsServer->isChecked();
    E.ZELNetEditing = CheckBox_ZELNETEditing->isChecked();
    E.InfoMode = CheckBox_ShowInfos->isChecked();
    E.SetBlackScreenMode(CheckBox_BlackScreen->isChecked());
    E.MediaSync = CheckBox_SyncMEDIA->isChecked();
    E.SyncToPCClockMode = CheckBox_SyncToPCClock->isChecked();
    E.StretchToExtentsMode = CheckBox_StretchScreen->isChecked();
    if (!E.Connected()) {
        E.SetHost(Edit_Host_IP->text());
        E.SetName(ComboBox_Client_Name->currentText());
    }
    bool ok = false;
    const double Speed = MouseUpDownEdit_PCClockSpeed->text().trimmed().toDouble(&ok);
    E.SetPCClockSpeed(ok ? Speed : 1.0);
    // Unreadable text gives a delay of 0, and so does "12.5", because toInt takes whole numbers
    // only. The flag ok can be reused, as toInt sets it anew.
    const int Delay = MouseUpDownEdit_Delay->text().trimmed().toInt(&ok);
    E.DelayMS = ok ? Delay : 0;
    E.SyncMode_NETClient = std::max(0, ComboBox_Sync_Type->currentIndex());
}

// The result of the dialog is not asked for, because its changes are already in the entry when it
// closes. Afterwards the row is refreshed and the sending of the configuration is requested even
// when nothing was changed.
void TFrame_ZELLANServerConnection::HeadConfig() {
    if (!FEntry) return;
    TForm_ZEL_LAN_Server_ClientHeadConfigurator Dialog(FEntry, window());
    Dialog.exec();
    UpdateFromListItem();
    FEntry->ForceSendMultiheadConfiguration(true);
}

void TFrame_ZELLANServerConnection::ComboBox_ClientFullscreenReolutionClick() {
    if (!FEntry) return;
    const QString Item = ComboBox_ClientFullscreenReolution->currentText();
    // The index is the part before the first colon: "2: text" has its colon at position 1, and "2"
    // becomes 2. Position -1 (no colon) or 0 (nothing before it) leaves without an order.
    const qsizetype Colon = Item.indexOf(QLatin1Char(':'));
    if (Colon < 1) return;
    bool ok = false;
    const int Index = Item.left(Colon).trimmed().toInt(&ok);
    if (!ok) {
        GlobalApplicationHintText(
            QStringLiteral("TFrame_ZELLANServerConnection.ComboBox_ClientFullscreenReolutionClick() exception: '") +
                Item.left(Colon) + QStringLiteral("' is not a valid integer value"),
            true, QStringLiteral("Global"));
        return;
    }
    FEntry->ForceFullscreenResolutionIndex = Index;
}

// ---------------------------------------------------------------------------
// Head configuration
// ---------------------------------------------------------------------------

TForm_ZEL_LAN_Server_ClientHeadConfigurator::TForm_ZEL_LAN_Server_ClientHeadConfigurator(
    TZELLANServerClientsListItem* Entry, QWidget* Parent)
    : QDialog(Parent), FListItem(Entry) {
    // Edits the head list of one entry in place. Nothing is collected for the OK button, so
    // closing the dialog in another way does not undo anything: a changed number is in the entry
    // as soon as its spin box reports it. The same dialog serves the clients and the server's own
    // local entry.
    setWindowTitle(QStringLiteral("Head configuration"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Label_ModeDescription = new QLabel(QStringLiteral("Mode?"));
    SpinEdit_NumHeads = new QSpinBox;
    SpinEdit_NumHeads->setRange(0, 100);
    SpinEdit_NumHeads->setToolTip(QStringLiteral("Number of client heads"));
    top->addWidget(Label_ModeDescription, 1);
    top->addWidget(new QLabel(QStringLiteral("Heads:")));
    top->addWidget(SpinEdit_NumHeads);
    outer->addLayout(top);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    Panel_HeadsList = new QWidget;
    FHeadsLayout = new QVBoxLayout(Panel_HeadsList);
    // The stretch stays the last item of the layout; the editors are inserted in front of it and
    // so stick to the top.
    FHeadsLayout->addStretch(1);
    scroll->setWidget(Panel_HeadsList);
    outer->addWidget(scroll, 1);
    Button_OK = new QPushButton(QStringLiteral("OK"));
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(Button_OK, 0, Qt::AlignRight);
    connect(SpinEdit_NumHeads, qOverload<int>(&QSpinBox::valueChanged), this, [this](int Value) {
        // Init sets this spin box itself, which emits valueChanged too; Init_Rekursion stops that
        // echo. Comparing with the number of editors also ends the handler when the count is
        // already shown.
        if (!FListItem || Init_Rekursion || Value == int(HeadEditors.size())) return;
        FListItem->SetHeadsCount(Value);
        FListItem->ForceSendMultiheadConfiguration(false);
        Init();
    });
    resize(320, 300);
    Init();
}

// Brings the number of editors in line with the entry and then fills them all; editors that still
// fit are kept. With 3 editors and a count of 1, editors 2 and 1 are removed; with a count of 5,
// editors 3 and 4 are added. Without an entry the count is 0 and the list is emptied.
void TForm_ZEL_LAN_Server_ClientHeadConfigurator::Init() {
    if (Init_Rekursion) return;
    Init_Rekursion = true;
    const int Count = FListItem ? FListItem->GetHeadsCount() : 0;
    // Editors beyond the head count go, from the last one down.
    while (int(HeadEditors.size()) > Count) {
        QSpinBox* Spin = HeadEditors.back();
        HeadEditors.pop_back();
        // parentWidget is the group box around the spin box. Deleting it takes the spin box, the
        // label and the connection along; the pointer has left HeadEditors before, so no dangling
        // one remains there.
        delete Spin->parentWidget();
    }
    while (int(HeadEditors.size()) < Count) {
        const int Index = int(HeadEditors.size());
        auto* Group = new QGroupBox(QStringLiteral("Client-head [") + QString::number(Index) + QStringLiteral("]"));
        auto* Row = new QHBoxLayout(Group);
        Row->addWidget(new QLabel(QStringLiteral("assigned to local-head:")));
        auto* Spin = new QSpinBox;
        Spin->setRange(0, 99);
        Row->addWidget(Spin);
        // Index is captured by value and stays right for the life of the editor, because editors
        // are removed only at the end of the list and are not renumbered.
        connect(Spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, Index](int Value) {
            if (!FListItem || Init_Rekursion || Value == FListItem->GetHeadsNr(Index)) return;
            FListItem->SetHeadsNr(Index, Value);
            FListItem->ForceSendMultiheadConfiguration(false);
            Init();
        });
        FHeadsLayout->insertWidget(Index, Group);
        HeadEditors.push_back(Spin);
    }
    // A negative head number, which the spin box with its range from 0 to 99 cannot show, appears
    // as 0. These setValue calls can emit valueChanged, but the flag keeps the handlers from
    // storing anything, so the entry keeps its own number.
    for (int i = 0; i < Count; ++i) HeadEditors[size_t(i)]->setValue(std::max(0, FListItem->GetHeadsNr(i)));
    Label_ModeDescription->setText(FListItem ? FListItem->GetHeadsModeDescr(false) : QStringLiteral("?"));
    SpinEdit_NumHeads->setValue(Count);
    Init_Rekursion = false;
}

// ---------------------------------------------------------------------------
// Window
// ---------------------------------------------------------------------------

TForm_ZEL_NETServer::TForm_ZEL_NETServer(TFrame_ZELLANServer* Server, QWidget* AOwner)
    : TFormZELToolsWindow(AOwner), FServer(Server) {
    setWindowTitle(QStringLiteral("ZEL-NET Server"));
    resize(760, 520);
    // No row outlives its entry.
    if (FServer) FServer->Clients().OnEntriesRemoved = [this] { SyncRows(); };
}

// Builds the whole content once, on first need. The order is: make the controls, fill the address
// list, connect the handlers, then refresh. Methods can call it at their start without a test of
// their own, because a later call returns at once.
void TForm_ZEL_NETServer::EnsureControls() {
    if (FControlsMade) return;
    // Set before anything is built, not at the end: UpdateStatus, called as the last step, itself
    // calls EnsureControls and would otherwise start building a second time.
    FControlsMade = true;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    GroupBox_ZELLANServer = new QGroupBox(QStringLiteral("ZEL-NET Server"));
    auto* form = new QFormLayout(GroupBox_ZELLANServer);
    ComboBox_Address = new QComboBox;
    ComboBox_Address->setToolTip(QStringLiteral("The address the server listens on"));
    ComboBox_Port = new QComboBox;
    ComboBox_Port->setEditable(true);
    ComboBox_Port->setEditText(QStringLiteral("47001"));
    ComboBox_Port->setToolTip(QStringLiteral("Command port (file transfers use the next one)"));
    CheckBox_ServerEnabled =
        netServerCheck(QStringLiteral("Enabled"), QStringLiteral("Enabled/Disable ZEL-LAN Server (listening)"));
    CheckBox_ServerConnected =
        netServerCheck(QStringLiteral("Connected"), QStringLiteral("If checked, there is a connection to a client"));
    CheckBox_ServerConnected->setEnabled(false);
    Button_Server_RefreshNetworkData = new QPushButton(QStringLiteral("Refresh"));
    Button_Server_RefreshNetworkData->setToolTip(QStringLiteral("Refresh network data..."));
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(ComboBox_Address, 1);
    hostRow->addWidget(Button_Server_RefreshNetworkData);
    auto* switches = new QHBoxLayout;
    switches->addWidget(CheckBox_ServerEnabled);
    switches->addWidget(CheckBox_ServerConnected);
    switches->addStretch(1);
    Edit_LinkPassword = new QLineEdit;
    Edit_LinkPassword->setEchoMode(QLineEdit::Password);
    Edit_LinkPassword->setPlaceholderText(QStringLiteral("(none)"));
    Edit_LinkPassword->setToolTip(
        QStringLiteral("Link password: clients must prove it to be served (the same password in each client)"));
    Button_ClearLinkPassword = new QPushButton(QStringLiteral("Clear"));
    Button_ClearLinkPassword->setToolTip(QStringLiteral("Remove the link password"));
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(Edit_LinkPassword, 1);
    passwordRow->addWidget(Button_ClearLinkPassword);
    Label_LinkSecurity = netServerLabel(QString());
    MouseUpDownEdit_Buffersize_DataTransferSocket = new QLineEdit(QStringLiteral("256"));
    MouseUpDownEdit_Buffersize_DataTransferSocket->setToolTip(QStringLiteral("Buffersize for data uploads"));
    auto* buffer = new QHBoxLayout;
    buffer->addWidget(MouseUpDownEdit_Buffersize_DataTransferSocket);
    buffer->addWidget(new QLabel(QStringLiteral("kb")));
    form->addRow(QStringLiteral("Host:"), hostRow);
    form->addRow(QStringLiteral("Port:"), ComboBox_Port);
    form->addRow(switches);
    form->addRow(QStringLiteral("Password:"), passwordRow);
    form->addRow(Label_LinkSecurity);
    form->addRow(QStringLiteral("Buffer:"), buffer);
    // The sync offset is taken from the server once, here. UpdateStatus does not refresh this
    // field, so ApplySyncOffset and SyncOffsetDoubleClick put the text right themselves.
    MouseUpDownEdit_SSO = new QLineEdit(netServerMSText(FServer ? FServer->StartSyncOffsetTime() : 0));
    MouseUpDownEdit_SSO->setToolTip(
        QStringLiteral("Sync Offset: Delays interactivity commands for better synchronisation"));
    auto* syncOffset = new QHBoxLayout;
    syncOffset->addWidget(MouseUpDownEdit_SSO);
    syncOffset->addWidget(new QLabel(QStringLiteral("ms")));
    form->addRow(QStringLiteral("Sync offset:"), syncOffset);
    outer->addWidget(GroupBox_ZELLANServer);

    auto* status = new QGroupBox(QStringLiteral("Status"));
    auto* statusLayout = new QVBoxLayout(status);
    Label_Status = netServerLabel(QStringLiteral("OK"));
    statusLayout->addWidget(Label_Status);
    outer->addWidget(status);

    // --- Capture inputs ---
    GroupBox_CaptureServer = new QGroupBox(QStringLiteral("Capture server"));
    auto* captureRows = new QVBoxLayout(GroupBox_CaptureServer);
    auto* capture = new QHBoxLayout;
    auto* timeout = new QHBoxLayout;
    captureRows->addLayout(capture);
    captureRows->addLayout(timeout);
    CheckBox_CaptureServerEnabled =
        netServerCheck(QStringLiteral("Enabled"), QStringLiteral("If checked, process input from Capture server"));
    CheckBox_CaptureServerConnected = netServerCheck(
        QStringLiteral("connected"), QStringLiteral("If checked, there is a connection to a Capture server"));
    CheckBox_CaptureServerConnected->setEnabled(false);
    Edit_CaptureServerPort = new QLineEdit;
    Edit_CaptureServerPort->setToolTip(QStringLiteral("Port of the capture server (TCP)"));
    Edit_MotionCapturePort = new QLineEdit;
    Edit_MotionCapturePort->setToolTip(QStringLiteral("Port of the motion-capture input (UDP)"));
    capture->addWidget(CheckBox_CaptureServerEnabled);
    capture->addWidget(CheckBox_CaptureServerConnected);
    capture->addWidget(new QLabel(QStringLiteral("Port:")));
    capture->addWidget(Edit_CaptureServerPort);
    capture->addWidget(new QLabel(QStringLiteral("UDP port:")));
    capture->addWidget(Edit_MotionCapturePort);
    Label_CaptureServerInputTimeout = new QLabel(QStringLiteral("[00:00:00.000]"));
    Label_CaptureServerInputTimeout->setToolTip(QStringLiteral("Actual input lag"));
    MouseUpDownEdit_CaptureInputTimeOut = new QLineEdit(QStringLiteral("0"));
    MouseUpDownEdit_CaptureInputTimeOut->setMaximumWidth(70);
    MouseUpDownEdit_CaptureInputTimeOut->setToolTip(
        QStringLiteral("If no capture input is received for the given time, execute command(s) in the next field "
                       "(<=0 -> disabled)"));
    Edit_ExecuteOnInputTimeOut = new QLineEdit;
    Edit_ExecuteOnInputTimeOut->setToolTip(QStringLiteral("Command(s) to execute if input-timeout is reached"));
    CheckBox_CaptureInputTimeOut_Enabled = netServerCheck(
        QStringLiteral("Input timeout"), QStringLiteral("Enable processing of input timeout command(s)"));
    capture->addWidget(Label_CaptureServerInputTimeout);
    capture->addStretch(1);
    timeout->addWidget(CheckBox_CaptureInputTimeOut_Enabled);
    timeout->addWidget(MouseUpDownEdit_CaptureInputTimeOut);
    timeout->addWidget(new QLabel(QStringLiteral("ms")));
    timeout->addWidget(Edit_ExecuteOnInputTimeOut, 1);
    outer->addWidget(GroupBox_CaptureServer);

    // --- Local screen ---
    GroupBox_LocalScreenSettings = new QGroupBox(QStringLiteral("Local screen"));
    auto* local = new QHBoxLayout(GroupBox_LocalScreenSettings);
    CheckBox_MultiheadPreview =
        netServerCheck(QStringLiteral("Multihead:"),
                       QStringLiteral("Local multihead: Enable the servers multihead-configuration for this machine"));
    Button_MultiheadPreview_Heads = new QPushButton(QStringLiteral("def."));
    CheckBox_MultiheadPreviewALLHeads =
        netServerCheck(QStringLiteral("ALL heads /"), QStringLiteral("Preview all defined heads"));
    CheckBox_SimulateMultiheadInWindowedMode =
        netServerCheck(QStringLiteral("Simulate"), QStringLiteral("Simulate multihead in windowed mode"));
    CheckBox_LocalScreen_PreviewMode = netServerCheck(
        QStringLiteral("Preview mode"), QStringLiteral("Ignore Black- and Freeze-screen on the local screen "));
    Button_Open_GlobalColorManagement = new QPushButton(QStringLiteral("Global Color-management"));
    Button_Open_GlobalColorManagement->setToolTip(
        QStringLiteral("Opens Global-settings dialog showing Color-management page"));
    for (QWidget* W : std::initializer_list<QWidget*>{
             CheckBox_MultiheadPreview, Button_MultiheadPreview_Heads, CheckBox_MultiheadPreviewALLHeads,
             CheckBox_SimulateMultiheadInWindowedMode, CheckBox_LocalScreen_PreviewMode})
        local->addWidget(W);
    local->addStretch(1);
    local->addWidget(Button_Open_GlobalColorManagement);
    outer->addWidget(GroupBox_LocalScreenSettings);
    // --- end capture inputs ---

    PageControl_Configuration = new QTabWidget;
    auto* clients = new QWidget;
    auto* clientsLayout = new QVBoxLayout(clients);
    clientsLayout->setContentsMargins(2, 2, 2, 2);
    auto* clientsTop = new QHBoxLayout;
    Button_Client_Add = new QPushButton(QStringLiteral("Add"));
    Button_DeleteSelected = new QPushButton(QStringLiteral("Delete"));
    CheckBox_ZELNET_LiveEditing =
        netServerCheck(QStringLiteral("NET Editing"),
                       QStringLiteral("NET Editing allows to sync all clients to every editing done on the server"));
    clientsTop->addWidget(Button_Client_Add);
    clientsTop->addWidget(Button_DeleteSelected);
    clientsTop->addWidget(CheckBox_ZELNET_LiveEditing);
    clientsTop->addStretch(1);
    // For all clients at once: the project files and the objects.
    Button_ForceAllClientsToRequestUpdateOfProjectFiles = new QPushButton(QStringLiteral("U"));
    Button_ForceAllClientsToRequestUpdateOfProjectFiles->setToolTip(
        QStringLiteral("Update all clients (Copy newer files from server to client - if \"Same project as server\" is "
                       "enabled)"));
    Button_ReloadObjectsALL = new QPushButton(QStringLiteral("R"));
    Button_ReloadObjectsALL->setToolTip(QStringLiteral("Reload objects on all connected clients"));
    for (QPushButton* B : {Button_ForceAllClientsToRequestUpdateOfProjectFiles, Button_ReloadObjectsALL}) {
        B->setMaximumWidth(28);
        clientsTop->addWidget(B);
    }
    clientsLayout->addLayout(clientsTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    Panel_ClientList = new QWidget;
    // SyncRows takes a set FRowsLayout as the sign that the controls exist, and inserts the rows
    // in front of the stretch added below, which keeps them together at the top.
    FRowsLayout = new QVBoxLayout(Panel_ClientList);
    FRowsLayout->setContentsMargins(0, 0, 0, 0);
    FRowsLayout->addStretch(1);
    scroll->setWidget(Panel_ClientList);
    clientsLayout->addWidget(scroll, 1);
    PageControl_Configuration->addTab(clients, QStringLiteral("Clients"));
    TabSheet_Multihead = new QWidget;
    TabSheet_Multihead->setObjectName(QStringLiteral("TabSheet_Multihead"));
    auto* multiheadLayout = new QVBoxLayout(TabSheet_Multihead);
    multiheadLayout->setContentsMargins(0, 0, 0, 0);
    PageControl_Configuration->addTab(TabSheet_Multihead, QStringLiteral("Multihead"));
    // Connected after both pages were added, so the change signal that the first addTab emits is
    // not seen here. The page is compared by its widget and not by a fixed index, so the handler
    // does not depend on the order of the pages.
    connect(PageControl_Configuration, &QTabWidget::currentChanged, this, [this](int Index) {
        if (PageControl_Configuration->widget(Index) == TabSheet_Multihead) MultiheadEditor();
    });
    outer->addWidget(PageControl_Configuration, 1);

    FillAddresses();
    connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyPort(); });
    connect(ComboBox_Address, qOverload<int>(&QComboBox::activated), this, [this] { ApplyAddress(); });
    connect(Button_Server_RefreshNetworkData, &QPushButton::clicked, this, [this] { FillAddresses(); });
    connect(CheckBox_ServerEnabled, &QCheckBox::clicked, this, [this](bool On) {
        if (FServer) FServer->SetEnabled(On);
        UpdateStatus();
    });
    connect(Edit_LinkPassword, &QLineEdit::editingFinished, this, [this] { ApplyPassword(); });
    connect(Button_ClearLinkPassword, &QPushButton::clicked, this, [this] {
        if (FServer) FServer->SetLinkPassword({});
        UpdateStatus();
    });
    connect(MouseUpDownEdit_Buffersize_DataTransferSocket, &QLineEdit::editingFinished, this,
            [this] { ApplyBuffersize(); });
    connect(CheckBox_ZELNET_LiveEditing, &QCheckBox::clicked, this, [this](bool On) {
        if (FServer) FServer->NetEditingEnabled = On;
    });
    // --- Capture inputs ---
    connect(CheckBox_CaptureServerEnabled, &QCheckBox::clicked, this, [this](bool On) {
        if (FServer) FServer->SetCaptureServerEnabled(On);
        UpdateStatus();
    });
    connect(Edit_CaptureServerPort, &QLineEdit::editingFinished, this, [this] {
        if (FServer) FServer->SetCaptureServerPortText(Edit_CaptureServerPort->text());
        UpdateStatus();
    });
    connect(Edit_MotionCapturePort, &QLineEdit::editingFinished, this, [this] {
        if (FServer) FServer->SetMotionCapturePortText(Edit_MotionCapturePort->text());
        UpdateStatus();
    });
    connect(CheckBox_CaptureInputTimeOut_Enabled, &QCheckBox::clicked, this, [this] { ApplyCaptureInputTimeOut(); });
    connect(MouseUpDownEdit_CaptureInputTimeOut, &QLineEdit::editingFinished, this,
            [this] { ApplyCaptureInputTimeOut(); });
    connect(Edit_ExecuteOnInputTimeOut, &QLineEdit::editingFinished, this, [this] { ApplyCaptureInputTimeOut(); });
    netServerOnDoubleClick(Edit_ExecuteOnInputTimeOut, [this] { ExecuteOnInputTimeOutDoubleClick(); });
    connect(MouseUpDownEdit_SSO, &QLineEdit::editingFinished, this, [this] { ApplySyncOffset(); });
    netServerOnDoubleClick(MouseUpDownEdit_SSO, [this] { SyncOffsetDoubleClick(); });
    // --- end capture inputs ---
    for (QCheckBox* C : {CheckBox_MultiheadPreview, CheckBox_MultiheadPreviewALLHeads,
                         CheckBox_SimulateMultiheadInWindowedMode, CheckBox_LocalScreen_PreviewMode})
        connect(C, &QCheckBox::clicked, this, [this] { ApplyLocalScreen(); });
    connect(Button_MultiheadPreview_Heads, &QPushButton::clicked, this,
            [this] { Button_MultiheadPreview_HeadsClick(); });
    connect(Button_Open_GlobalColorManagement, &QPushButton::clicked, this,
            [this] { Button_Open_GlobalColorManagementClick(); });
    connect(Button_ForceAllClientsToRequestUpdateOfProjectFiles, &QPushButton::clicked, this, [this] {
        if (FServer) FServer->ForceUpdateCurrentProjectFilesToClients();
    });
    connect(Button_ReloadObjectsALL, &QPushButton::clicked, this, [this] {
        if (FServer) FServer->ForceReloadObjectsToAllClients();
    });
    connect(Button_Client_Add, &QPushButton::clicked, this, [this] { AddClient(); });
    connect(Button_DeleteSelected, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    UpdateStatus();
}

// setVisible is the virtual function behind show and hide, so one override here covers show,
// showNormal and the like. The controls are built before the base class runs, so the window comes
// up with its content; hiding builds nothing.
void TForm_ZEL_NETServer::setVisible(bool Visible) {
    if (Visible) EnsureControls();
    TFormZELToolsWindow::setVisible(Visible);
}

TForm_ZEL_NETServer::~TForm_ZEL_NETServer() {
    // The callback captured this window's pointer, so the client list must not keep it past this
    // point. The server is still used here, which is why ServerFreed has to be called first if the
    // server goes before the window.
    if (FServer) FServer->Clients().OnEntriesRemoved = nullptr;
    // A field with the focus finishes its editing when the window closes in
    // QWidget's destructor, after this form's part is gone: its handlers must
    // not run then.
    for (QObject* Child : findChildren<QObject*>()) QObject::disconnect(Child, nullptr, this, nullptr);
}

void TForm_ZEL_NETServer::FillAddresses() {
    // The address in use comes from the server and not from the box, so the choice survives the
    // refill. If no network interface has that address at the moment, it is added to the list
    // anyway; otherwise the box would show another address than the one set in the server.
    const QString Current = FServer ? FServer->ListenAddress() : QString();
    ComboBox_Address->clear();
    ComboBox_Address->addItem(QStringLiteral("All addresses"), QString());
    for (const QHostAddress& A : QNetworkInterface::allAddresses())
        if (A.protocol() == QAbstractSocket::IPv4Protocol) ComboBox_Address->addItem(A.toString(), A.toString());
    if (!Current.isEmpty() && ComboBox_Address->findData(Current) < 0) ComboBox_Address->addItem(Current, Current);
    // findData gives -1 for an address that is not in the list, and max turns that into item 0,
    // "All addresses".
    ComboBox_Address->setCurrentIndex(std::max(0, ComboBox_Address->findData(Current)));
}

void TForm_ZEL_NETServer::ApplyPort() {
    EnsureControls();
    // A refused text is replaced by the port in force, written directly because UpdateStatus skips
    // the field while it has the focus, as it still does after Enter.
    if (FServer && !FServer->SetPortText(ComboBox_Port->currentText()))
        ComboBox_Port->setEditText(QString::number(FServer->Port()));
    UpdateStatus();
}

void TForm_ZEL_NETServer::ApplyAddress() {
    EnsureControls();
    // The address comes from the item's data and not from its text, since the first item reads
    // "All addresses", which is no address.
    if (FServer) FServer->SetListenAddress(ComboBox_Address->currentData().toString());
    UpdateStatus();
}

// A typed password replaces the stored one; the field never shows it again.
void TForm_ZEL_NETServer::ApplyPassword() {
    EnsureControls();
    // Leaving the empty field also ends an edit, and that must not count as an empty password. The
    // field emptied after a change is skipped the same way.
    if (!FServer || Edit_LinkPassword->text().isEmpty()) return;
    FServer->SetLinkPassword(Edit_LinkPassword->text().toUtf8());
    Edit_LinkPassword->clear();
    UpdateStatus();
}

void TForm_ZEL_NETServer::ApplyBuffersize() {
    EnsureControls();
    bool ok = false;
    // Typed in kB, stored in bytes: "256" becomes 262144. "0" and negative numbers become 1 kB =
    // 1024. Text that is no number is ignored, and a refresh brings the old size back once the
    // field has lost the focus.
    const int KB = MouseUpDownEdit_Buffersize_DataTransferSocket->text().trimmed().toInt(&ok);
    if (FServer && ok) FServer->SetBuffersize_DataUploads(std::max(1, KB) * 1024);
    UpdateStatus();
}

void TForm_ZEL_NETServer::AddClient() {
    if (FServer) FServer->Clients().UpdateOrAddClient(nullptr, false, FServer->UpdateStatusCounter);
    SyncRows();
}

void TForm_ZEL_NETServer::DeleteSelected() {
    if (!FServer) return;
    // Runs from the last entry to the first, because a deletion moves the later entries down: with
    // 1 and 2 selected, going upwards would delete 1 and then step over the old 2. Connected
    // clients stay, even when selected.
    for (int i = FServer->Clients().ClientsCount() - 1; i >= 0; --i)
        if (TZELLANServerClientsListItem* E = FServer->Clients().Item(i); E && E->Selected && !E->Connected())
            FServer->Clients().Delete(i);
    SyncRows();
}

TFrame_MultiheadEditor* TForm_ZEL_NETServer::MultiheadEditor() {
    EnsureControls();
    // The editor is made at first use and kept in Frame_MultiheadEditor1; later calls return the
    // same one. Its parent is the tab page, which deletes it along with itself.
    if (!Frame_MultiheadEditor1) {
        Frame_MultiheadEditor1 = new TFrame_MultiheadEditor(TabSheet_Multihead);
        Frame_MultiheadEditor1->setObjectName(QStringLiteral("Frame_MultiheadEditor1"));
        TabSheet_Multihead->layout()->addWidget(Frame_MultiheadEditor1);
        // Made after the window was shown: shown by hand, as a child made
        // with the window is by the window.
        Frame_MultiheadEditor1->show();
    }
    return Frame_MultiheadEditor1;
}

void TForm_ZEL_NETServer::ApplyLocalScreen() {
    EnsureControls();
    if (!FServer) return;
    // Switched by the user: the local screen takes it (on or off), and
    // while it is on, its heads and windowed mode.
    if (FServer->MultiheadPreview != CheckBox_MultiheadPreview->isChecked() || CheckBox_MultiheadPreview->isChecked())
        FServer->NeedsUpdateLocalMultiheadConfiguration = true;
    // This assignment has to come after the test above, which compares the server's old value with
    // the box. Off to on and on to off ask for an update, and so does a click on another box while
    // the preview is on; with the preview off before and after, none is asked for.
    FServer->MultiheadPreview = CheckBox_MultiheadPreview->isChecked();
    FServer->MultiheadPreviewALLHeads = CheckBox_MultiheadPreviewALLHeads->isChecked();
    FServer->SimulateMultiheadInWindowedMode = CheckBox_SimulateMultiheadInWindowedMode->isChecked();
    FServer->LocalScreen_PreviewMode = CheckBox_LocalScreen_PreviewMode->isChecked();
    FServer->ForceUpdateMultiheadPreset();
}

void TForm_ZEL_NETServer::Button_MultiheadPreview_HeadsClick() {
    EnsureControls();
    if (!FServer) return;
    TZELLANServerClientsListItem& Local = FServer->PrivateClient();
    TForm_ZEL_LAN_Server_ClientHeadConfigurator Dialog(&Local, this);
    Dialog.exec();
    Button_MultiheadPreview_Heads->setText(Local.GetHeadsModeDescr(true));
    Button_MultiheadPreview_Heads->setToolTip(Local.GetHeadsModeDescr(false));
    // The local screen needs the new heads only while the multihead preview is on. If it is off,
    // nothing is lost: ApplyLocalScreen asks for the update when the preview is switched on.
    if (FServer->MultiheadPreview) FServer->NeedsUpdateLocalMultiheadConfiguration = true;
    FServer->ForceUpdateMultiheadPreset();
}

void TForm_ZEL_NETServer::Button_Open_GlobalColorManagementClick() {
    CallIfSet(MainWindowServices().ShowGlobalSettings, QStringLiteral("TabSheet_mirevo_GlobalColorManagement"));
}

// The time-out is a time string in ms; a text that is no time keeps the value.
void TForm_ZEL_NETServer::ApplyCaptureInputTimeOut() {
    EnsureControls();
    if (!FServer) return;
    int64_t MS = 0;
    // Only the time depends on being readable. Command text and switch are taken over in any case,
    // so a wrong time does not undo an edit in the other two controls.
    if (netServerTextToMS(MouseUpDownEdit_CaptureInputTimeOut->text(), MS)) FServer->SetCaptureInputTimeOutMS(MS);
    FServer->ExecuteOnInputTimeOut = Edit_ExecuteOnInputTimeOut->text();
    FServer->CaptureInputTimeOut_Enabled = CheckBox_CaptureInputTimeOut_Enabled->isChecked();
    UpdateStatus();
}

void TForm_ZEL_NETServer::ApplySyncOffset() {
    EnsureControls();
    if (!FServer) return;
    int64_t MS = 0;
    if (!netServerTextToMS(MouseUpDownEdit_SSO->text(), MS)) {
        MouseUpDownEdit_SSO->setText(netServerMSText(FServer->StartSyncOffsetTime()));
        return;
    }
    // Offsets are limited to 0 to 1000 ms. A time of 1500 ms is stored as 1000 and the field is
    // rewritten; 250 ms is stored as it is and the text is left as typed. The limit also keeps the
    // value within the int that the server takes.
    const int64_t Kept = std::clamp<int64_t>(MS, 0, 1000);
    FServer->SetStartSyncOffsetTime(int(Kept));
    if (Kept != MS) MouseUpDownEdit_SSO->setText(netServerMSText(Kept));
}

void TForm_ZEL_NETServer::SyncOffsetDoubleClick() {
    EnsureControls();
    if (!FServer) return;
    // A double click sets a fixed offset of 100 ms. setText emits no editingFinished, so the
    // server and the field both have to be set here.
    FServer->SetStartSyncOffsetTime(100);
    MouseUpDownEdit_SSO->setText(netServerMSText(100));
}

void TForm_ZEL_NETServer::ExecuteOnInputTimeOutDoubleClick() {
    EnsureControls();
    // SelectCommand, when it is set, takes the place of the selector that is opened with the mouse
    // position. Either way null means that nothing was chosen, and the text stays.
    TQMX_RemoteCommand_CustomCommand* Chosen =
        SelectCommand ? SelectCommand() : ShowRemoteCommandSelector(ZEL_RemoteCommands_Manager, QCursor::pos());
    if (!Chosen) return;
    QString Text = Edit_ExecuteOnInputTimeOut->text();
    // A space is put between commands only where one is needed: "A" and "B" become "A B", while an
    // empty field or one that already ends with a space gets none.
    if (!Text.isEmpty() && !Text.endsWith(QLatin1Char(' '))) Text += QLatin1Char(' ');
    Edit_ExecuteOnInputTimeOut->setText(Text + Chosen->CommandBaseString());
    ApplyCaptureInputTimeOut();
}

void TForm_ZEL_NETServer::ServerFreed() {
    // Has to run while the server still exists, as the callback is cleared through it. With the
    // pointer at null, SyncRows then finds no entries and deletes the rows, so none keeps a
    // pointer into the server's list.
    if (FServer) FServer->Clients().OnEntriesRemoved = nullptr;
    FServer = nullptr;
    SyncRows();
}

// Makes the rows match the client list in number and order, then refreshes them. It is the target
// of the callback for removed entries as well as the last step of UpdateStatus.
void TForm_ZEL_NETServer::SyncRows() {
    // Without the controls there are no rows: their making syncs them.
    if (!FRowsLayout) return;
    std::vector<TZELLANServerClientsListItem*> Entries;
    if (FServer)
        for (int i = 0; TZELLANServerClientsListItem* E = FServer->Clients().Item(i); ++i) Entries.push_back(E);
    // Rows are compared with the entries by pointer and position. If B is removed from A, B, C,
    // the sizes differ and all rows are built anew; with equal lists the widgets stay, which keeps
    // focus and half-typed text. Same in the loop condition keeps the index within FRows when the
    // sizes differ.
    bool Same = Entries.size() == FRows.size();
    for (size_t i = 0; Same && i < Entries.size(); ++i) Same = FRows[i]->Entry() == Entries[i];
    if (!Same) {
        for (TFrame_ZELLANServerConnection* Row : FRows) delete Row;
        FRows.clear();
        for (TZELLANServerClientsListItem* E : Entries) {
            auto* Row = new TFrame_ZELLANServerConnection(E);
            FRowsLayout->insertWidget(int(FRows.size()), Row);
            FRows.push_back(Row);
        }
    }
    for (TFrame_ZELLANServerConnection* Row : FRows) Row->UpdateFromListItem();
}

// Carries the server's state into the controls, after a user's edit and from IdleAction. Without a
// server the settings group and the pages are greyed out and the fields keep their last contents;
// only the status text and the rows change.
void TForm_ZEL_NETServer::UpdateStatus() {
    EnsureControls();
    const bool Have = FServer != nullptr;
    GroupBox_ZELLANServer->setEnabled(Have);
    PageControl_Configuration->setEnabled(Have);
    if (Have) {
        netServerSetChecked(CheckBox_ServerEnabled, FServer->Enabled());
        CheckBox_ServerConnected->setChecked(FServer->IsAnyClientConnected());
        if (!ComboBox_Port->hasFocus()) ComboBox_Port->setEditText(QString::number(FServer->Port()));
        if (!CheckBox_ZELNET_LiveEditing->hasFocus())
            CheckBox_ZELNET_LiveEditing->setChecked(FServer->NetEditingEnabled);
        // --- Capture inputs ---
        netServerSetChecked(CheckBox_CaptureServerEnabled, FServer->CaptureServerEnabled());
        CheckBox_CaptureServerConnected->setChecked(FServer->CaptureServerConnected());
        if (!Edit_CaptureServerPort->hasFocus())
            Edit_CaptureServerPort->setText(QString::number(FServer->CaptureServerPort()));
        if (!Edit_MotionCapturePort->hasFocus())
            Edit_MotionCapturePort->setText(QString::number(FServer->MotionCapturePort()));
        netServerSetChecked(CheckBox_CaptureInputTimeOut_Enabled, FServer->CaptureInputTimeOut_Enabled);
        netServerSetText(MouseUpDownEdit_CaptureInputTimeOut, netServerMSText(FServer->CaptureInputTimeOutMS()));
        netServerSetText(Edit_ExecuteOnInputTimeOut, FServer->ExecuteOnInputTimeOut);
        // The lag is shown as a time of day, so it starts again at zero after 24 hours (86400000
        // ms): 90000000 ms reads "01:00:00.000". Taking the remainder first also keeps the number
        // small enough for the int that addMSecs expects.
        Label_CaptureServerInputTimeout->setText(
            QStringLiteral("[") +
            QTime(0, 0)
                .addMSecs(int(FServer->CaptureInputLagMS(GlobalGetTickCount()) % 86400000))
                .toString(QStringLiteral("hh:mm:ss.zzz")) +
            QStringLiteral("]"));
        // --- end capture inputs ---
        netServerSetChecked(CheckBox_MultiheadPreview, FServer->MultiheadPreview);
        netServerSetChecked(CheckBox_MultiheadPreviewALLHeads, FServer->MultiheadPreviewALLHeads);
        netServerSetChecked(CheckBox_SimulateMultiheadInWindowedMode, FServer->SimulateMultiheadInWindowedMode);
        netServerSetChecked(CheckBox_LocalScreen_PreviewMode, FServer->LocalScreen_PreviewMode);
        Button_MultiheadPreview_Heads->setText(FServer->PrivateClient().GetHeadsModeDescr(true));
        if (!MouseUpDownEdit_Buffersize_DataTransferSocket->hasFocus())
            MouseUpDownEdit_Buffersize_DataTransferSocket->setText(
                QString::number(FServer->Buffersize_DataUploads() / 1024));
        if (!ComboBox_Address->hasFocus()) {
            const int Index = ComboBox_Address->findData(FServer->ListenAddress());
            if (Index >= 0) ComboBox_Address->setCurrentIndex(Index);
        }
        Edit_LinkPassword->setPlaceholderText(FServer->HasLinkPassword() ? QStringLiteral("(set: type to change)")
                                                                         : QStringLiteral("(none)"));
        Button_ClearLinkPassword->setEnabled(FServer->HasLinkPassword());
        Label_LinkSecurity->setText(
            FServer->HasLinkPassword()
                ? QStringLiteral("Link password set: clients must prove it")
                : QStringLiteral("No link password: open to the LAN (any computer on the network can link)"));
        Label_LinkSecurity->setStyleSheet(FServer->HasLinkPassword() ? QStringLiteral("color: green;")
                                                                     : QStringLiteral("color: #c00000;"));
        Label_Status->setText(FServer->StatusText());
    } else {
        Label_Status->setText(QStringLiteral("Server not available"));
    }
    SyncRows();
}

void TForm_ZEL_NETServer::IdleAction(QObject*, int64_t IdleTime) {
    if (IdleTime < NextCaptionUpdateTime) return;
    // At most one refresh every 200 ms: after a pass at 1000, passes before 1200 return at once.
    // The time is set before the refresh, so one that throws is tried again after 200 ms and not
    // on each idle pass, which would repeat the hint far more often.
    NextCaptionUpdateTime = IdleTime + 200;
    try {
        UpdateStatus();
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TForm_ZEL_NETServer.IdleAction exception: ") + QString::fromUtf8(E.what()), true,
            QStringLiteral("ZEL-NET Server"));
    }
}

#include "moc_Form_ZEL_NETServer.cpp"
