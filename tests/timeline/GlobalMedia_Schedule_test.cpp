// Threads woken when the play position or the master clock reaches a value.

#include "TransportTestDoubles.h"

#include <stdexcept>

using namespace transporttest;

namespace {

using SheduleEvents = TransportFixture;

TEST_F(SheduleEvents, PlayPositionEventsFireInOneCheck) {
    auto early = std::make_shared<TSheduleWaitEvent>();
    auto late = std::make_shared<TSheduleWaitEvent>();
    TTimeSheduleEvent* earlyEvent = nullptr;
    TTimeSheduleEvent* lateEvent = nullptr;
    QStringList fired;
    // negative waiting time: registered, no blocking, false
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(
        900, -1, -1, early, [&] { fired << QStringLiteral("900"); }, earlyEvent, true));
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(
        1100, -1, -1, late, [&] { fired << QStringLiteral("1100"); }, lateEvent, true));
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 2);

    Manager->CheckPlayPositionForSheduleEvents(1000);
    EXPECT_EQ(fired, QStringList{QStringLiteral("900")});
    EXPECT_TRUE(early->IsSet());
    EXPECT_FALSE(late->IsSet());
    EXPECT_TRUE(earlyEvent->EventRemovedFromList);
    // the fired event is handed back and freed by its waiter
    EXPECT_TRUE(Manager->WaitFor_PlayPositionForSheduleEvent(900, 0, -1, early, {}, earlyEvent, true));
    EXPECT_TRUE(Manager->WaitFor_PlayPositionForSheduleEvent(900, 0, -1, early, {}, earlyEvent, true));

    // an event's callback may bring the next ones forward
    auto first = std::make_shared<TSheduleWaitEvent>();
    TTimeSheduleEvent* firstEvent = nullptr;
    Manager->WaitFor_PlayPositionForSheduleEvent(
        1000, -1, -1, first, [&] { Manager->StartDynamicOffsetForActualPlayPositionSheduleEvent(200); }, firstEvent,
        true);
    Manager->CheckPlayPositionForSheduleEvents(1000);
    EXPECT_TRUE(first->IsSet());
    EXPECT_TRUE(late->IsSet());
    EXPECT_EQ(fired.size(), 2);
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 0);
    delete firstEvent;
    delete lateEvent;
    delete earlyEvent;
}

TEST_F(SheduleEvents, PassedPositionsDuplicatesAndRemoval) {
    auto event = std::make_shared<TSheduleWaitEvent>();
    TTimeSheduleEvent* given = nullptr;
    // a position already passed sets the caller's event at once
    EXPECT_TRUE(Manager->WaitFor_PlayPositionForSheduleEvent(0, 1000, 0, event, {}, given, true));
    EXPECT_TRUE(event->IsSet());
    EXPECT_EQ(given, nullptr);

    TTimeSheduleEvent* second = nullptr;
    event->ResetEvent();
    EXPECT_FALSE(Manager->WaitFor_PlayPositionForSheduleEvent(500, 0, -1, event, {}, given, true));
    EXPECT_THROW(Manager->WaitFor_PlayPositionForSheduleEvent(600, -1, -1, event, {}, second, true),
                 std::runtime_error);
    EXPECT_EQ(second, nullptr);
    Manager->RemoveAndFreePlayPositionSheduleEvent(given);
    EXPECT_EQ(given, nullptr);
    EXPECT_EQ(Manager->PlaypositionSheduleEventCount(), 0);
}

TEST_F(SheduleEvents, SystemTimeSlot) {
    auto event = std::make_shared<TSheduleWaitEvent>();
    const int64_t now = Clock->TickCountMS();
    EXPECT_FALSE(Manager->WaitFor_SystemTimeForSheduleEvent(now, -1, event));
    EXPECT_TRUE(Manager->WaitFor_SystemTimeForSheduleEvent(now, 0, event));
    EXPECT_TRUE(event->IsSet());
    // a later time: the event is reset, the wait times out, the check sets it when due
    EXPECT_FALSE(Manager->WaitFor_SystemTimeForSheduleEvent(now + 50, 0, event));
    EXPECT_FALSE(event->IsSet());
    Manager->CheckSystemTimeForSheduleEvents();
    EXPECT_FALSE(event->IsSet());
    Clock->Advance(50);
    MediaClockTimeMS.store(Clock->TickCountMS());
    Manager->CheckSystemTimeForSheduleEvents();
    EXPECT_TRUE(event->IsSet());
}

}  // namespace
