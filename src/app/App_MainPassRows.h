#pragma once
// The main pass's steps of the program's subsystems above the main window:
// each subsystem's registration adds its row with its work
// (AddMainPassStep(cMainPassPJLinkWindow, ...)). Their slots lie between
// those of the pass's own steps (mainwindow/MainPass_Entries.cpp), so the
// list runs in the order docs/architecture.md shows ("The main pass");
// tests/mainwindow holds the two to each other through ProgramMainPassRows.

#include "mainwindow/MainPass_Entries.h"

#include <array>

// Level meters, inside the timeline updates (250).
inline constexpr TMainPassRow cMainPassWaveTrackMeters{"wave track meters", TMainPassGroup::LevelMeters,
                                                       TMainPassWhen::Always, 300};
inline constexpr TMainPassRow cMainPassObjectTrackHeaders{"object track headers", TMainPassGroup::LevelMeters,
                                                          TMainPassWhen::Always, 400};
// Once a refresh, after the explorer window (1100).
inline constexpr TMainPassRow cMainPassRenderer{"renderer", TMainPassGroup::EveryRefresh, TMainPassWhen::Always, 1200};
// More than 5 ms apart: after the status bar hint (1300), around the tools
// window (1700), before the open dialogs (2400).
inline constexpr TMainPassRow cMainPassRemoteCommandManager{"remote-command manager", TMainPassGroup::Every5ms,
                                                            TMainPassWhen::NoEdit, 1400};
inline constexpr TMainPassRow cMainPassNetworkAdapterManager{"network adapter manager", TMainPassGroup::Every5ms,
                                                             TMainPassWhen::NoEdit, 1500};
inline constexpr TMainPassRow cMainPassNetworkAdapterWindow{"network adapter window", TMainPassGroup::Every5ms,
                                                            TMainPassWhen::NoEdit, 1600};
inline constexpr TMainPassRow cMainPassCommander{"commander window", TMainPassGroup::Every5ms, TMainPassWhen::NoEdit,
                                                 1800};
inline constexpr TMainPassRow cMainPassPJLinkWindow{"PJLink window", TMainPassGroup::Every5ms, TMainPassWhen::NoEdit,
                                                    1900};
inline constexpr TMainPassRow cMainPassInstanceLinkServer{"instance-link server", TMainPassGroup::Every5ms,
                                                          TMainPassWhen::NoEdit, 2000};
inline constexpr TMainPassRow cMainPassTCPIPWindows{"TCP/IP windows", TMainPassGroup::Every5ms, TMainPassWhen::NoEdit,
                                                    2100};
inline constexpr TMainPassRow cMainPassInstanceLinkClient{"instance-link client", TMainPassGroup::Every5ms,
                                                          TMainPassWhen::NoEdit, 2200};
inline constexpr TMainPassRow cMainPassWebServer{"web server", TMainPassGroup::Every5ms, TMainPassWhen::NoEdit, 2300};

// Every row above, for the tests.
inline constexpr std::array<const TMainPassRow*, 12> ProgramMainPassRows{&cMainPassWaveTrackMeters,
                                                                         &cMainPassObjectTrackHeaders,
                                                                         &cMainPassRenderer,
                                                                         &cMainPassRemoteCommandManager,
                                                                         &cMainPassNetworkAdapterManager,
                                                                         &cMainPassNetworkAdapterWindow,
                                                                         &cMainPassCommander,
                                                                         &cMainPassPJLinkWindow,
                                                                         &cMainPassInstanceLinkServer,
                                                                         &cMainPassTCPIPWindows,
                                                                         &cMainPassInstanceLinkClient,
                                                                         &cMainPassWebServer};
