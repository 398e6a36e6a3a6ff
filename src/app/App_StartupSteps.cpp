#include "app/App_StartupSteps.h"

#include "foundation/forms/ZELDialogMessage.h"
#include "project/CachedFile_Manager.h"
#include "project/SearchPath_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "project/CommandClassRegistry.h"
#include "project/ProjectServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/MehrSpurProjekt_Binding.h"

#include <QImageReader>

namespace {

// The image rows of the file-type table: one decoder entry per format Qt reads.
TImageDecoderList QtImageDecoders() {
    TImageDecoderList list;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString ext = QString::fromLatin1(format).toUpper();
        list.push_back({ext + QStringLiteral(" image"), QStringLiteral("*.") + ext});
    }
    return list;
}

}  // namespace

void RegisterStartupSteps() {
    RegisterWindowBaseUnitSteps();

    // Stored class type IDs turn back into command classes through the registry.
    TProjectServices services = ProjectServices();
    services.CommandClassFromID = &CommandClassFromID;
    SetProjectServices(services);
    RegisterCommandClasses();
    BindMehrSpurProjektToTimeline();
    TFileTypesServices fileTypes = FileTypesServices();
    fileTypes.ImageDecoders = &QtImageDecoders;
    SetFileTypesServices(fileTypes);

    TStartupServices steps = StartupServices();
    steps.UpdateHighlightColor = &UpdateHighlightColor;
    steps.InitGlobals = &InitGlobals;
    steps.InstallSysColorHook = &InstallSysColorHook;
    steps.CreateGlobalSyncThreadAccessManager = &CreateGlobalSyncThreadAccessManager;
    steps.InstallExPopupList = &CreateGlobalPopupList;
    steps.CheckSystemSettings = [] { TGlobalMediaManager::CheckSystemSettings(true); };
    steps.LoadGlobalSettings = &LoadGlobalSettings;
    steps.CreateGlobalMediaManager = [] { CreateGlobalMediaManager(); };
    // The end of the main window's start-up; until the main window exists
    // nothing else is due there.
    steps.Initialize_AfterStartup = [] { ApplicationFormClosed.store(false); };

    steps.CreateGlobalSearchPathManager = &CreateGlobalSearchPathManager;
    TCachedFileManagerServices cacheServices = CachedFileManagerServices();
    cacheServices.MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOutMS) {
        return TZELDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOutMS);
    };
    SetCachedFileManagerServices(cacheServices);
    steps.CreateGlobalCachedFiles = &CreateGlobalCachedFiles;

    steps.FreeGlobalCachedFiles = &FreeGlobalCachedFiles;
    steps.FreeGlobalSearchPathManager = &FreeGlobalSearchPathManager;
    steps.FreeGlobalSyncThreadAccessManager = &FreeGlobalSyncThreadAccessManager;
    steps.RemoveSysColorHook = [] {
        RemoveSysColorHook();
        FreeGlobalPopupList();
    };

    steps.ReadSettingsInteger = [](const QString& Section, const QString& Key, int Default) {
        return GlobalIni_ReadInteger(Section, Key, Default);
    };
    steps.WriteSettingsInteger = [](const QString& Section, const QString& Key, int Value) {
        GlobalIni_WriteInteger(Section, Key, Value);
    };
    steps.SaveGlobalSettings = [](bool Store) { SaveGlobalSettings(Store); };
    SetStartupServices(steps);
}
