#include "foundation/Global_Log.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/InstanceLinkTypes.h"
#include "services/WindowLayerServices.h"

#include <gtest/gtest.h>

namespace {

using M = TZEL_LANConnectionManager;

TEST(ZELNetLookups, ComputerDescriptionsAreRemoved) {
    const std::pair<QString, QString> Cases[] = {
        {"Studio PC (render01)", "RENDER01"},
        {"render.example.local", "RENDER"},      // a letter before the dot: the domain goes
        {"render1.example", "RENDER1.EXAMPLE"},  // a digit before the dot: kept whole
        {"192.168.1.20", "192.168.1.20"},
        {"a.b", "A"},
        {"x.", "X."},
    };
    for (const auto& [In, Out] : Cases) EXPECT_EQ(M::RemoveComputerDescription(In), Out) << In.toStdString();
}

TEST(ZELNetLookups, NamesAndAddresses) {
    M Manager;
    EXPECT_EQ(Manager.HostNameToHostIP("10.0.0.7", true), "10.0.0.7");  // an address needs no look-up
    EXPECT_EQ(Manager.HostNameToHostIP("localhost", false), "127.0.0.1");
    EXPECT_EQ(Manager.HostNameToHostIP("no-such-host.invalid", false), "no-such-host.invalid");
    EXPECT_EQ(Manager.IPToHostName("255.255.255.255", true), "broadcast");
    EXPECT_EQ(Manager.IPToHostName("render01", true), "render01");
    EXPECT_EQ(Manager.IPToHostName("", true), "");
    EXPECT_FALSE(Manager.ComputerName().isEmpty());
}

// The neighbourhood is whatever the browser lists; names that do not
// resolve keep their name in place of an address.
TEST(ZELNetLookups, NeighbourhoodLists) {
    TWindowLayerServices S = WindowLayerServices();
    int Browsed = 0;
    S.BrowseNetworkNeighbourhood = [&] {
        ++Browsed;
        return QStringList{"Front of house (localhost)", "no-such-host.invalid", "localhost"};
    };
    SetWindowLayerServices(S);
    M Manager;
    EXPECT_FALSE(Manager.NetworkAvailable());
    EXPECT_EQ(Manager.AvailableComputers(), QStringList({"LOCALHOST", "NO-SUCH-HOST"}));  // each once, sorted
    EXPECT_EQ(Manager.AvailableComputerIPs(), QStringList({"127.0.0.1", "NO-SUCH-HOST"}));
    EXPECT_TRUE(Manager.NetworkAvailable());
    EXPECT_EQ(Browsed, 1);
    // Falls back on the list for a name the system does not know.
    EXPECT_EQ(Manager.HostNameToHostIP("no-such-host", true), "NO-SUCH-HOST");
    EXPECT_EQ(Manager.IPToHostName("127.0.0.1", false), "LOCALHOST");
}

}  // namespace
