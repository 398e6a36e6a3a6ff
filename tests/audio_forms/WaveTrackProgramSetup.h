#pragma once
// The wave track as the program installs it, for the tests that drive it
// through the main window: its command and track classes, the stored class
// IDs, the disk playback rig with the update pass over the references, and
// the project file manager. Call from SetUp (ASSERT on the result), before
// the test's main window.

#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "project/CommandClassRegistry.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "services/SearchPathServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "audio/DiskPlaybackRig.h"

#include <functional>

namespace wavemixertest {

// Registers the wave track's classes (again: the test main takes them away
// after each test).
template <class Fixture>
bool StartWaveTrackProgram(TDiskPlaybackRig& Rig) {
    RegisterWaveCommandClasses();
    RegisterCommandClasses();
    RegisterSpurControlClass(&WaveSpurControlClass());
    TSearchPathServices project = SearchPathServices();
    project.CommandClassFromID = &CommandClassFromID;
    SetSearchPathServices(project);
    if (!Rig.Start(&WaveCommands_UpdateMixerStreams)) return false;
    CreateGlobalMehrspurProjektDateiManager();
    return true;
}

// A project file of one wave track on address 0; More writes further keys.
// False when the file can not be written.
inline bool WriteWaveTrackProject(const QString& File, const std::function<void(TSectionItemDatei&)>& More = {}) {
    TSectionItemDatei file;
    file.SetDateiName(File);
    if (!file.PrepareWriting()) return false;
    file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                     QStringLiteral("6.00"));
    file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
    file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                     QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
    file.WriteInteger(QStringLiteral("TrackInfos_0"), QStringLiteral("Address"), 0);
    if (More) More(file);
    return file.ResetMode();
}

}  // namespace wavemixertest
