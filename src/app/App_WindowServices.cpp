#include "app/App_WindowServices.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "foundation/forms/Form_Info.h"
#include "foundation/forms/NewMPSettings_DLG.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "project/CachedFile_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"

namespace {

void MessageBoxOK(const QString& Text, const QString& Caption, int TimeOutMs) {
    TZELDialogWithTimeOut::MessageBox(Text, Caption, MB_OK, TimeOutMs);
}

// The section/item file's view of the global progress window.
class TGlobalProgressWindow final : public TSectionItemProgressWindow {
public:
    void Show() override {
        if (GlobalProgressDialog) GlobalProgressDialog->Show();
    }
    void Hide(bool HideInAnyCase) override {
        if (GlobalProgressDialog) GlobalProgressDialog->Hide(HideInAnyCase);
    }
    void SetTitel(const QString& Value) override {
        if (GlobalProgressDialog) GlobalProgressDialog->SetTitel(Value);
    }
    void SetText1(const QString& Value) override {
        if (GlobalProgressDialog) GlobalProgressDialog->SetText1(Value);
    }
    void SetText2(const QString& Value) override {
        if (GlobalProgressDialog) GlobalProgressDialog->SetText2(Value);
    }
    void SetMaxProgress(int64_t Value) override {
        if (GlobalProgressDialog) GlobalProgressDialog->SetMaxProgress(Value);
    }
    void SetProgress(int64_t Value) override {
        if (GlobalProgressDialog) GlobalProgressDialog->SetProgress(Value);
    }
};

TGlobalProgressWindow g_progressWindow;

}  // namespace

void InstallWindowServices() {
    Progress_Dlg_UnitInitialization();
    NewMPSettings_DLG_UnitInitialization();

    TStorageServices storage;
    storage.MessageBoxOK = &MessageBoxOK;
    SetStorageServices(storage);
    TGlobalSettingsHooks settings;
    settings.MessageBox = [](const QString& Text, const QString& Caption, uint32_t TimeOutMS) {
        MessageBoxOK(Text, Caption, int(TimeOutMS));
    };
    SetGlobalSettingsHooks(settings);

    TSectionItemDateiServices files;
    files.ProgressWindow = &g_progressWindow;
    SetSectionItemDateiServices(files);

    TCachedFileManagerServices cache = CachedFileManagerServices();
    cache.ProgressWindow = &g_progressWindow;
    SetCachedFileManagerServices(cache);

    StartupManager_RegisterForm(QStringLiteral("TFormInfos"), [] { return new TFormInfos; });
}

void FreeWindowServices() {
    InfosLog_Close();
    SetSectionItemDateiServices({});
    SetStorageServices({});
    NewMPSettings_DLG_UnitFinalization();
    Progress_Dlg_UnitFinalization();
}
