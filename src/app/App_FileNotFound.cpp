/*
 * Connects the missing-file dialog and the global settings dialog to the start-up steps and to the
 * code that asks for missing files. The start-up steps are read, extended and written back, so
 * other entries survive, while the file-not-found services begin with a fresh struct. Entries that
 * use FileNotFoundDLG test it at each call and answer false or do nothing while it is null.
 */
#include "app/App_FileNotFound.h"

#include "app/App_MultiheadEditor.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "network/Frame_ZELLANClient.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/FileNotFoundServices.h"

#include <QFileDialog>
#include <QFileInfo>

void InstallFileNotFoundServices() {
    TStartupServices steps = StartupServices();
    steps.CreateFileNotFoundDLG = &CreateFileNotFoundDLG;
    steps.FreeFileNotFoundDLG = &FreeFileNotFoundDLG;
    // The page is added after the creation because it is handed the finished GlobalSettingsDLG.
    steps.CreateGlobalSettingsDLG = [] {
        CreateGlobalSettingsDLG();
        AddMultiheadEditorPage(GlobalSettingsDLG);
    };
    steps.FreeGlobalSettingsDLG = &FreeGlobalSettingsDLG;
    SetStartupServices(steps);

    TFileNotFoundServices S;
    S.ClearFileNotFoundCanceledAll = [] {
        if (FileNotFoundDLG) FileNotFoundDLG->SetCanceled_All(false);
    };
    S.LocateMissingFile = [](QString& FileName) {
        if (!FileNotFoundDLG) return false;
        // The picker starts in the missing file's folder: "D:/show/a.wav" gives "D:/show", a bare
        // file name gives ".". It lives only until this entry returns.
        QFileDialog open(nullptr, QStringLiteral("Locate file"), QFileInfo(FileName).path());
        open.setFileMode(QFileDialog::ExistingFile);
        return FileNotFoundDLG->Execute(FileName, &open, false, true, true, true, false);
    };
    // "Edit search path": the global settings on their search-path page;
    // true once the path changed and the window was closed, so the question
    // searches again.
    S.EditSearchPath = &EditSearchPathInGlobalSettings;

    S.ClearCanceledFilesList = [] {
        if (FileNotFoundDLG) FileNotFoundDLG->ClearCanceledFilesList();
    };
    S.FileNotFoundDialog = [](QString& FileName, bool CreateTheFile, bool SearchTheFile) {
        if (!FileNotFoundDLG) return false;
        // With an ending of ".abc" the filter reads "Projects (*.abc)".
        QFileDialog projects(nullptr, QStringLiteral("Open project"), QString(),
                             QStringLiteral("Projects (*") + ProjectFileType.Ending + QStringLiteral(")"));
        projects.setFileMode(QFileDialog::ExistingFile);
        return FileNotFoundDLG->Execute(FileName, &projects, CreateTheFile, SearchTheFile, true, true, true);
    };
    SetFileNotFoundServices(S);
}
