// The reference load-object command of a visual value command: the one
// load-object command on an object address that spans the command without
// overlapping a neighbour. The track's creation defaults, the automatic fade
// pair and the lead-in and closing commands place value commands by it.

#include "visual/Mirevo_Commands.h"

#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

#include <exception>
#include <vector>

namespace {

// Load-object commands end up to this long before a command that still
// counts as lying under them (positions: 10 ms).
constexpr int64_t cMirevoReferenceTailTolerance = 10 * 10000;

// The load-object command at one address that spans [Start, End], or null.
TMirevoObjectLoadObjectCommand* mirevoReferenceAtAddress(TCustomCommandListmanager& Manager, TCustomCommand* Self,
                                                         int Address) {
    TCommandList* L = Manager.GetCommandList(TMirevoObjectLoadObjectCommand::Class(), Address, false);
    if (!L || L->CommandCount() == 0) return nullptr;
    const int64_t Start = Self->PossibleStartZeit();
    const int64_t End = Self->GetMaxPosition();
    int Index = L->IndexOfFirstCommandBehindPosition(Start, -1, -1);
    if (Index < 0) return nullptr;
    auto* Candidate = dynamic_cast<TMirevoObjectLoadObjectCommand*>(L->GetCommand(Index));
    if (!Candidate) return nullptr;
    if (Start < Candidate->StartZeitMinusPreload()) {
        --Index;
        Candidate = dynamic_cast<TMirevoObjectLoadObjectCommand*>(L->GetCommand(Index));
        if (!Candidate) return nullptr;
    }
    if (End < Candidate->StartZeitMinusPreload()) return nullptr;
    if (Candidate->GetMaxPosition() + cMirevoReferenceTailTolerance < Self->GetMinPosition()) return nullptr;
    if (Candidate == Self || dynamic_cast<TMirevoObjectLoadObjectCommand*>(Self)) return nullptr;
    // A command that overlaps two load-object commands belongs to neither.
    if (TCustomCommand* Prev = Index > 0 ? L->GetCommand(Index - 1) : nullptr;
        Prev && Prev->GetMaxPosition() > Self->GetMinPosition())
        return nullptr;
    if (TCustomCommand* Next = Index + 1 < L->CommandCount() ? L->GetCommand(Index + 1) : nullptr;
        Next && Next->PossibleStartZeit() < End)
        return nullptr;
    return Candidate;
}

}  // namespace

void TMirevoCustomFadeValuesCommand::CheckMoveAddressDeltaY(int& DeltaY, bool TrueCommandsInProgress_FalseSelected) {
    TCustomCommand::CheckMoveAddressDeltaY(DeltaY, TrueCommandsInProgress_FalseSelected);
    if (DeltaY == 0) return;
    try {
        TCustomCommand* Load = nullptr;
        int AddressDiff = 0, ConnectionDiff = 0;
        bool FoundDirect = false;
        if (!FindReferenceLoadObjectCommand(Load, Address() + DeltaY, false, false, AddressDiff, ConnectionDiff,
                                            FoundDirect) ||
            !Load)
            return;
        if (TrueCommandsInProgress_FalseSelected) {
            const TCommandsInProgressObject* Moving = Load->CommandInProgressObject();
            if (!Moving || !Moving->MoveAddressAllowed) DeltaY = 0;
        } else if (!Load->Selected()) {
            DeltaY = 0;
        }
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoCustomFadeValuesCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).CheckMoveAddressDeltaY exception: ") +
                      ExceptionText(std::current_exception()));
    }
}

bool TMirevoCustomFadeValuesCommand::FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int SearchAddress,
                                                                    bool AllowSearch, bool CheckForHasVisibleDataToDraw,
                                                                    int& AddressDiff, int& /*ConnectionDiff*/,
                                                                    bool& FoundDirect) {
    const int Own = Address();
    const int MaxA = MirevoObject_MAXAddress;
    const bool OwnStart = SearchAddress < 0 || SearchAddress > ClassType().MAXAddress();
    const int StartA = OwnStart ? Own : SearchAddress;
    TCustomCommandListmanager* Manager = ParentCommandListManager();
    if (!Manager) return false;
    TCommandAccess Access(Manager, false, 1000);
    if (!Access.Granted()) return false;
    auto* Lists = dynamic_cast<TCommandListmanager*>(Manager);
    TMirevoObjectLoadObjectCommand* Hit = nullptr;
    try {
        if (Lists && Lists->HasExclusiveCommandListAccess()) Lists->UpdateLists(false, false);
        // The addresses to try: the start, then StartA + AddressDiff, or
        // StartA-1, StartA+1, StartA-2, ... within the addresses.
        std::vector<int> Order{StartA};
        if (AllowSearch && AddressDiff != 0) {
            Order.push_back(StartA + AddressDiff);
        } else if (AllowSearch) {
            for (int d = 1; d <= MaxA && int(Order.size()) < MaxA; ++d) {
                if (StartA - d >= 0) Order.push_back(StartA - d);
                if (StartA + d <= MaxA) Order.push_back(StartA + d);
            }
        }
        for (const int A : Order) {
            if (A < 0 || A > MaxA) continue;
            // An explicitly given own address is never searched.
            if (A == Own && !OwnStart) continue;
            Hit = mirevoReferenceAtAddress(*Manager, this, A);
            if (Hit && CheckForHasVisibleDataToDraw && !Hit->HasVisibleDataToDraw()) Hit = nullptr;
            if (Hit) {
                FoundDirect = A == StartA;
                break;
            }
        }
    } catch (...) {
        Access.Unlock();
        TrackHintText(QStringLiteral("TMirevoCustomFadeValuesCommand(Address[") + QString::number(Own) +
                      QStringLiteral("]). exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
    Access.Unlock();
    if (Hit) BaseCommand = Hit;
    return Hit != nullptr;
}
