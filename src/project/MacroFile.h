#pragma once
// Macro files of a project (the project's SaveMacro and LoadMacro are
// defined in MacroFile.cpp).
//
// A macro is a section/item file of its own holding selected commands, so
// that they can be inserted into any project at any position, address and
// track; the command clipboard is a macro file too. Group IDs are stored
// relative to the lowest group of the macro and land above every group of the
// project they are pasted into.

#include "project/MehrSpurProjekt.h"

#include <QString>

#include <functional>

// What macro files ask of the media manager, the timeline, the visual output
// manager and the windows; filled by them at start-up. An unset entry does
// nothing (or gives the neutral answer named with it).
struct TMacroFileServices {
    // Media manager: the addresses the selected commands use, per track type,
    // written into and read from a section; the read description checked
    // against the tracks of the project (unset: compatible), false with an
    // explanatory text.
    std::function<void(TSectionItemDatei& File, const QString& Section)>
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write;
    std::function<void(TSectionItemDatei& File, const QString& Section)> CollectedAddressesInfosForAllTrackTypes_Read;
    std::function<bool(QString& Info)> CollectedAddressesInfosForAllTrackTypes_AreCompatible;
    // Media manager: a macro is being loaded.
    std::function<void(bool Value)> SetIsMacroLoading;
    // Timeline: releases the mouse capture; makes a track the multitrack
    // control's current track; creates and switches on the tracks the
    // selected commands need.
    std::function<void()> ReleaseMouseCapture;
    std::function<void(TBaseCustomSpurControl* Track)> SetActualSpurControl;
    std::function<void()> AutoCreateAndEnableTracksForSelectedCommands;
    // The global progress window while a macro is written or read.
    std::function<void(int64_t Max, int64_t Position)> MacroProgress;
};

// Registered by src/app at start-up (tests may change it).
void SetMacroFileServices(const TMacroFileServices& Services);
const TMacroFileServices& MacroFileServices();
