// The catalogue of services entries: which are unset, and a call of an unset
// entry logged once with its struct and name.
#include "foundation/ZEL_ServicesCatalog.h"
#include "foundation/ZEL_Services.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

namespace {

struct TCatalogTestServices {
    std::function<int(int)> Twice;
    std::function<void()> Ping;
    const int* Limit = nullptr;
};

TCatalogTestServices& catalogTestServices() {
    static TCatalogTestServices services;
    return services;
}

// A registered struct whose fills the catalogue records, and one it does not know.
struct TCatalogFillServices {
    std::function<void()> Ping;
};
struct TCatalogUnknownServices {
    std::function<void()> Ping;
};

// One process registers once (ctest runs each test in a process of its own).
TEST(ServicesCatalog, NamesUnsetEntriesAndLogsACallOfOneOnce) {
    TCatalogTestServices& s = catalogTestServices();
    static const int limit = 3;
    s.Limit = &limit;
    ZelRegisterServiceEntry("TCatalogTestServices", "Twice", s.Twice);
    ZelRegisterServiceEntry("TCatalogTestServices", "Ping", s.Ping);
    ZelRegisterServiceEntry("TCatalogTestServices", "Limit", s.Limit);
    ZelRegisterServiceStruct("TCatalogFillServices", &TServiceSlot<TCatalogFillServices>::Get());
    ZelServicesCatalogComplete();
    EXPECT_EQ(ZelServiceEntryCount(), 3);
    EXPECT_EQ(ZelUnsetServiceEntries(),
              QStringList({QStringLiteral("TCatalogTestServices.Ping"), QStringLiteral("TCatalogTestServices.Twice")}));

    zeltest::LogCapture log;
    EXPECT_EQ(CallOr(s.Twice, 0, 4), 0);
    EXPECT_EQ(CallOr(s.Twice, -1, 5), -1);
    EXPECT_FALSE(CallIfSet(s.Ping));
    EXPECT_FALSE(CallIfSet(s.Ping));
    EXPECT_EQ(log.Texts().count(QStringLiteral("Not connected: TCatalogTestServices.Twice")), 1);
    EXPECT_EQ(log.Texts().count(QStringLiteral("Not connected: TCatalogTestServices.Ping")), 1);

    // A copy of the struct is not the registered one: its unset entries say nothing.
    const TCatalogTestServices copy = s;
    EXPECT_EQ(CallOr(copy.Twice, 7, 1), 7);
    EXPECT_EQ(log.Lines().size(), 2u);

    s.Twice = [](int v) { return 2 * v; };
    EXPECT_EQ(CallOr(s.Twice, 0, 4), 8);
    EXPECT_EQ(ZelUnsetServiceEntries(), QStringList({QStringLiteral("TCatalogTestServices.Ping")}));

    // Each fill of a registered struct is recorded with the registration
    // running then (none: an empty name), once per subsystem.
    EXPECT_TRUE(ZelServiceStructFills().isEmpty());
    TServiceSlot<TCatalogFillServices>::Set({});
    ZelSetFillingSubsystem(QStringLiteral("audio"));
    TServiceSlot<TCatalogFillServices>::Set({});
    TServiceSlot<TCatalogFillServices>::Set({});
    TServiceSlot<TCatalogUnknownServices>::Set({});
    ZelSetFillingSubsystem(QString());
    EXPECT_EQ(ZelServiceStructFills(),
              QStringList({QStringLiteral("TCatalogFillServices\t"), QStringLiteral("TCatalogFillServices\taudio")}));
}

}  // namespace
