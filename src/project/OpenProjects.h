#pragma once
// The list of open projects and the command clipboard.
//
// TGlobalMehrspurProjektDateiManager lists every open project (the projects
// themselves belong to their tabs and join and leave the list on their own).
// It finds an open project by file name and opens a project by name at most
// once: asking again for an open project, in any letter case, answers the
// same object.
//
// The command clipboard is one macro file, ClipboardFileName: copy and cut
// write the selected commands into it, paste inserts them into a project at a
// position, address and track. The file exists exactly while the clipboard
// holds commands; it outlives project changes and is deleted with the list.

#include "foundation/DataFile.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class TBaseCustomSpurControl;
class TMehrSpurProjekt;

class TGlobalMehrspurProjektDateiManager : public TDataFileList {
public:
    TGlobalMehrspurProjektDateiManager() = default;
    // Clears the clipboard and empties the list; frees no project.
    ~TGlobalMehrspurProjektDateiManager() override;

    // Project files and macro files.
    bool HandlesFile(const QString& FileName) override;
    bool NoProjectOpen() { return GetDataFileCount() == 0; }
    TMehrSpurProjekt* GetProjekt(int Index);

    // The open project of DateiName (found without regard to case), else the
    // project a new tab opened for it; null when none. A missing file is
    // searched when SearchTheFile, also in the instance-link download folder
    // when SearchZELNETMode, and asked for; CreateTheFile opens a missing
    // file as a new project. A call made while another one runs, while a
    // dialog is shown modally or while the program shuts down answers null.
    TMehrSpurProjekt* Get_MehrSpurProjektDatei(const QString& DateiName, bool SearchTheFile, bool CreateTheFile,
                                               bool SearchZELNETMode, bool* WasOpenedWithThisCall = nullptr);
    // Matches the name without path against the open projects' names without
    // path (no case); on a match DateiName becomes the project's full name.
    bool IsProjectNameOpened(QString& DateiName);

    // --- the command clipboard ---
    void ClearClipboard();
    bool CanClear();
    // CanClear for a caller that asks again and again (the status pass, on
    // the master clock's NowMS): the file is looked at again after the
    // clipboard was written or cleared here, after its name changed, or
    // MaxAgeMS after the last look (another instance may have written it).
    bool CanClearCached(int64_t NowMS, int64_t MaxAgeMS = 1000);
    bool CanCopy(TMehrSpurProjekt* MehrSpurProjekt);
    bool CanPaste(TMehrSpurProjekt* MehrSpurProjekt);
    bool CopySelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt);
    // Copies, then deletes the selected commands with their undo steps.
    bool CutSelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt);
    // Inserts the clipboard's commands, selected, and records the paste as
    // one undoable step.
    bool PasteCommandsFromClipboard(TMehrSpurProjekt* MehrSpurProjekt, int64_t Dest_Position, int Dest_Address,
                                    TBaseCustomSpurControl* Dest_Track);

private:
    TMehrSpurProjekt* FindProjekt(const QString& DateiName);
    TMehrSpurProjekt* OpenProjekt(const QString& DateiName, bool SearchTheFile, bool CreateTheFile,
                                  bool SearchZELNETMode, bool& WasOpened);

    std::atomic<int32_t> Get_MehrSpurProjektDatei_Rekursion{0};
    // CanClearCached's last look (main thread).
    struct TClipboardLook {
        bool Valid = false;
        bool Exists = false;
        int64_t TimeMS = 0;
        QString FileName;
    } FClipboardLook;
};

// The one list of the program; created and freed by the unit's start and end
// in the first instance.
extern TGlobalMehrspurProjektDateiManager* GlobalMehrspurProjektDateiManager;
void CreateGlobalMehrspurProjektDateiManager();
void FreeGlobalMehrspurProjektDateiManager();
