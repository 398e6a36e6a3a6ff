// Switching the instance-link client off gives the local multi-head preset
// back: the reload runs in the idle passes while the client is disabled,
// never while it is enabled.

#include "ZELNetClientFixture.h"

#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"

using namespace nettest;

namespace {

TEST_F(NetClient, DisablingTheClientGivesTheLocalMultiheadPresetBack) {
    int Leaves = 0;
    TMultiheadServices V = MultiheadServices();
    V.LeaveClientMultiheadPreset = [&Leaves] { ++Leaves; };
    SetMultiheadServices(V);
    ConnectAndIdentify();
    RunFor(50);
    EXPECT_EQ(Leaves, 0);

    Client->SetEnabled(false);
    ASSERT_TRUE(Run([&] { return Leaves > 0 && !Server.CmdConn && !Server.StreamConn; }, 3000));
    EXPECT_TRUE(Logged(QStringLiteral("Client disabled")));
}

}  // namespace
