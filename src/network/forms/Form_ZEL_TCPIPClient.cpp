#include "network/forms/Form_ZEL_TCPIPClient.h"

#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/forms/AdapterPages.h"
#include "control/forms/QMX_CommandsInputsPreset_Frame.h"
#include "control/forms/SendDataPage.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/QMX_TreeHeaderLayout.h"
#include "network/SimpleTCPSockets.h"
#include "services/WindowLayerServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString cTCPIPClientFrameName = QStringLiteral("Frame_ZEL_TCPIPClient");

}  // namespace

// ---------------------------------------------------------------------------
// One client
// ---------------------------------------------------------------------------

TFrame_ZEL_TCPIPClient::TFrame_ZEL_TCPIPClient(QWidget* AOwner)
    : QWidget(AOwner), SimpleTCPClient(std::make_unique<TSimpleTCPClient>()) {
    SetName(cTCPIPClientFrameName);
    mNextReconnectionTime = GlobalGetTickCount();
    SimpleTCPClient->SetAllowChangeHostAndPortOnConnection(true);
    SimpleTCPClient->SetPort(5000);
    // The client never connects, so none of these events comes.
    // A new name starts as a copy of the current preset.
    FNewPresetCopiesCurrent = true;
    SimpleTCPClient->OnConnected = [this](TCustomSimpleSocket*) {
        ConnectionOpened(QStringLiteral("Connected (") + SimpleTCPClient->Host() + QLatin1Char(':') +
                         QString::number(SimpleTCPClient->Port()) + QStringLiteral(")"));
    };
    SimpleTCPClient->OnDisconnected = [this](TCustomSimpleSocket*) {
        AddMessage(QStringLiteral("Disconnected (") + SimpleTCPClient->Host() + QLatin1Char(':') +
                   QString::number(SimpleTCPClient->Port()) + QStringLiteral(")"));
    };
    LogSocketErrors();

    BuildTCPIPToolPage(this, QStringLiteral("Client"));
    GroupBox_Client = GroupBox_Socket;
    CheckBox_ClientEnabled = CheckBox_Enabled;
    CheckBox_ClientConnected = CheckBox_Connected;
    ComboBox_Host->setEditable(true);
    ComboBox_Host->setToolTip(QStringLiteral("Enter the IP-address of the server"));
    ComboBox_Host->setMinimumWidth(180);
    connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { ApplyHost(); });
    connect(ComboBox_Host, &QComboBox::activated, this, [this] { ApplyHost(); });
}

TFrame_ZEL_TCPIPClient::~TFrame_ZEL_TCPIPClient() {
    FPageClosing = true;
    SimpleTCPClient->OnConnected = nullptr;
    SimpleTCPClient->OnDisconnected = nullptr;
    SimpleTCPClient->OnError = nullptr;
}

void TFrame_ZEL_TCPIPClient::SetName(const QString& Value) {
    setObjectName(Value);
    FSection = Value + QStringLiteral("_Settings");
    FColumnsFileName = Path_Configuration + FSection + QStringLiteral("_Header.cfg");
}

bool TFrame_ZEL_TCPIPClient::Enabled() const { return SimpleTCPClient->AutoTryReconnect(); }

bool TFrame_ZEL_TCPIPClient::Active() const { return SimpleTCPClient->Connected(); }

void TFrame_ZEL_TCPIPClient::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL TCP/IP Client[") + FAddressStr + QStringLiteral("]"));
}

void TFrame_ZEL_TCPIPClient::UpdateInputs() { Frame_QMX_CommandsInputsPreset1->UpdateInputs(); }

TCustomSimpleSocket& TFrame_ZEL_TCPIPClient::PageSocket() { return *SimpleTCPClient; }

void TFrame_ZEL_TCPIPClient::ApplyHost() {
    const QString Host = ComboBox_Host->currentText().trimmed();
    ChangeSocket([this, &Host] { SimpleTCPClient->SetHost(Host); });
}

void TFrame_ZEL_TCPIPClient::BeforeSocketChange() { SimpleTCPClient->SetConnected(false); }

void TFrame_ZEL_TCPIPClient::ForgetInputsPreset(const QString& Name) {
    if (FLocal_InputsPreset && FLocal_InputsPreset->PresetName().compare(Name, Qt::CaseInsensitive) == 0)
        FLocal_InputsPreset = nullptr;
}

void TFrame_ZEL_TCPIPClient::AssignLocalInputsPreset(TQMX_RemoteCommand_InputsPreset* Value) {
    if (FLocal_InputsPreset && Value == FLocal_InputsPreset) return;
    FLocal_InputsPreset = Value;
    Frame_QMX_CommandsInputsPreset1->SetAssigned_CommandsInputsPreset(Value);
    Frame_QMX_CommandsInputsPreset1->OnPresetNameChanged = [this](TFrame_QMX_CommandsInputsPreset*,
                                                                  const QString& Name) { SetInputPresetName(Name); };
}

void TFrame_ZEL_TCPIPClient::LoadSettings() {
    LoadTCPIPToolSettings(FSection, [this] {
        try {
            SimpleTCPClient->SetHost(GlobalIni_ReadString(FSection, QStringLiteral("Host"), SimpleTCPClient->Host()));
        } catch (const std::exception& e) {
            HintOutput(QString::fromLocal8Bit(e.what()));
        }
    });
    mTitleCaptionTagSoll = 0;
    mTitleCaptionTagIst = 255;
}

void TFrame_ZEL_TCPIPClient::IdleAction(QObject*, int64_t IdleTime) {
    try {
        if (!FInitialized) {
            FInitialized = true;
            LoadSettings();
        }
        Panel_BaseContent->setEnabled(true);
        Frame_QMX_CommandsInputsPreset1->IdleAction(this, IdleTime);
        ShowSocketState();
        if (SimpleTCPClient->Host() != mHostName) {
            mHostName = SimpleTCPClient->Host();
            if (!ComboBox_Host->lineEdit()->hasFocus()) ComboBox_Host->setEditText(mHostName);
        }
        if (CheckBox_ClientConnected->isChecked() != Active()) CheckBox_ClientConnected->setChecked(Active());
        // Reconnection: only an enabled client would try, and none is.
        if (Enabled() && !Active() && IdleTime >= mNextReconnectionTime) mNextReconnectionTime = IdleTime + 2000;
        mTitleCaptionTagSoll = Active() ? 2 : (Enabled() ? 1 : 0);
        if (mTitleCaptionTagSoll != mTitleCaptionTagIst) {
            mTitleCaptionTagIst = mTitleCaptionTagSoll;
            QString Caption = QStringLiteral("TCP/IP Client");
            if (mTitleCaptionTagIst == 2) Caption += QStringLiteral(" (Connected)");
            if (mTitleCaptionTagIst == 1) Caption += QStringLiteral(" (Connecting)");
            GroupBox_Client->setTitle(Caption);
        }
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral(".IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFrame_ZEL_TCPIPClient::FormWillBeClosed() {
    if (!FInitialized) return;
    SaveTCPIPToolSettings(FSection);
    GlobalIni_WriteString(FSection, QStringLiteral("Host"), SimpleTCPClient->Host());
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TFormZELTCPIPClient::TFormZELTCPIPClient(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    setObjectName(QStringLiteral("FormZELTCPIPClient"));
    setWindowTitle(QStringLiteral("TCP/IP Client"));
    resize(560, 520);
    static_cast<TAdapterPages&>(*this) =
        BuildAdapterPages(this, [this](int Step) { SetAdaptersCount(AdaptersCount() + Step); });
    connect(PageControl_Adapters, &QTabWidget::currentChanged, this, [this](int Index) {
        if (TFrame_ZEL_TCPIPClient* F = Adapter(Index)) F->UpdateInputs();
    });
}

void TFormZELTCPIPClient::EnsureMainClient() {
    if (Frame_ZEL_TCPIPClient_Main || FClosed) return;
    Frame_ZEL_TCPIPClient_Main = AddAdapterPage<TFrame_ZEL_TCPIPClient>(
        PageControl_Adapters, QStringLiteral("TabSheet_MainClient"), QStringLiteral("Main-client"));
}

void TFormZELTCPIPClient::setVisible(bool Visible) {
    if (Visible) EnsureMainClient();
    TFormZELToolsWindow::setVisible(Visible);
}

TFormZELTCPIPClient::~TFormZELTCPIPClient() { FClosed = true; }

TFrame_ZEL_TCPIPClient* TFormZELTCPIPClient::Adapter(int Index) const {
    return Index >= 0 && Index < AdaptersCount() ? AdapterFrames[size_t(Index)] : nullptr;
}

void TFormZELTCPIPClient::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-TCP/IP Client"));
}

void TFormZELTCPIPClient::GuardPresetDeletion(TFrame_ZEL_TCPIPClient* Frame) {
    Frame->Frame_QMX_CommandsInputsPreset1->OnAllowDeletion = [this](const QString& Name) {
        if (!AllowPresetDeletion(Name)) return false;
        // The preset goes: no client may keep it.
        for (TFrame_ZEL_TCPIPClient* F : AdapterFrames)
            if (F) F->ForgetInputsPreset(Name);
        return true;
    };
}

void TFormZELTCPIPClient::SetAdaptersCount(int Value) {
    if (!FInitialized) return;
    if (Value <= 0) Value = 1;
    RemoveAdapterPages(PageControl_Adapters, Value);
    AdapterFrames.resize(size_t(Value), nullptr);
    while (PageControl_Adapters->count() < int(AdapterFrames.size())) {
        const int i = PageControl_Adapters->count();
        auto* F = AddAdapterPage<TFrame_ZEL_TCPIPClient>(
            PageControl_Adapters, QStringLiteral("Tabsheet_Client_") + QString::number(i),
            QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']'));
        F->SetName(cTCPIPClientFrameName + QString::number(i));
        F->SetAddressStr(QString::number(i));
        AdapterFrames[size_t(i)] = F;
        GuardPresetDeletion(F);
    }
    NextCaptionUpdateTime = 0;
}

bool TFormZELTCPIPClient::AllowPresetDeletion(const QString& PresetName) {
    int Users = 0;
    for (TFrame_ZEL_TCPIPClient* F : AdapterFrames) {
        if (!F || F->InputPresetName().compare(PresetName, Qt::CaseInsensitive) != 0) continue;
        if (++Users < 2) continue;
        CallIfSet(WindowLayerServices().MessageBox,
                  QStringLiteral("Input-Preset [") + PresetName +
                      QStringLiteral("] could not be deleted because it\u00B4s in use by other client(s)..."),
                  QStringLiteral("Information"), MB_OK, MessageBoxTimeOutMS);
        return false;
    }
    return true;
}

void TFormZELTCPIPClient::Initialize() {
    EnsureMainClient();
    FInitialized = true;
    NextCaptionUpdateTime = 0;
    AdapterFrames = {Frame_ZEL_TCPIPClient_Main};
    GuardPresetDeletion(Frame_ZEL_TCPIPClient_Main);
    SetAdaptersCount(GlobalIni_ReadInteger(cZELTCPIPClientWindowSection, QStringLiteral("ClientsCount"), 1));
}

void TFormZELTCPIPClient::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        if (ApplicationFormClosed.load() || FClosed) return;
        if (!FInitialized) Initialize();
        for (TFrame_ZEL_TCPIPClient* F : AdapterFrames)
            if (F) F->IdleAction(Sender, IdleTime);
        if (IdleTime < NextCaptionUpdateTime) return;
        NextCaptionUpdateTime = IdleTime + 500;
        const QString Title = UpdateAdapterCaptions<TFrame_ZEL_TCPIPClient>(
            PageControl_Adapters, AdapterFrames, QStringLiteral("TCP/IP Client"),
            [](int i, TFrame_ZEL_TCPIPClient*) { return AdapterPageCaption(i); });
        if (windowTitle() != Title) setWindowTitle(Title);
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELTCPIPClient.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELTCPIPClient::SendData(const QString& Data) {
    try {
        QString Rest = Data;
        const QList<int> Clients = Rest.startsWith(QLatin1Char('[')) ? ParseNumberList(Rest, true, 0) : QList<int>{0};
        for (int i : Clients)
            if (TFrame_ZEL_TCPIPClient* F = Adapter(i); F && F->Active()) F->SendData();
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELTCPIPClient.SendData exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELTCPIPClient::FormWillBeClosed() {
    if (FClosed) return;
    FClosed = true;
    TFormZELToolsWindow::FormWillBeClosed();
    // A window never set up keeps the stored settings (and never stores 0
    // clients).
    if (!FInitialized) return;
    GlobalIni_WriteInteger(cZELTCPIPClientWindowSection, QStringLiteral("ClientsCount"), std::max(1, AdaptersCount()));
    for (TFrame_ZEL_TCPIPClient* F : AdapterFrames)
        if (F) F->FormWillBeClosed();
    AdapterFrames.clear();
    RemoveAdapterPages(PageControl_Adapters, 0);
    Frame_ZEL_TCPIPClient_Main = nullptr;
}

#include "moc_Form_ZEL_TCPIPClient.cpp"
