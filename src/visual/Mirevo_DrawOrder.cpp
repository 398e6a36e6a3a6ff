// The draw orders of the selected object set-parameters commands raised above
// the others' (after a macro was inserted, its objects draw on top).

#include "visual/Mirevo_Manager.h"

#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <algorithm>
#include <limits>

namespace {

// Each object set-parameters command of the project (lists are not made).
template <class F>
void forEachObjectSetParametersCommand(TCustomCommandListmanager& Commands, F&& Visit) {
    // The device addresses are walked in ascending order, and an address without a list is
    // skipped. Both the scan in maxDrawOrder and the raise further down go through here, so they
    // see the same commands.
    for (int address = 0; address < MirevoDeviceAddressCount; ++address) {
        TCommandList* list = Commands.GetCommandList(TMirevoObjectSetParametersCommand::Class(), address, false);
        if (!list) continue;
        for (int i = 0; i < list->CommandCount(); ++i)
            if (auto* c = dynamic_cast<TMirevoObjectSetParametersCommand*>(list->GetCommand(i))) Visit(*c);
    }
}

// One pass gathers the lowest selected order, the highest unselected order and the highest of
// both. The result is true only if each group holds at least one counted command. For example,
// selected orders 5 and 8 with an unselected 12 give 5, 12 and 12.
bool maxDrawOrder(TCustomCommandListmanager& Commands, int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected,
                  int32_t& MaxTotal) {
    // The two bounds start at opposite extremes so that the first order found in each group
    // replaces them.
    MinWithinSelected = std::numeric_limits<int32_t>::max();
    MaxWithinUnSelected = std::numeric_limits<int32_t>::min();
    MaxTotal = 0;
    bool selected = false;
    bool unselected = false;
    forEachObjectSetParametersCommand(Commands, [&](TMirevoObjectSetParametersCommand& C) {
        const int32_t order = C.SetParametersStatus.DrawOrder;
        // Order 0 and deleted commands take no part. A group made up only of such commands counts
        // as absent.
        if (order == 0 || C.CommandDeleted()) return;
        MaxTotal = std::max(MaxTotal, order);
        if (C.Selected()) {
            MinWithinSelected = std::min(MinWithinSelected, order);
            selected = true;
        } else {
            MaxWithinUnSelected = std::max(MaxWithinUnSelected, order);
            unselected = true;
        }
    });
    if (selected && unselected) return true;
    // With one group absent its bound would still hold the starting extreme, so both are cleared.
    // MaxTotal keeps the value it found.
    MinWithinSelected = 0;
    MaxWithinUnSelected = 0;
    return false;
}

}  // namespace

bool TMirevoManager::MaxDrawOrderInProject(int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected,
                                           int32_t& MaxTotal) {
    // When there is no manager or access is not granted, the outputs keep these starting values,
    // so read the bounds only after a true result.
    MinWithinSelected = std::numeric_limits<int32_t>::max();
    MaxWithinUnSelected = std::numeric_limits<int32_t>::min();
    MaxTotal = 0;
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands) return false;
    TCommandAccess access(commands, false);
    if (!access.Granted()) return false;
    return maxDrawOrder(*commands, MinWithinSelected, MaxWithinUnSelected, MaxTotal);
}

// Shifts the selected commands by one common amount so that the lowest of them ends 10 above the
// highest unselected one. Nothing changes unless both groups exist.
void TMirevoManager::AutoAdjustDrawOrderOfSelectedCommands() {
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands) return;
    TCommandAccess access(commands, true);
    if (!access.Granted()) return;
    // This has to precede the scan, because the orders are read from the lists as the update
    // leaves them.
    if (auto* concrete = dynamic_cast<TCommandListmanager*>(commands)) concrete->UpdateLists(false, true);
    int32_t minSelected = 0;
    int32_t maxUnselected = 0;
    int32_t maxTotal = 0;
    if (!maxDrawOrder(*commands, minSelected, maxUnselected, maxTotal)) return;
    // The difference of two 32-bit orders can exceed 32 bits, hence the 64-bit arithmetic. With a
    // selected minimum of 5 and an unselected maximum of 12 the delta is 17, so 5 and 8 become 22
    // and 25 and keep their spacing. If the selected minimum is already 10 or more above, delta is
    // not positive and nothing moves.
    const int64_t delta = int64_t(maxUnselected) - minSelected + 10;
    if (delta <= 0) return;
    int changed = 0;
    forEachObjectSetParametersCommand(*commands, [&](TMirevoObjectSetParametersCommand& C) {
        int32_t& order = C.SetParametersStatus.DrawOrder;
        // The same filter as in maxDrawOrder. An order of 0 must stay 0, because the scan treats
        // it as not taking part.
        if (!C.Selected() || order == 0 || C.CommandDeleted()) return;
        // Far up the range the order stops at the largest value.
        order = int32_t(std::min<int64_t>(order + delta, std::numeric_limits<int32_t>::max()));
        C.SetParametersStatus.SetParametersStatusChanged = true;
        ++changed;
    });
    GlobalApplicationHintText(QStringLiteral("Draw order of ") + QString::number(changed) +
                                  QStringLiteral(" selected command(s) raised by ") + QString::number(delta),
                              false, QStringLiteral("mirevo manager"));
    // The devices are told only after the orders have been written, and the loop covers each
    // address that has an object device, not just those with a raised command.
    for (int address = 0; address < MirevoDeviceAddressCount; ++address)
        if (TMirevo_ObjectDevice* d = ObjectDevice(address)) d->SetNeedsUpdate_CompleteStatus(true);
}
