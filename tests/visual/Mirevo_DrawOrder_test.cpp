// The draw orders of the selected object set-parameters commands raised above
// the unselected ones: the lowest selected ends 10 above the highest
// unselected, the selected keep their order, draw order 0 stays 0.
#include "visual/VisualTestSupport.h"

#include "visual/Mirevo_ParameterCommands.h"

#include <gtest/gtest.h>

namespace {

using namespace visualtest;

class DrawOrderTest : public VisualManagerTest {};

// Each case builds its own commands, reads the bounds, lets the manager adjust the orders and
// compares only the selected commands with the expected list.
TEST_F(DrawOrderTest, SelectedCommandsAreRaisedAboveTheOthers) {
    struct Case {
        const char* Name;
        std::vector<int> Selected, Unselected;
        std::vector<int> SelectedAfter;
        // The expected return of MaxDrawOrderInProject: false in the case where the only
        // unselected order is 0, since 0 gives no bound.
        bool Bounds;
    };
    // The shift is highest unselected minus lowest selected plus 10, added to each selected order
    // that is not 0. With 2 selected against 4 it is 12, giving 14; with -5 against -2 it is 13,
    // giving 8. An order of 20 over 5 is already above and stays.
    const Case cases[] = {
        {"raised by 8 - 1 + 10", {1, 3}, {5, 8}, {18, 20}, true},
        {"already above", {20}, {5}, {20}, true},
        {"zero stays zero and is no bound", {0, 2}, {0, 4}, {0, 14}, true},
        {"no unselected bound", {1, 3}, {0}, {1, 3}, false},
        {"negative orders count", {-5}, {-2}, {8}, true},
    };
    MakeManager(0);
    int64_t start = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        std::vector<TMirevoObjectSetParametersCommand*> selected;
        std::vector<TMirevoObjectSetParametersCommand*> all;
        int address = 0;
        const auto make = [&](int Order, bool Select) {
            // The running address keeps the commands of a case apart, selected ones first.
            auto* c = MakeCommand<TMirevoObjectSetParametersCommand>(Commands, address++, start, Sec);
            c->SetParametersStatus.DrawOrder = Order;
            c->SetSelected(Select);
            all.push_back(c);
            return c;
        };
        for (int order : k.Selected) selected.push_back(make(order, true));
        for (int order : k.Unselected) make(order, false);
        Commands.ResolveLists();
        int32_t minSelected = 0;
        int32_t maxUnselected = 0;
        int32_t maxTotal = 0;
        EXPECT_EQ(Manager->MaxDrawOrderInProject(minSelected, maxUnselected, maxTotal), k.Bounds);
        Manager->AutoAdjustDrawOrderOfSelectedCommands();
        // The selected commands were made in the order of k.Selected, so index i fits
        // SelectedAfter.
        for (size_t i = 0; i < selected.size(); ++i)
            EXPECT_EQ(selected[i]->SetParametersStatus.DrawOrder, k.SelectedAfter[i]) << i;
        // The next case starts on a project of its own.
        for (TMirevoObjectSetParametersCommand* c : all) delete c;
        Commands.ResolveLists();
        start += 10 * Sec;
    }
}

}  // namespace
