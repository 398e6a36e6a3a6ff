#include "app/App_ProjectLifecycle.h"

#include "platform/ZELPath.h"
#include "project/CachedFile_Manager.h"

#include "audio/WaveMixer.h"
#include "foundation/forms/NewMPSettings_DLG.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/ProjektSettings_DLG.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "network/Frame_ZELLANClient.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/MacroFile.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "project/Undo_Manager.h"
#include "services/MainWindowServices.h"
#include "services/ProjectLifecycleServices.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_EngineSettings.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QWidget>

namespace {

// The global progress window follows a long write or read.
void LifecycleProgress(int64_t Max, int64_t Position) {
    if (!GlobalProgressDialog) return;
    GlobalProgressDialog->SetMaxProgress(Max);
    GlobalProgressDialog->SetProgress(Position);
}

// The track counts of a new project, asked in the "Tracks" dialog.
bool LifecycleNewProjectDialog(TNewProjectTracks& Tracks) {
    if (!NewMPSettingsDLG || !NewMPSettingsDLG->Execute()) return false;
    Tracks.AnzNewWaveTracks = NewMPSettingsDLG->AnzNewWaveTracks;
    Tracks.AnzNewControlTracks = NewMPSettingsDLG->AnzNewControlTracks;
    Tracks.AnzNewMirevoObjectTracks = NewMPSettingsDLG->AnzNewMirevoObjectTracks;
    return true;
}

// The project settings dialog on a page for a project's settings object.
bool LifecycleProjectSettingsDialog(IProjektSettingsObject* Settings, const QString& Page) {
    auto* settings = dynamic_cast<TProjektSettingsClass*>(Settings);
    return settings && ProjektSettingsDialog && ProjektSettingsDialog->Execute(settings, Page);
}

// The program's icon of a track kind in the "Tracks" dialog.
QPixmap LifecycleTrackIcon(TNewMPTrackKind Kind) {
    const QIcon* icon = Kind == TNewMPTrackKind::Wave ? IconTrackWave.get() : IconTrackCustom.get();
    return icon ? icon->pixmap(16, 16) : QPixmap();
}

void FillLifecycleProjectEntries(TProjectLifecycleServices& tracks) {
    tracks.NewProjectDialog = &LifecycleNewProjectDialog;
    tracks.ProjectSettingsDialog = &LifecycleProjectSettingsDialog;
    tracks.TrackIcon = &LifecycleTrackIcon;
}

void FillLifecycleMacroEntries(TProjectLifecycleServices& main) {
    main.SetActualSpurControl = [](TBaseCustomSpurControl* Track) {
        auto* track = dynamic_cast<TCustomSpurControl*>(Track);
        if (track && track->MSControl()) track->MSControl()->ActualSpurControl = track;
    };
}

}  // namespace

// A missing file through the media search paths: the shader manager's
// include files (the manager's search lock guards it for the shader thread),
// the files a received head configuration or the link's file sync names
// (the search paths, then the server; the client checks it without waiting)
// and the image documents' files.
void InstallSearchPathServices() {
    TSearchPathServices search = SearchPathServices();
    search.SearchFile = [](QString& FileName) {
        return GlobalSearchPathManager && GlobalSearchPathManager->SearchFile(FileName, true, false, false, true);
    };
    // The undo manager's step files: replayed server steps are found through
    // the search paths, which also look into the instance-link download
    // folder and ask the server; a written one is registered in the cache.
    search.FindReplayFile = [](QString& FileName) {
        if (QFileInfo::exists(FileName)) return true;
        return GlobalSearchPathManager && GlobalSearchPathManager->SearchFile(FileName, true, false, false, true);
    };
    search.RegisterFileInCache = [](const QString& FileName) {
        if (!GlobalCachedFiles) return;
        if (const TCachedFileInfosRef entry = GlobalCachedFiles->GetFileInfos(FileName, true)) entry->Update(true);
    };
    // Stored class type IDs turn back into command classes through the registry.
    search.CommandClassFromID = &CommandClassFromID;
    // The kind of the drive the letter stands for in the drive table (a
    // network drive is remote here, where the cached-file manager answers 0
    // for any path on it); a letter without a drive has no root.
    search.GetDriveType = [](const QString& DriveLetter) {
        const auto drive = ZELPath::FindDrive(DriveLetter.left(1) + QLatin1Char(':'));
        return int(drive ? drive->Type : ZELPath::TDriveType::dtNoRootDir);
    };
    search.GetDriveDescription = [](const QString& DriveLetter, bool WithVolumeName) {
        return TCachedFileAccessManager::GetDriveDescription(DriveLetter, WithVolumeName);
    };
    SetSearchPathServices(search);
}

void InstallProjectLifecycleServices() {
    TProjectLifecycleServices S;
    FillLifecycleProjectEntries(S);
    FillLifecycleMacroEntries(S);
    SetProjectLifecycleServices(S);
}

void InstallProjectLifecycle() {
    InstallSearchPathServices();
    InstallProjectLifecycleServices();
}

void FillProjectLifecycleEntries(TWindowLayerServices& S) {
    // The cursor the undo manager puts back after a step taken while the
    // left button is held (WindowLayerServices().PrimaryMouseButtonDown).
    S.RestoreCursorPos = [](const QPoint& Pos) {
        QCursor::setPos(Pos);
        if (QWidget* grabber = QWidget::mouseGrabber())
            QCoreApplication::removePostedEvents(grabber, QEvent::MouseMove);
    };
    // The macro files' mouse release and progress.
    S.ReleaseMouseCapture = [] {
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    };
    S.MacroProgress = &LifecycleProgress;
}
