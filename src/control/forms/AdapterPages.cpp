/*
 * Builds the tab widget that holds the client pages, trims it from the end and words its tab
 * captions. The menu only reports a step of 1 or -1 through the callback and leaves the pages
 * themselves alone.
 */
#include "control/forms/AdapterPages.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>

TAdapterPages BuildAdapterPages(QWidget* Window, const std::function<void(int Step)>& Resize) {
    TAdapterPages P;
    auto* layout = new QVBoxLayout(Window);
    layout->setContentsMargins(0, 0, 0, 0);
    P.PageControl_Adapters = new QTabWidget;
    P.PageControl_Adapters->setObjectName(QStringLiteral("PageControl_Adapters"));
    P.PageControl_Adapters->tabBar()->setExpanding(false);
    P.PageControl_Adapters->setUsesScrollButtons(true);
    layout->addWidget(P.PageControl_Adapters);

    P.PopupMenu_Adapters = new QMenu(Window);
    P.MI_Addadapter = P.PopupMenu_Adapters->addAction(QStringLiteral("Add adapter"));
    P.MI_Addadapter->setObjectName(QStringLiteral("MI_Addadapter"));
    P.MI_Removeadapter = P.PopupMenu_Adapters->addAction(QStringLiteral("Remove adapter"));
    P.MI_Removeadapter->setObjectName(QStringLiteral("MI_Removeadapter"));
    // The lambdas hold their own copy of Resize, because the reference may not outlive this call.
    // With Window as context, the connections end when it is destroyed.
    QObject::connect(P.MI_Addadapter, &QAction::triggered, Window, [Resize] { Resize(1); });
    QObject::connect(P.MI_Removeadapter, &QAction::triggered, Window, [Resize] { Resize(-1); });
    QTabWidget* Pages = P.PageControl_Adapters;
    QMenu* Menu = P.PopupMenu_Adapters;
    Pages->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a point relative to the tab bar, while popup needs a screen position.
    QObject::connect(Pages->tabBar(), &QWidget::customContextMenuRequested, Window,
                     [Pages, Menu](const QPoint& At) { Menu->popup(Pages->tabBar()->mapToGlobal(At)); });
    return P;
}

void RemoveAdapterPages(QTabWidget* Pages, int Count) {
    while (Pages->count() > Count) {
        const int Last = Pages->count() - 1;
        QWidget* Tab = Pages->widget(Last);
        // removeTab takes the page out without deleting it, so the pointer is fetched before and
        // freed after.
        Pages->removeTab(Last);
        delete Tab;
    }
}

QString AdapterPageCaption(int Index) {
    return Index == 0 ? QStringLiteral("Main-client[0]")
                      : QStringLiteral("Client[") + QString::number(Index) + QLatin1Char(']');
}
