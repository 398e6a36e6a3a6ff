#pragma once
// The pages of the global settings that are built in their own files, and
// the call that puts them into the dialog's page sheets.

class QWidget;
class TGlobalSettingsPage_Associations;
class TGlobalSettingsPage_Caching;
class TGlobalSettingsPage_Filters;

struct TGlobalSettingsPages {
    TGlobalSettingsPage_Associations* Associations = nullptr;  // "Associations"
    TGlobalSettingsPage_Caching* Caching = nullptr;            // "Caching"
    TGlobalSettingsPage_Filters* Filters = nullptr;            // "Filters and codecs"
};

// Puts each page into its sheet ("TabSheet_FileAssociations",
// "TabSheet_FileCaching", "TabSheet_DirectShow_Settings" of the dialog) as
// the sheet's whole content; the pages belong to the sheets.
TGlobalSettingsPages AddGlobalSettingsPages(QWidget* AssociationsSheet, QWidget* CachingSheet, QWidget* FiltersSheet);
