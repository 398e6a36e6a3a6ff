// The console's own writer: a console that takes no lines (a pipe nobody
// reads) holds no caller; what did not fit is counted and reported, and what
// was queued arrives in order once the console reads again.
#include "foundation/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

TEST(ConsoleOutput, AConsoleThatTakesNoLinesHoldsNoCallerAndLosesNothingQueued) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int savedStderr = ::dup(STDERR_FILENO);
    ASSERT_GE(savedStderr, 0);
    ASSERT_EQ(::dup2(pipeEnds[1], STDERR_FILENO), STDERR_FILENO);
    ::close(pipeEnds[1]);
    const size_t droppedBefore = ConsoleDroppedLines();

    // Twice the queue's limit, while nobody reads the pipe.
    const QByteArray filler(92, 'x');
    const int count = int(2 * ConsoleQueueLimitBytes / 101);
    std::atomic<bool> written{false};
    std::thread caller([&] {
        for (int i = 0; i < count; ++i) ConsoleWriteLine(QByteArray::number(i).rightJustified(8, '0') + filler);
        written = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!written && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(written) << "the caller waited on the console";
    const size_t dropped = ConsoleDroppedLines() - droppedBefore;
    EXPECT_GT(dropped, 0u);

    // The console reads again: everything queued comes, then the count.
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    });
    caller.join();
    EXPECT_TRUE(ConsoleFlush(60000));
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    reader.join();
    ::close(pipeEnds[0]);

    int lines = 0;
    size_t reported = 0;
    int next = 0;
    for (size_t at = 0; at < received.size();) {
        size_t end = received.find('\n', at);
        if (end == std::string::npos) end = received.size();
        const std::string line = received.substr(at, end - at);
        at = end + 1;
        if (line.starts_with('[')) {
            reported += std::stoul(line.substr(1));
            EXPECT_NE(line.find("console lines dropped"), std::string::npos) << line;
            continue;
        }
        ASSERT_EQ(line.size(), 100u) << line;
        const int number = std::stoi(line.substr(0, 8));
        ASSERT_GE(number, next) << "out of order";
        next = number + 1;
        ++lines;
    }
    EXPECT_EQ(reported, dropped);
    EXPECT_EQ(size_t(lines) + dropped, size_t(count));
}

}  // namespace
