#pragma once
// The run-time side of the control track: acts on the control commands the
// play position passes, finds control commands for navigation, keeps the
// track's "Enabled" setting and builds the table of control commands that
// web clients show. One instance, owned by the transport; everything runs on
// the main thread under the project's shared command access.

#include "control/Control_Command.h"
#include "foundation/ZEL_Services.h"
#include "services/ControlTrackServices.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

class TCommandList;
class TCommandListmanager;

// The description of one direction of a control command for lists; empty
// for other commands.
QString ControlEventDescription(TCustomCommand* Command, bool OnlyWithTarget, bool Forward);

// A text for the HTML table: markup characters become entities, line feeds
// and backslashes are dropped and carriage returns become "<br>".
QString ControlHtmlText(const QString& S);

class TControlManager : public IControlManager {
public:
    TControlManager();
    ~TControlManager() override;
    TControlManager(const TControlManager&) = delete;
    TControlManager& operator=(const TControlManager&) = delete;

    // ---- settings ----------------------------------------------------------
    TControlManagerSettings GetSettings() const override { return FSettings; }
    void SetSettings(const TControlManagerSettings& Settings) override { SetEnabled(Settings.Enabled); }
    bool Enabled() const { return FSettings.Enabled; }
    void SetEnabled(bool Value) { FSettings.Enabled = Value; }
    int Address() const { return 0; }
    void LoadValues(TSectionItemDatei& ProjektDatei) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;

    bool IgnoreActionNextRun = false;

    // ---- playback ----------------------------------------------------------
    // Acts on the control commands passed between the two positions; true
    // when an action took over the transport.
    bool ExecControlEventAtPos(int64_t OldLocator, int64_t Locator);
    TControlEvent ControlEventAtPos(int64_t OldLocator, int64_t Locator);
    // The starts of the nearest control commands after and before Pos, where
    // ExecControlEventAtPos acts on them once the position gets there; none
    // that way (or the track disabled): the largest and the smallest position.
    std::pair<int64_t, int64_t> ControlCommandsAround(int64_t Pos);
    static constexpr std::pair<int64_t, int64_t> cNoControlCommandsAround{std::numeric_limits<int64_t>::max(),
                                                                          std::numeric_limits<int64_t>::min()};

    // ---- navigation (each sets the found state) -----------------------------
    TCustomCommand* CommandAtPos(int64_t Pos, int Channel, bool FindFirstCommandBeforeIt);
    int64_t PositionOfCommandNo(int Number);
    int64_t PositionOfCommandWithID(const QString& ID);
    int64_t GetNextPosition(int64_t Pos, int Channel);
    int64_t GetPrevPosition(int64_t Pos, int Channel);
    int64_t GetNextPositionByID(int64_t Pos);
    int64_t GetPrevPositionByID(int64_t Pos);
    bool LastPositionFound() const { return FLastPositionFound; }
    TCustomCommand* LastCommandFound() const { return FLastCommandFound; }

    void LastCommandFound_Execute_OnJumpHereExecuteCommand() override { ExecuteLastCommandFoundOnJumpHere(); }
    bool ExecuteLastCommandFoundOnJumpHere();
    bool Execute_OnJumpHereExecuteCommand(TCustomCommand* aCommand);

    // ---- queries -------------------------------------------------------------
    QString GetCommentAtPos(int64_t Pos);
    void SetCommentAtPos(int64_t Pos, const QString& Comment);
    int GetControlCommandsIndex(int64_t Pos);
    QString GetControlCommandsStringList();
    int GetLastChangedTag();

private:
    // The control list under the shared command access; Fn runs only when
    // the list exists and is not empty. Answers false otherwise.
    bool WithControlList(const std::function<void(TCommandList& List)>& Fn);
    void HandOverOptions(TControlCommand& C);
    bool RunRemoteCommand(const QString& Text);
    void ClearFound();
    void SetFound(TCustomCommand* C);
    int64_t FoundOr(int64_t Default) const;
    int64_t PositionOfCommandWithIDInList(TCommandList& List, const QString& ID);

    TControlManagerSettings FSettings{false};
    bool FLastPositionFound = false;
    TCustomCommand* FLastCommandFound = nullptr;
};

// The factory the transport uses (registered by src/app).
std::unique_ptr<IControlManager> CreateControlManager();
// The control manager created last, while it exists (the transport's).
TControlManager* GlobalControlManager();
// Points the interpreter's control-track searches (and the search by ID the
// main window's transport shares) at the transport's control manager.
void FillControlTrackRemoteCommandEntries(TControlTrackServices& Services);
