/*
 * Ties one projector client to a page of controls that may not exist yet. The client works from
 * the first idle pass on, and EnsureControls builds the widgets once; a non-null FSplitter is the
 * sign, checked throughout, that the widget pointers can be used. Handlers push what the user
 * enters into FClient, while ShowClient, ShowPreset and FollowClient copy its state back: the
 * first on the client's change callback, the other two also on idle passes. Stored settings reach
 * the controls through LoadControlSettings, run by whichever comes second, the first idle pass or
 * the build. FormWillBeClosed writes them back.
 */
#include "control/forms/PJLink_Frame.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"
#include "control/forms/SendDataPage.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"
#include "network/SimpleTCPSockets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Runs for five buttons at each change the client reports, so an unchanged weight returns before
// setFont, which would cost a new layout and repaint.
void pjlinkSetBold(QPushButton* Button, bool Bold) {
    QFont f = Button->font();
    if (f.bold() == Bold) return;
    f.setBold(Bold);
    Button->setFont(f);
}

// The memo's form: an empty first line, the newest entry second.
QString pjlinkMemoText(const QStringList& NewestFirst) {
    // Entries "b", "a" become an empty line, then b, then a.
    return QStringLiteral("\n") + NewestFirst.join(QLatin1Char('\n'));
}
}  // namespace

// Makes only the name, an empty layout and the change callback; no controls. The callback tests
// FSplitter because the client can report a change long before the page is first shown.
TFrame_ZEL_PJLinkClient::TFrame_ZEL_PJLinkClient(QWidget* AOwner) : QWidget(AOwner) {
    SetName(QStringLiteral("Frame_ZEL_PJLinkClient"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    FClient.OnChanged = [this] {
        if (FSplitter) ShowClient();
    };
}

// Builds on the first show, so a tab that is never opened costs no widgets. Later shows return at
// once from EnsureControls.
void TFrame_ZEL_PJLinkClient::showEvent(QShowEvent* Event) {
    EnsureControls();
    QWidget::showEvent(Event);
}

void TFrame_ZEL_PJLinkClient::EnsureControls() {
    // FSplitter is set only near the end of this method, so a change reported by the client during
    // the build still finds the page "not built" and touches no half-made controls.
    if (FSplitter) return;
    // Built without a parent, so nothing is shown half made; put into the
    // frame's layout at the end.
    auto* splitter = new QSplitter(Qt::Horizontal);

    ListBox_PJLink_Commands = new QListWidget;
    ListBox_PJLink_Commands->setObjectName(QStringLiteral("ListBox_PJLink_Commands"));
    ListBox_PJLink_Commands->setToolTip(
        QStringLiteral("Click to write the command to \"Send data\" edit, double-click to execute it"));
    splitter->addWidget(ListBox_PJLink_Commands);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);

    GroupBox_Client = new QGroupBox(QStringLiteral("PJLink Client"));
    auto* grid = new QGridLayout(GroupBox_Client);
    ComboBox_Host = new QComboBox;
    ComboBox_Host->setObjectName(QStringLiteral("ComboBox_Host"));
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the device"));
    ComboBox_Host->setMinimumWidth(140);
    // The local pointer keeps the derived type, since OnDoubleClick is assigned further down and
    // Edit_Port is only a QLineEdit pointer.
    auto* port = new TDoubleClickLineEdit(QString::number(cPJLinkDefaultPort));
    Edit_Port = port;
    Edit_Port->setObjectName(QStringLiteral("Edit_Port"));
    Edit_Port->setToolTip(QStringLiteral("Port (Default=4352, double-click to set)"));
    Edit_Port->setMaximumWidth(70);
    Edit_PJLinkPassword = new QLineEdit;
    Edit_PJLinkPassword->setObjectName(QStringLiteral("Edit_PJLinkPassword"));
    Edit_PJLinkPassword->setEchoMode(QLineEdit::Password);
    CheckBox_ClientEnabled = new QCheckBox(QStringLiteral("Enabled"));
    CheckBox_ClientEnabled->setToolTip(QStringLiteral("Enabled/Disable TCP/IP Client"));
    CheckBox_ClientConnected = new QCheckBox(QStringLiteral("Connected"));
    CheckBox_ClientConnected->setToolTip(QStringLiteral("If checked, there is a working connection..."));
    // Together with the missing focus this makes the box a pure indicator: neither mouse nor
    // keyboard can toggle it, while FollowClient still sets it from the socket's state.
    CheckBox_ClientConnected->setAttribute(Qt::WA_TransparentForMouseEvents);
    CheckBox_ClientConnected->setFocusPolicy(Qt::NoFocus);
    // Kept hidden (a PJLink client speaks TCP only) and owned by the group box.
    CheckBox_UDP = new QCheckBox(QStringLiteral("UDP"), GroupBox_Client);
    CheckBox_UDP->hide();
    grid->addWidget(ComboBox_Host, 0, 0);
    grid->addWidget(Edit_Port, 0, 1);
    grid->addWidget(CheckBox_ClientEnabled, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Password:")), 1, 0, Qt::AlignRight);
    grid->addWidget(Edit_PJLinkPassword, 1, 1);
    grid->addWidget(CheckBox_ClientConnected, 1, 2);
    grid->setColumnStretch(0, 1);
    rightLayout->addWidget(GroupBox_Client);

    PageControl_Content = new QTabWidget;
    PageControl_Content->setObjectName(QStringLiteral("PageControl_Content"));
    rightLayout->addWidget(PageControl_Content, 1);

    // "PJLink": power and mute, the status.
    auto* pjlinkPage = new QWidget;
    auto* pjlinkLayout = new QVBoxLayout(pjlinkPage);
    auto* buttons = new QGridLayout;
    // Gives each button an object name equal to its member's name.
    const auto button = [](const char* Name, const char* Caption) {
        auto* b = new QPushButton(QString::fromLatin1(Caption));
        b->setObjectName(QString::fromLatin1(Name));
        return b;
    };
    Button_PJLink_Power_ON = button("Button_PJLink_Power_ON", "ON");
    Button_PJLink_Power_OFF = button("Button_PJLink_Power_OFF", "OFF");
    Button_PJLink_Mute_A = button("Button_PJLink_Mute_A", "Audio");
    Button_PJLink_Mute_V = button("Button_PJLink_Mute_V", "Video");
    Button_PJLink_Mute_AV = button("Button_PJLink_Mute_AV", "A+V");
    Button_PJLink_unMute_A = button("Button_PJLink_unMute_A", "Audio");
    Button_PJLink_unMute_V = button("Button_PJLink_unMute_V", "Video");
    Button_PJLink_UnMute_AV = button("Button_PJLink_UnMute_AV", "A+V");
    Button_RefreshStatus = button("Button_RefreshStatus", "Refresh status");
    buttons->addWidget(new QLabel(QStringLiteral("Power:")), 0, 0);
    buttons->addWidget(Button_PJLink_Power_ON, 0, 1);
    buttons->addWidget(Button_PJLink_Power_OFF, 0, 2);
    buttons->addWidget(new QLabel(QStringLiteral("Mute:")), 1, 0);
    buttons->addWidget(Button_PJLink_Mute_A, 1, 1);
    buttons->addWidget(Button_PJLink_Mute_V, 1, 2);
    buttons->addWidget(Button_PJLink_Mute_AV, 1, 3);
    buttons->addWidget(new QLabel(QStringLiteral("unMute:")), 2, 0);
    buttons->addWidget(Button_PJLink_unMute_A, 2, 1);
    buttons->addWidget(Button_PJLink_unMute_V, 2, 2);
    buttons->addWidget(Button_PJLink_UnMute_AV, 2, 3);
    pjlinkLayout->addLayout(buttons);
    Memo_PJLink_Status = new QPlainTextEdit;
    Memo_PJLink_Status->setObjectName(QStringLiteral("Memo_PJLink_Status"));
    Memo_PJLink_Status->setReadOnly(true);
    Memo_PJLink_Status->setLineWrapMode(QPlainTextEdit::NoWrap);
    pjlinkLayout->addWidget(Memo_PJLink_Status, 1);
    pjlinkLayout->addWidget(Button_RefreshStatus);
    PageControl_Content->addTab(pjlinkPage, QStringLiteral("PJLink"));

    // "Data": the send edit, its ending, the sent lines and the log.
    static_cast<TSendDataPage&>(*this) = BuildSendDataPage();
    // This edit, the ending box, the sent list, the log and DataPage come from the base part just
    // assigned, so nothing above this line may use them.
    Edit_DataToSend->setToolTip(QStringLiteral("Double-click to send..."));
    // Set before the change handler is connected below, so this default does not overwrite the
    // client's line ending; LoadControlSettings later selects the client's own index.
    ComboBox_AppendToSendData->setCurrentIndex(1);
    PageControl_Content->addTab(DataPage, QStringLiteral("Data"));

    // "Input commands": the editor of the inputs preset; a name typed or
    // chosen there assigns the interpreter's preset of that name. This
    // window allows no deletion of presets.
    auto* inputsPage = new QWidget;
    auto* inputsLayout = new QVBoxLayout(inputsPage);
    Frame_QMX_CommandsInputsPreset1 = new TFrame_QMX_CommandsInputsPreset;
    Frame_QMX_CommandsInputsPreset1->OnPresetNameChanged = [this](TFrame_QMX_CommandsInputsPreset*,
                                                                  const QString& Name) {
        // The client resolves the name first; ShowPreset then compares the client's preset with
        // the editor's and swaps it only if they differ.
        FClient.SetInputPresetName(Name);
        ShowPreset();
    };
    inputsLayout->addWidget(Frame_QMX_CommandsInputsPreset1, 1);
    PageControl_Content->addTab(inputsPage, QStringLiteral("Input commands"));

    // Handlers.
    const auto lines = [this](QPushButton* B, const char* Command, const char* Query) {
        // Captures the bare pointers, which works because the callers pass string literals that
        // live as long as the program. Text from a temporary would be gone by the time of the
        // click.
        connect(B, &QPushButton::clicked, this, [this, Command, Query] { SendButtonLines(Command, Query); });
    };
    // "%1" is the PJLink header for class 1, not a QString placeholder, so these strings must not
    // go through arg(). For AVMT the first digit picks video (1), audio (2) or both (3) and the
    // second switches the mute on (1) or off (0): "21" mutes the audio, "30" releases both.
    lines(Button_PJLink_Power_ON, "%1POWR 1", "%1POWR ?");
    lines(Button_PJLink_Power_OFF, "%1POWR 0", "%1POWR ?");
    lines(Button_PJLink_Mute_A, "%1AVMT 21", "%1AVMT ?");
    lines(Button_PJLink_Mute_V, "%1AVMT 11", "%1AVMT ?");
    lines(Button_PJLink_Mute_AV, "%1AVMT 31", "%1AVMT ?");
    lines(Button_PJLink_unMute_A, "%1AVMT 20", "%1AVMT ?");
    lines(Button_PJLink_unMute_V, "%1AVMT 10", "%1AVMT ?");
    lines(Button_PJLink_UnMute_AV, "%1AVMT 30", "%1AVMT ?");
    connect(Button_RefreshStatus, &QPushButton::clicked, this, [this] { FClient.RefreshStatus(); });
    // Uses clicked, which fires for the user only. FollowClient calls setChecked on this box, and
    // with toggled that would come back here as a new SetEnabled.
    connect(CheckBox_ClientEnabled, &QCheckBox::clicked, this, [this](bool On) { FClient.SetEnabled(On); });
    connect(CheckBox_UDP, &QCheckBox::clicked, this, [this] { FClient.Socket().SetUDPSocket(false); });
    connect(Edit_DataToSend, &QLineEdit::returnPressed, this, [this] { FClient.SendData(Edit_DataToSend->text()); });
    Edit_DataToSend->OnDoubleClick = [this] { FClient.SendData(Edit_DataToSend->text()); };
    // Covers a typed host, taken on Return or when the edit loses the focus; activated below
    // covers an entry picked from the list.
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { FClient.SetHost(ComboBox_Host->currentText()); });
    connect(ComboBox_Host, &QComboBox::activated, this, [this] { FClient.SetHost(ComboBox_Host->currentText()); });
    // textEdited fires for typing but not for setText, so a port shown by FollowClient does not
    // return through ApplyPort.
    connect(Edit_Port, &QLineEdit::textEdited, this, [this] { ApplyPort(false); });
    connect(Edit_Port, &QLineEdit::editingFinished, this, [this] { ApplyPort(true); });
    // Writes the edit directly, because the double click gives it the focus and FollowClient
    // leaves a focused port edit alone.
    port->OnDoubleClick = [this] {
        FClient.SetPort(cPJLinkDefaultPort);
        Edit_Port->setText(QString::number(cPJLinkDefaultPort));
    };
    connect(Edit_PJLinkPassword, &QLineEdit::editingFinished, this,
            [this] { FClient.SetPasswordText(Edit_PJLinkPassword->text()); });
    // currentIndexChanged also fires when code sets the index, which is why LoadControlSettings
    // blocks the box's signals.
    connect(ComboBox_AppendToSendData, &QComboBox::currentIndexChanged, this,
            [this](int Index) { FClient.SetLineEndingIndex(Index); });
    connect(ListBox_PJLink_Commands, &QListWidget::itemClicked, this, [this] { CommandsListToEdit(false); });
    connect(ListBox_PJLink_Commands, &QListWidget::itemDoubleClicked, this, [this] { CommandsListToEdit(true); });
    connect(ListBox_DataToSend, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        const qsizetype at = Item->text().indexOf(QStringLiteral("%1"));
        if (at < 0) return;
        // The command is copied to the edit before it is sent: a change reported by the client
        // makes ShowClient clear this list, which deletes Item. Text before "%1" is dropped, so a
        // line ending in "%1POWR ?" sends just that.
        Edit_DataToSend->setText(Item->text().mid(at));
        FClient.SendData(Edit_DataToSend->text());
    });

    // From here on the page counts as built, and the client's callback and the idle pass start to
    // use the controls.
    FSplitter = splitter;
    layout()->addWidget(FSplitter);
    // Inside showEvent the frame is already visible and has shown its existing children, so a
    // child added now needs its own show.
    if (isVisible()) FSplitter->show();
    // The state the controls would have followed since the start.
    if (FInitialized) LoadControlSettings();
}

// Members are destroyed after this body, so a change reported while FClient goes down would
// otherwise call ShowClient on a half-destroyed frame.
TFrame_ZEL_PJLinkClient::~TFrame_ZEL_PJLinkClient() { FClient.OnChanged = nullptr; }

// Must be called before the first idle pass. The settings section and the column file follow the
// name, and renaming does not load again, so a later change would load from one section and save
// to another.
void TFrame_ZEL_PJLinkClient::SetName(const QString& Value) {
    setObjectName(Value);
    FClient.SetName(Value);
}

// The query follows the command so that the projector reports its new state, and the answer, not
// the click, decides which button turns bold.
void TFrame_ZEL_PJLinkClient::SendButtonLines(const char* Command, const char* Query) {
    if (!Command) return;
    FClient.SendData(QString::fromLatin1(Command));
    FClient.SendData(QString::fromLatin1(Query));
}

// Called with Refuse false on each keystroke and true when editing ends. Typing 4352 hands 4, 43,
// 435 and 4352 to the client in turn; an empty edit or 70000 changes nothing until the edit is
// left.
void TFrame_ZEL_PJLinkClient::ApplyPort(bool Refuse) {
    const QString text = Edit_Port->text();
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // While typing, only whole port numbers are taken; leaving the edit
    // with other text refuses it with a message and shows the port again.
    if (ok && value >= 1 && value <= 65535) {
        FClient.SetPortText(text);
    } else if (Refuse) {
        FClient.SetPortText(text);
        Edit_Port->setText(QString::number(FClient.Port()));
    }
    // Records the port as shown, so FollowClient sees no difference and does not rewrite the edit.
    mPortShown = FClient.Port();
}

void TFrame_ZEL_PJLinkClient::CommandsListToEdit(bool Send) {
    // The method is public and can be called before the page was ever shown, when the list pointer
    // is still null.
    EnsureControls();
    QListWidgetItem* item = ListBox_PJLink_Commands->currentItem();
    if (!item) return;
    // Only the part from "%1" on is the command; the text before it is for the reader. An entry
    // without "%1" leaves the edit as it was and sends nothing.
    const qsizetype at = item->text().indexOf(QStringLiteral("%1"));
    if (at < 0) return;
    Edit_DataToSend->setText(item->text().mid(at));
    if (Send) FClient.SendData(Edit_DataToSend->text());
}

void TFrame_ZEL_PJLinkClient::LoadSettings() {
    if (FSplitter) Edit_DataToSend->clear();
    // The client loads first, because LoadControlSettings takes the section, line ending and
    // password from it.
    FClient.LoadSettings();
    // Controls not built yet read theirs when they are.
    if (FSplitter) LoadControlSettings();
}

// Needs both the built controls and the loaded client. LoadSettings calls it if the controls exist
// by then, EnsureControls if the settings were loaded earlier.
void TFrame_ZEL_PJLinkClient::LoadControlSettings() {
    const QString& s = FClient.SettingsSection();
    const QList<int> sizes = DataSplitter->sizes();
    // Without a stored height the current one is kept, or 120 if the splitter has no such pane.
    const int sendHeight = GlobalIni_ReadInteger(s, QStringLiteral("Height_SendData"), sizes.value(0, 120));
    const int logHeight = GlobalIni_ReadInteger(s, QStringLiteral("Height_Messages"), sizes.value(1, 120));
    DataSplitter->setSizes({sendHeight, logHeight});
    const int listWidth = GlobalIni_ReadInteger(s, QStringLiteral("Width_PJLinkCommands"), 180);
    // The right side gets at least 200: a width of 720 with a list of 180 gives 540, but a width
    // of 300 gives 200 instead of 120. QSplitter then scales both to the space it really has.
    FSplitter->setSizes({listWidth, std::max(200, width() - listWidth)});
    const int page = GlobalIni_ReadInteger(s, QStringLiteral("PageControl_Content_PageNr"), 0);
    // A stored page outside the tabs falls back to the first: with three tabs, 3 or -1 selects 0.
    PageControl_Content->setCurrentIndex(page >= 0 && page < PageControl_Content->count() ? page : 0);
    {
        // Keeps the index from going straight back to the client through the change handler.
        const QSignalBlocker block(ComboBox_AppendToSendData);
        ComboBox_AppendToSendData->setCurrentIndex(FClient.LineEndingIndex());
    }
    ListBox_PJLink_Commands->clear();
    ListBox_PJLink_Commands->addItems(PJLinkCommandListEntries());
    // The password edit never shows the stored password in clear.
    if (!Edit_PJLinkPassword->hasFocus()) Edit_PJLinkPassword->setText(AnsiToString(FClient.PJLinkPassword()));
    // 255 matches no state, so ShowCaption below cannot return early. Without this reset, controls
    // built after the connection came up would keep the group box's initial title.
    mTitleCaptionTagSoll = 0;
    mTitleCaptionTagIst = 255;
    ShowClient();
    FollowClient();
    ShowCaption();
    QString error;
    if (!LoadHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                              ColumnsFileName(), &error))
        GlobalApplicationHintText(error, true, QStringLiteral("PJLink Client"));
}

// The section is part of the name, so each page has its own file: the page named
// Frame_ZEL_PJLinkClient2 uses Frame_ZEL_PJLinkClient2_Settings_Header.cfg.
QString TFrame_ZEL_PJLinkClient::ColumnsFileName() const {
    return Path_Configuration + FClient.SettingsSection() + QStringLiteral("_Header.cfg");
}

void TFrame_ZEL_PJLinkClient::FormWillBeClosed() {
    // Without a first idle pass nothing was loaded, and saving would replace the stored settings
    // with defaults.
    if (!FInitialized) return;
    FClient.SaveSettings();
    // Controls never built leave the stored sizes, page and column layout.
    if (FSplitter) {
        const QString& s = FClient.SettingsSection();
        const QList<int> sizes = DataSplitter->sizes();
        GlobalIni_WriteInteger(s, QStringLiteral("Height_SendData"), sizes.value(0));
        GlobalIni_WriteInteger(s, QStringLiteral("Width_PJLinkCommands"), FSplitter->sizes().value(0));
        GlobalIni_WriteInteger(s, QStringLiteral("Height_Messages"), sizes.value(1));
        GlobalIni_WriteInteger(s, QStringLiteral("PageControl_Content_PageNr"), PageControl_Content->currentIndex());
        Frame_QMX_CommandsInputsPreset1->SaveCurrentPresetIfModified();
    }
    // Done even if no controls were built, since the client can have a preset without them; with
    // controls, the editor has saved its changes just before.
    if (auto* preset = FClient.AssignedInputsPreset()) preset->SaveToFile();
    if (!FSplitter) return;
    QString error;
    if (!SaveHeaderLayoutFile(Frame_QMX_CommandsInputsPreset1->VirtualStringTree_InputsPreset->header(),
                              ColumnsFileName(), &error))
        GlobalApplicationHintText(error, true, QStringLiteral("PJLink Client"));
}

// Refills everything from the client and needs the built controls. setPlainText puts the log back
// to its top, where the newest entry stands. The unmute buttons are never marked.
void TFrame_ZEL_PJLinkClient::ShowClient() {
    Memo_Log->setPlainText(pjlinkMemoText(FClient.LogLines()));
    Memo_PJLink_Status->setPlainText(FClient.StatusLines().join(QLatin1Char('\n')));
    ListBox_DataToSend->clear();
    ListBox_DataToSend->addItems(FClient.SentLines());
    pjlinkSetBold(Button_PJLink_Power_ON, FClient.PowerOnBold());
    pjlinkSetBold(Button_PJLink_Power_OFF, FClient.PowerOffBold());
    pjlinkSetBold(Button_PJLink_Mute_A, FClient.MuteAudioBold());
    pjlinkSetBold(Button_PJLink_Mute_V, FClient.MuteVideoBold());
    pjlinkSetBold(Button_PJLink_Mute_AV, FClient.MuteAllBold());
    ShowPreset();
}

void TFrame_ZEL_PJLinkClient::ShowPreset() {
    TQMX_RemoteCommand_InputsPreset* preset = FClient.AssignedInputsPreset();
    // Runs on each idle pass of a shown page, so an unchanged preset must cost nothing and must
    // not reset the editor. On a change the old preset's edits are saved before the editor lets go
    // of it.
    if (preset == Frame_QMX_CommandsInputsPreset1->Assigned_CommandsInputsPreset()) return;
    Frame_QMX_CommandsInputsPreset1->SaveCurrentPresetIfModified();
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(preset);
}

void TFrame_ZEL_PJLinkClient::FollowClient() {
    // A port being typed is not overwritten. mPortShown stays behind in that case, so the update
    // is made on the first pass after the edit loses the focus.
    if (FClient.Port() != mPortShown && !Edit_Port->hasFocus()) {
        mPortShown = FClient.Port();
        Edit_Port->setText(QString::number(mPortShown));
    }
    if (CheckBox_UDP->isChecked()) CheckBox_UDP->setChecked(false);
    if (FClient.Host() != mHostName) {
        mHostName = FClient.Host();
        if (!ComboBox_Host->lineEdit()->hasFocus()) ComboBox_Host->setEditText(mHostName);
    }
    if (CheckBox_ClientEnabled->isChecked() != FClient.Enabled()) CheckBox_ClientEnabled->setChecked(FClient.Enabled());
    if (CheckBox_ClientConnected->isChecked() != FClient.Active())
        CheckBox_ClientConnected->setChecked(FClient.Active());
}

void TFrame_ZEL_PJLinkClient::ShowCaption() {
    // 2 is connected, 1 is enabled but not connected, 0 is switched off.
    mTitleCaptionTagSoll = FClient.Active() ? 2 : (FClient.Enabled() ? 1 : 0);
    // Called on each idle pass, so the text is composed only when the state changes. FCaption is
    // kept even without controls, for callers of Caption().
    if (mTitleCaptionTagSoll == mTitleCaptionTagIst) return;
    mTitleCaptionTagIst = mTitleCaptionTagSoll;
    FCaption = QStringLiteral("PJLink Client");
    if (mTitleCaptionTagIst == 2) FCaption += QStringLiteral(" (Connected)");
    if (mTitleCaptionTagIst == 1) FCaption += QStringLiteral(" (Connecting)");
    if (FSplitter) GroupBox_Client->setTitle(FCaption);
}

// Leaves out FollowClient and ShowCaption, so port, host, check boxes and caption wait for the
// next full IdleAction. Controls already built still get the log, status and buttons through the
// client's callback.
void TFrame_ZEL_PJLinkClient::ConnectionIdleAction(int64_t IdleTime) {
    try {
        if (!FInitialized) {
            // Set before loading, so a load that throws is reported once and not repeated on each
            // pass.
            FInitialized = true;
            LoadSettings();
        }
        FClient.IdleAction(IdleTime);
    } catch (const std::exception& e) {
        // Caught here so that an error on one page does not keep the window's loop from reaching
        // the pages after it.
        FClient.HintOutput(QStringLiteral(".IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFrame_ZEL_PJLinkClient::IdleAction(QObject*, int64_t IdleTime) {
    try {
        if (!FInitialized) {
            FInitialized = true;
            LoadSettings();
        }
        // Controls follow the socket; a page whose controls are not built
        // yet (a tab never shown) keeps only the client and its caption.
        if (FSplitter) FollowClient();
        // The check boxes were updated before this call and the caption is updated after it, so a
        // connection made in this pass shows in the caption at once and in the box one pass later.
        FClient.IdleAction(IdleTime);
        ShowCaption();
        if (!FSplitter) return;
        // Also called here, not only from ShowClient, so that a preset assigned without a change
        // report still reaches the editor.
        ShowPreset();
        Frame_QMX_CommandsInputsPreset1->IdleAction(this, IdleTime);
    } catch (const std::exception& e) {
        FClient.HintOutput(QStringLiteral(".IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

#include "moc_PJLink_Frame.cpp"
