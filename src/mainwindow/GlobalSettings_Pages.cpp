/*
 * Creates the separately built settings pages and places each in the dialog sheet given for it.
 */
#include "mainwindow/GlobalSettings_Pages.h"

#include "mainwindow/GlobalSettings_PageAssociations.h"
#include "mainwindow/GlobalSettings_PageCaching.h"
#include "mainwindow/GlobalSettings_PageFilters.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Adds Page to Sheet's layout (made when the sheet has none).
template <class TPage>
TPage* pageOnSheet(QWidget* Sheet) {
    auto* page = new TPage(Sheet);
    // A widget can have only one layout, so an existing one is reused and gets its margins
    // cleared.
    QLayout* layout = Sheet->layout() ? Sheet->layout() : new QVBoxLayout(Sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    return page;
}
}  // namespace

TGlobalSettingsPages AddGlobalSettingsPages(QWidget* AssociationsSheet, QWidget* CachingSheet, QWidget* FiltersSheet) {
    TGlobalSettingsPages pages;
    // A null sheet is skipped and its pointer stays null, so callers have to check each page
    // before using it.
    if (AssociationsSheet) pages.Associations = pageOnSheet<TGlobalSettingsPage_Associations>(AssociationsSheet);
    if (CachingSheet) pages.Caching = pageOnSheet<TGlobalSettingsPage_Caching>(CachingSheet);
    if (FiltersSheet) pages.Filters = pageOnSheet<TGlobalSettingsPage_Filters>(FiltersSheet);
    return pages;
}
