#include "control/forms/PJLink_Window.h"

#include "control/PJLink_Client.h"
#include "control/forms/PJLink_Frame.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kPJLinkWindowSection = QStringLiteral("PJLinkClient_GlobalSettings");
}  // namespace

TFormZELPJLinkClient::TFormZELPJLinkClient(QWidget* AOwner) : TFormZELToolsWindow(AOwner) {
    setObjectName(QStringLiteral("FormZELPJLinkClient"));
    setWindowTitle(QStringLiteral("PJLink Client"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl_Adapters = new QTabWidget;
    PageControl_Adapters->setObjectName(QStringLiteral("PageControl_Adapters"));
    PageControl_Adapters->tabBar()->setExpanding(false);
    PageControl_Adapters->setUsesScrollButtons(true);
    layout->addWidget(PageControl_Adapters);

    PopupMenu_Adapters = new QMenu(this);
    MI_Addadapter = PopupMenu_Adapters->addAction(QStringLiteral("Add adapter"));
    MI_Addadapter->setObjectName(QStringLiteral("MI_Addadapter"));
    MI_Removeadapter = PopupMenu_Adapters->addAction(QStringLiteral("Remove adapter"));
    MI_Removeadapter->setObjectName(QStringLiteral("MI_Removeadapter"));
    connect(MI_Addadapter, &QAction::triggered, this, [this] { SetAdaptersCount(AdaptersCount() + 1); });
    connect(MI_Removeadapter, &QAction::triggered, this, [this] { SetAdaptersCount(AdaptersCount() - 1); });
    PageControl_Adapters->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl_Adapters->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu_Adapters->popup(PageControl_Adapters->tabBar()->mapToGlobal(At)); });

    auto* mainTab = new QWidget;
    mainTab->setObjectName(QStringLiteral("TabSheet_MainClient"));
    auto* mainLayout = new QVBoxLayout(mainTab);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    Frame_ZEL_PJLinkClient_Main = new TFrame_ZEL_PJLinkClient(mainTab);
    mainLayout->addWidget(Frame_ZEL_PJLinkClient_Main);
    PageControl_Adapters->addTab(mainTab, QStringLiteral("Main-client"));

    NextCaptionUpdateTime = 0;
    AdapterFrames = {Frame_ZEL_PJLinkClient_Main};
    SetAdaptersCount(GlobalIni_ReadInteger(kPJLinkWindowSection, QStringLiteral("ClientsCount"), 1));
}

TFormZELPJLinkClient::~TFormZELPJLinkClient() {
    // Settings are saved only by the ordered close (FormWillBeClosed): by
    // the time the form list frees the window, the settings are written and
    // the interpreter's presets are gone.
    FClosed = true;
}

TFrame_ZEL_PJLinkClient* TFormZELPJLinkClient::Adapter(int Index) const {
    return Index >= 0 && Index < AdaptersCount() ? AdapterFrames[size_t(Index)] : nullptr;
}

void TFormZELPJLinkClient::SetAdaptersCount(int Value) {
    if (Value <= 0) Value = 1;
    while (PageControl_Adapters->count() > Value) {
        QWidget* tab = PageControl_Adapters->widget(PageControl_Adapters->count() - 1);
        PageControl_Adapters->removeTab(PageControl_Adapters->count() - 1);
        delete tab;
    }
    AdapterFrames.resize(size_t(Value), nullptr);
    while (PageControl_Adapters->count() < int(AdapterFrames.size())) {
        const int i = PageControl_Adapters->count();
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("Tabsheet_Client_") + QString::number(i));
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new TFrame_ZEL_PJLinkClient(tab);
        frame->SetName(QStringLiteral("Frame_ZEL_PJLinkClient") + QString::number(i));
        frame->SetAddressStr(QString::number(i));
        layout->addWidget(frame);
        PageControl_Adapters->addTab(tab, QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']'));
        AdapterFrames[size_t(i)] = frame;
    }
    NextCaptionUpdateTime = 0;
}

void TFormZELPJLinkClient::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-PJLink Client"));
}

void TFormZELPJLinkClient::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        if (ApplicationFormClosed.load() || FClosed) return;
        for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
            if (frame) frame->IdleAction(Sender, IdleTime);
        if (IdleTime < NextCaptionUpdateTime) return;
        NextCaptionUpdateTime = IdleTime + 500;
        bool connecting = false;
        bool on = false;
        for (int i = 0; i < AdaptersCount(); ++i) {
            TFrame_ZEL_PJLinkClient* frame = AdapterFrames[size_t(i)];
            QString caption = i == 0 ? QStringLiteral("Main-client[0]")
                                     : QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']');
            if (frame->PJlink() && !frame->PJLinkName().isEmpty())
                caption = frame->PJLinkName() + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            if (frame->Enabled()) {
                caption += frame->Active() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting)");
                (frame->Active() ? on : connecting) = true;
            }
            if (PageControl_Adapters->tabText(i) != caption) PageControl_Adapters->setTabText(i, caption);
        }
        QString title = QStringLiteral("PJLink Client");
        if (connecting)
            title += QStringLiteral(" (Connecting)");
        else if (on)
            title += QStringLiteral(" (ON)");
        if (windowTitle() != title) setWindowTitle(title);
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELPJLinkClient.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELPJLinkClient::SendData(const QString& Data) {
    if (Data.isEmpty()) return;
    try {
        QList<int> clients;
        const QString line = PJLinkCommandLineOf(Data, clients);
        if (line.isEmpty()) return;
        if (clients.isEmpty() || (clients.size() == 1 && clients.first() < 0)) {
            for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
                if (frame && frame->Active()) frame->SendData(line);
            return;
        }
        for (int i : clients)
            if (TFrame_ZEL_PJLinkClient* frame = Adapter(i); frame && frame->Active()) frame->SendData(line);
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELPJLinkClient.SendData exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELPJLinkClient::FormWillBeClosed() {
    if (FClosed) return;
    FClosed = true;
    TFormZELToolsWindow::FormWillBeClosed();
    GlobalIni_WriteInteger(kPJLinkWindowSection, QStringLiteral("ClientsCount"), AdaptersCount());
    TPJLinkClient::ApplicationClosing() = true;
    for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
        if (frame) frame->FormWillBeClosed();
    AdapterFrames.clear();
    while (PageControl_Adapters->count() > 0) {
        QWidget* tab = PageControl_Adapters->widget(PageControl_Adapters->count() - 1);
        PageControl_Adapters->removeTab(PageControl_Adapters->count() - 1);
        delete tab;
    }
    Frame_ZEL_PJLinkClient_Main = nullptr;
}

#include "moc_PJLink_Window.cpp"
