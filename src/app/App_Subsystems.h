#pragma once
// The program's subsystems as main lists them, and the tables that order
// their start and stop. A subsystem is one descriptor: its name, its
// registration (it fills its provider structs, adds its main-pass entries
// and hands its main-window extension to the registry) and its named start
// and stop steps. When a step runs is not the descriptor's business: the
// start, transport-creation and stop tables below name the steps in the
// order they run ("subsystem: step"), and docs/architecture.md shows the same
// tables (tests/app_wiring holds the two to each other).

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One named step of a subsystem.
struct TSubsystemStep {
    const char* Name = "";
    std::function<void()> Run;
};

struct TSubsystem {
    const char* Name = "";
    // Unset: the subsystem fills nothing of its own (its steps only).
    void (*Register)() = nullptr;
    std::vector<TSubsystemStep> Start;
    std::vector<TSubsystemStep> Stop;
};

using TSubsystemList = std::vector<TSubsystem>;

// The program's start, in order: what main runs after the registrations.
const QStringList& ProgramStartOrder();
// The transport's creation, the start-up gate's "CreateGlobalMediaManager"
// step: the streaming-media manager before the transport, the renderer and
// the visual output manager's take-over of it after.
const QStringList& TransportCreationOrder();
// The program's ordered stop, in order; it also runs when the start-up ends
// with a failure.
const QStringList& ProgramStopOrder();

// What differs between Subsystems and the tables, one line each: a table
// step that no descriptor has, a descriptor's step that no table lists, a
// name listed twice; empty when they agree.
QString CheckSubsystemTables(const TSubsystemList& Subsystems);

// The program's list (main sets it once, before the first registration).
void SetProgramSubsystems(const TSubsystemList* Subsystems);
const TSubsystemList& ProgramSubsystems();

// Runs the registrations in the list's order.
void RegisterSubsystems(const TSubsystemList& Subsystems);
// Runs the steps that Order names (a table above; start steps or, with
// Stop, stop steps) from Subsystems, in Order's order. A name without a step
// is skipped (CheckSubsystemTables reports it).
void RunSubsystemSteps(const TSubsystemList& Subsystems, const QStringList& Order, bool Stop = false);
