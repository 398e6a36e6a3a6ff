#include "mainwindow/GlobalSettings_Pages.h"

#include "mainwindow/GlobalSettings_PageFilters.h"

#include <QTabWidget>

TGlobalSettingsPages AddGlobalSettingsPages(QTabWidget* PageControl) {
    TGlobalSettingsPages pages;
    if (!PageControl) return pages;
    pages.Filters = new TGlobalSettingsPage_Filters(PageControl);
    pages.Filters->setObjectName(QStringLiteral("TabSheet_DirectShow_Settings"));
    PageControl->addTab(pages.Filters, QStringLiteral("Filters and codecs"));
    return pages;
}
