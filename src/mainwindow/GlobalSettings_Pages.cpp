#include "mainwindow/GlobalSettings_Pages.h"

#include "mainwindow/GlobalSettings_PageAssociations.h"
#include "mainwindow/GlobalSettings_PageCaching.h"
#include "mainwindow/GlobalSettings_PageFilters.h"

#include <QTabWidget>

TGlobalSettingsPages AddGlobalSettingsPages(QTabWidget* PageControl) {
    TGlobalSettingsPages pages;
    if (!PageControl) return pages;
    pages.Associations = new TGlobalSettingsPage_Associations(PageControl);
    pages.Associations->setObjectName(QStringLiteral("TabSheet_FileAssociations"));
    PageControl->addTab(pages.Associations, QStringLiteral("Associations"));
    pages.Caching = new TGlobalSettingsPage_Caching(PageControl);
    pages.Caching->setObjectName(QStringLiteral("TabSheet_FileCaching"));
    PageControl->addTab(pages.Caching, QStringLiteral("Caching"));
    pages.Filters = new TGlobalSettingsPage_Filters(PageControl);
    pages.Filters->setObjectName(QStringLiteral("TabSheet_DirectShow_Settings"));
    PageControl->addTab(pages.Filters, QStringLiteral("Filters and codecs"));
    return pages;
}
