#pragma once
// The client pages of the "TCP/IP Client" and "PJLink Client" windows: one
// tab a client (the main client first), a popup menu on the tab bar that adds
// and removes clients, and the captions that show which clients are on.

#include <QString>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <vector>

class QAction;
class QMenu;

// The pages' widgets; the windows that show the pages inherit them.
struct TAdapterPages {
    QTabWidget* PageControl_Adapters = nullptr;
    QMenu* PopupMenu_Adapters = nullptr;
    QAction* MI_Addadapter = nullptr;
    QAction* MI_Removeadapter = nullptr;
};

// The tab widget filling Window, with the "Add adapter" / "Remove adapter"
// menu on its tab bar; the two call Resize with +1 and -1.
TAdapterPages BuildAdapterPages(QWidget* Window, const std::function<void(int Step)>& Resize);

// Frees the pages from the end until Count are left.
void RemoveAdapterPages(QTabWidget* Pages, int Count);

// A new page named TabName with a frame of type TFrame filling it, added
// with Caption.
template <class TFrame>
TFrame* AddAdapterPage(QTabWidget* Pages, const QString& TabName, const QString& Caption) {
    auto* Tab = new QWidget;
    Tab->setObjectName(TabName);
    auto* L = new QVBoxLayout(Tab);
    L->setContentsMargins(0, 0, 0, 0);
    auto* F = new TFrame(Tab);
    L->addWidget(F);
    Pages->addTab(Tab, Caption);
    return F;
}

// "Main-client[0]" for client 0, else "Client[Index]".
QString AdapterPageCaption(int Index);

// Every page's caption (BaseCaption's of the client, " (ON)" or
// " (Connecting)" while it is enabled) and Title with " (Connecting)" while a
// client connects, else " (ON)" while one is on; returns that title.
template <class TFrame>
QString UpdateAdapterCaptions(QTabWidget* Pages, const std::vector<TFrame*>& Frames, QString Title,
                              const std::function<QString(int, TFrame*)>& BaseCaption) {
    bool Connecting = false, On = false;
    for (int i = 0; i < int(Frames.size()); ++i) {
        TFrame* F = Frames[size_t(i)];
        QString Caption = BaseCaption(i, F);
        if (F->Enabled()) {
            Caption += F->Active() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting)");
            (F->Active() ? On : Connecting) = true;
        }
        if (Pages->tabText(i) != Caption) Pages->setTabText(i, Caption);
    }
    if (Connecting)
        Title += QStringLiteral(" (Connecting)");
    else if (On)
        Title += QStringLiteral(" (ON)");
    return Title;
}
