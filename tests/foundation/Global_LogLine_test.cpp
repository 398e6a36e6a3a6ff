/*
 * Runs FormatLogLine for the four pairings of the test's own or another thread with an empty or a
 * given source, and compares each whole line.
 */
#include "foundation/Global_LogLine.h"
#include "foundation/Global_Log.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct TLineCase {
    bool OtherThread;
    const char* Source;
    const char* Expected;  // "%T" stands for the other thread's registered name
};

TEST(Global_LogLine, PrefixAndSourceFollowTheThreadAndTheSource) {
    const TLineCase cases[] = {
        {false, "", "text"},
        {false, "Global", "[Global]: text"},
        {true, "", "[Thread: %T] text"},
        {true, "Global", "[Thread: %T] [Global]: text"},
    };
    for (const TLineCase& c : cases) {
        QString line;
        QString threadName;
        auto format = [&] { line = FormatLogLine(QStringLiteral("text"), QString::fromLatin1(c.Source)); };
        if (c.OtherThread) {
            std::thread([&] {
                // The worker registers its name and reads it back itself, because the registered
                // form also carries the thread ID, which is known only at run time. The join comes
                // before the comparison, so both strings are complete by then.
                RegisterCurrentThreadName(QStringLiteral("ZEL Test worker"));
                threadName = GetThreadNameByID(GetCurrentThreadID());
                format();
            }).join();
        } else {
            format();
        }
        EXPECT_EQ(line, QString::fromLatin1(c.Expected).replace(QStringLiteral("%T"), threadName))
            << "other thread " << c.OtherThread << ", source '" << c.Source << "'";
    }
}

}  // namespace
