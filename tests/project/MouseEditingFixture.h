#pragma once
// A command-list manager with a multitrack control and a track control that
// record what mouse editing asks of them, for the tests of commands in
// progress, scaling and mouse editing. One pixel is 1000 position units.

#include "project/CommandList_Manager.h"

#include "CommandModelFixture.h"
#include "foundation/Global_StartupManager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

#include <QRect>

#include <memory>
#include <set>
#include <vector>

namespace mousetest {

using namespace cmdtest;

// A track whose drag delta is set by the test.
class TTestTrack : public TGridMouseTrack {
public:
    TTestTrack() : TGridMouseTrack(-1) {}

    int64_t NextDeltaX = 0;
    std::vector<int64_t> PointerJumps;

    const TClassRef& SpurClass() const override { return TCustomSpurControl_ClassRef; }
    // Ignores the mouse arguments and hands out NextDeltaX. The result is false for a zero delta,
    // so a track left at its default reports no movement, while 5000 or -5000 both count as a
    // drag.
    bool CalcDeltaX(TCustomCommand*, int64_t, int64_t& Delta, int64_t, bool, bool, bool) override {
        Delta = NextDeltaX;
        return Delta != 0;
    }
    // Only notes the requested position, in call order; no real pointer moves.
    void SetMausPosXToBasePos(int64_t BasePos, bool) override { PointerJumps.push_back(BasePos); }
    int ClientHeight() override { return 40; }
};

// Serves as its own selection and in-progress control, so calls through either interface act on
// the same fields.
class TTestMultitrackControl : public TQuietMehrSpurControl,
                               public TMehrSpurControlSelection,
                               public TMehrSpurControlInProgress {
public:
    TMehrSpurControlSelection* SelectionControl() override { return this; }
    TMehrSpurControlInProgress* InProgressControl() override { return this; }
    TMehrSpurmodus Mode = msmIdle;
    bool OnHold = false;
    int UndoNotes = 0;
    TBaseCustomSpurControl* ActualTrack = nullptr;
    // What TrackOfClassAndAddress answers for an existing track.
    TTestTrack AnyTrack;
    // Starts with address 0 so that AddTrack, which reads the last element, has one to read; a
    // test that replaces the set must keep it non-empty.
    std::set<int> TrackAddresses{0};
    std::vector<int> Created;
    bool IsVisible = true;
    int Relayouts = 0;

    // TMehrSpurControlInProgress
    TMehrSpurmodus MehrSpurModus() override { return Mode; }
    bool MehrSpurModusOnHold() override { return OnHold; }
    void SetMerkeUndoVersion(bool, bool) override { ++UndoNotes; }
    TBaseCustomSpurControl* ActualSpurControl() override { return ActualTrack; }
    // An unknown address yields null unless creation is allowed, in which case it is recorded once
    // in Created. Every known address shares AnyTrack, so the returned pointer does not tell which
    // track was meant; check Created or TrackAddresses instead.
    TBaseCustomSpurControl* TrackOfClassAndAddress(const TClassRef&, int Address, bool CreateIfNotExist) override {
        if (!TrackAddresses.count(Address) && CreateIfNotExist) {
            TrackAddresses.insert(Address);
            Created.push_back(Address);
        }
        return TrackAddresses.count(Address) ? &AnyTrack : nullptr;
    }
    // Takes the highest address plus one and leaves gaps unfilled: with 0 and 5 present the new
    // track gets 6.
    int AddTrack(int, const TClassRef&, bool, bool) override {
        const int Address = *TrackAddresses.rbegin() + 1;
        TrackAddresses.insert(Address);
        Created.push_back(Address);
        return Address;
    }
    bool Visible() override { return IsVisible; }
    void SetVisible(bool Value) override { IsVisible = Value; }
    void RelayoutTracks() override { ++Relayouts; }

    // TMehrSpurControlSelection
    int64_t MaxPosition() override { return 1000 * Sec; }
    void SetMehrSpurModusOnHold(bool Value) override { OnHold = Value; }
    void SetActualSpurControlOfClassAndAddress(const TClassRef&, int) override {}
    bool SpurBearbeitungsModusLocked() override { return false; }
    QString Actual_DragDropFileName() override { return {}; }
    bool UserMarkerAtMouse(int64_t&) override { return false; }

    // TBaseCustomMehrSpurControl
    bool ExistsTrackOfClassAndAddress(const TClassRef&, int Address) override { return TrackAddresses.count(Address); }
};

using TTestProject = TProjectWithControl<TTestMultitrackControl>;

class MouseEditingTest : public ManagerModelTest<TTestProject> {
protected:
    TTestMultitrackControl& Control = Project.Control;
    bool SingleMode = false;
    bool Ctrl = false;

    void SetUp() override {
        CommandModelTest::SetUp();
        WasFormClosed = ApplicationFormClosed.exchange(false);
        TEditModeServices S = EditModeServices();
        // The lambdas read the fixture's members when called, so a test can change SingleMode or
        // Ctrl after SetUp and the next query sees it.
        S.SingleModeActive = [this] { return SingleMode; };
        S.SetSingleModeActive = [this](bool Value) { SingleMode = Value; };
        S.CtrlPressed = [this] { return Ctrl; };
        SetEditModeServices(S);
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }

    // A command of the test class, filed and with its positions worked out.
    template <typename T = TTestCommand>
    T* Add(int Address, int64_t Start, int64_t Duration) {
        T* Command = nullptr;
        {
            TCommandAccess Access(Manager.get(), true);
            Command = new T(Manager.get());
            Command->SetAddress(Address);
            Command->SetStartZeit(Start);
            Command->SetDauer(Duration);
            Command->GetParentCommandList();
        }
        // Runs after the block above has ended, so Access is already destroyed when the lists are
        // updated.
        Settle();
        return Command;
    }
    // Every command's effective positions worked out among its neighbours.
    void Settle() {
        // The lists are updated before the walk, and the walk covers the whole chain because a new
        // command can affect its neighbours too.
        Manager->UpdateLists(false, true);
        for (TCustomCommand* C = Manager->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr())
            C->CheckRecalcCalulatedPositions(true, true);
    }
};

}  // namespace mousetest
