#pragma once
// The pages of the global settings that are built in their own files, and
// the call that puts them into the dialog's page control.

class QTabWidget;
class TGlobalSettingsPage_Associations;
class TGlobalSettingsPage_Caching;
class TGlobalSettingsPage_Filters;

struct TGlobalSettingsPages {
    TGlobalSettingsPage_Associations* Associations = nullptr;  // "Associations"
    TGlobalSettingsPage_Caching* Caching = nullptr;            // "Caching"
    TGlobalSettingsPage_Filters* Filters = nullptr;            // "Filters and codecs"
};

// Adds the pages as tabs ("TabSheet_FileAssociations", "TabSheet_FileCaching",
// "TabSheet_DirectShow_Settings") to PageControl; the pages belong to it.
TGlobalSettingsPages AddGlobalSettingsPages(QTabWidget* PageControl);
