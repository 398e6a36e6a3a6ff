/*
 * Holds a row of projector pages as tabs and drives them from one idle pass. Tab i and
 * AdapterFrames[i] are the same page, which SetAdaptersCount sets up and index-based sending
 * relies on. Each pass gives a page its full idle work while the window shows and only its
 * connection work otherwise, then now and then renews the tab captions and the title. Remote
 * command text enters through SendData and goes to all connected pages or to the ones it names.
 * FormWillBeClosed saves the pages and then removes them.
 */
#include "control/forms/PJLink_Window.h"

#include "control/PJLink_Client.h"
#include "control/forms/AdapterPages.h"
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
    // The callback passes a relative step; with one page left, -1 asks for 0 pages, which
    // SetAdaptersCount raises to 1.
    static_cast<TAdapterPages&>(*this) =
        BuildAdapterPages(this, [this](int Step) { SetAdaptersCount(AdaptersCount() + Step); });
    // This page keeps the name from its own constructor, so its settings section has no number;
    // added pages count from 1.
    Frame_ZEL_PJLinkClient_Main = AddAdapterPage<TFrame_ZEL_PJLinkClient>(
        PageControl_Adapters, QStringLiteral("TabSheet_MainClient"), QStringLiteral("Main-client"));

    NextCaptionUpdateTime = 0;
    // Must stand before SetAdaptersCount, which keeps the entries it finds and creates pages only
    // for the tabs still missing.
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
    // Null for an index out of range, so a command that names page 7 of three is dropped by the
    // caller's test.
    return Index >= 0 && Index < AdaptersCount() ? AdapterFrames[size_t(Index)] : nullptr;
}

void TFormZELPJLinkClient::SetAdaptersCount(int Value) {
    if (Value <= 0) Value = 1;
    RemoveAdapterPages(PageControl_Adapters, Value);
    // From 1 to 3 the list becomes main, null, null, and the loop then makes tabs 1 and 2 and
    // fills their entries. When shrinking, the loop has nothing to do.
    AdapterFrames.resize(size_t(Value), nullptr);
    while (PageControl_Adapters->count() < int(AdapterFrames.size())) {
        const int i = PageControl_Adapters->count();
        auto* frame = AddAdapterPage<TFrame_ZEL_PJLinkClient>(
            PageControl_Adapters, QStringLiteral("Tabsheet_Client_") + QString::number(i),
            QStringLiteral("Client[") + QString::number(i) + QLatin1Char(']'));
        // Named before its first idle pass, so the page loads its own section and not that of the
        // main page.
        frame->SetName(QStringLiteral("Frame_ZEL_PJLinkClient") + QString::number(i));
        frame->SetAddressStr(QString::number(i));
        AdapterFrames[size_t(i)] = frame;
    }
    // Zero is always due, so the next idle pass renews the captions at once.
    NextCaptionUpdateTime = 0;
}

void TFormZELPJLinkClient::HintOutput(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL-PJLink Client"));
}

bool TFormZELPJLinkClient::AnyAdapterActive() const {
    for (const TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
        if (frame && frame->Active()) return true;
    return false;
}

void TFormZELPJLinkClient::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        TFormZELToolsWindow::IdleAction(Sender, IdleTime);
        if (ApplicationFormClosed.load() || FClosed) return;
        // Hidden or minimised, the pages keep their projectors' connections
        // and polling going; their controls catch up once the window shows.
        const bool shown = isVisible() && !isMinimized();
        for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames) {
            if (!frame) continue;
            if (shown)
                frame->IdleAction(Sender, IdleTime);
            else
                frame->ConnectionIdleAction(IdleTime);
        }
        // The pages run on every pass, but the captions are renewed at most once per 500 units of
        // IdleTime.
        if (IdleTime < NextCaptionUpdateTime) return;
        NextCaptionUpdateTime = IdleTime + 500;
        // A projector that named itself is shown by its name.
        const QString title = UpdateAdapterCaptions<TFrame_ZEL_PJLinkClient>(
            PageControl_Adapters, AdapterFrames, QStringLiteral("PJLink Client"),
            [](int i, TFrame_ZEL_PJLinkClient* frame) -> QString {
                // A projector called Hall on page 2 gives "Hall[2]"; the index keeps two
                // projectors of the same name apart.
                if (frame->PJlink() && !frame->PJLinkName().isEmpty())
                    return frame->PJLinkName() + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
                return AdapterPageCaption(i);
            });
        if (windowTitle() != title) setWindowTitle(title);
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELPJLinkClient.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELPJLinkClient::SendData(const QString& Data) {
    if (Data.isEmpty()) return;
    try {
        QList<int> clients;
        // Splits the text into the command line and the page numbers it is meant for, returned in
        // clients.
        const QString line = PJLinkCommandLineOf(Data, clients);
        if (line.isEmpty()) return;
        // No number, or a single negative one, means every connected page.
        if (clients.isEmpty() || (clients.size() == 1 && clients.first() < 0)) {
            for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
                if (frame && frame->Active()) frame->SendData(line);
            return;
        }
        // With 0 and 2 listed, only these pages get the line. Pages not connected are skipped, and
        // the line is not kept for them.
        for (int i : clients)
            if (TFrame_ZEL_PJLinkClient* frame = Adapter(i); frame && frame->Active()) frame->SendData(line);
    } catch (const std::exception& e) {
        HintOutput(QStringLiteral("TFormZELPJLinkClient.SendData exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormZELPJLinkClient::FormWillBeClosed() {
    if (FClosed) return;
    // Set first, so a second call returns at once and later idle passes leave the pages alone.
    FClosed = true;
    TFormZELToolsWindow::FormWillBeClosed();
    // Written while the pages still exist, as the list is emptied below.
    GlobalIni_WriteInteger(kPJLinkWindowSection, QStringLiteral("ClientsCount"), AdaptersCount());
    TPJLinkClient::ApplicationClosing() = true;
    // Each page saves its own settings and preset here, which needs its client and controls still
    // alive.
    for (TFrame_ZEL_PJLinkClient* frame : AdapterFrames)
        if (frame) frame->FormWillBeClosed();
    // The pointers are dropped before the pages are removed, so the list never refers to a page
    // that is gone.
    AdapterFrames.clear();
    RemoveAdapterPages(PageControl_Adapters, 0);
    Frame_ZEL_PJLinkClient_Main = nullptr;
}

#include "moc_PJLink_Window.cpp"
