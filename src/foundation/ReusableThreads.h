#pragma once
// Threads kept for the program's short jobs. A job handed over runs on a
// thread that waits for one, or on a thread started for it when none waits,
// so a job that waits for another never waits for a thread. A thread whose
// job ended waits for the next one, up to the set's number of waiting
// threads; the threads beyond it end.
//
// A thread's start costs the starting thread tens of microseconds, and the
// new thread often runs only much later on a busy machine (its stack's
// mapping waits for the address-space lock while another thread makes fresh
// pages present); a job handed to a waiting thread costs a wake-up. Threads
// made ahead (MakeAhead, once the program is up) have a project's open start
// none of its readers' threads.
//
// The program's set (ReusableThreads) is never destroyed: its waiting
// threads end with the process, and a job that runs long keeps a stop flag
// of its own, which its owner sets before it waits for the job's end.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

struct TReusableJobState;

// A job handed to a set of threads. Join waits for the job's end (its work
// done and what the work held freed); a job still joinable when its handle
// goes waits for it then. Moves as std::thread does.
class TReusableJob {
public:
    TReusableJob() noexcept;
    TReusableJob(TReusableJob&& Other) noexcept;
    // Waits for the job held before.
    TReusableJob& operator=(TReusableJob&& Other) noexcept;
    ~TReusableJob();
    TReusableJob(const TReusableJob&) = delete;
    TReusableJob& operator=(const TReusableJob&) = delete;

    bool Joinable() const noexcept { return bool(FState); }
    void Join() noexcept;
    // Lets the job run on unwatched (nothing waits for it).
    void Detach() noexcept;

private:
    friend class TReusableThreads;
    explicit TReusableJob(std::shared_ptr<TReusableJobState> State) noexcept;
    std::shared_ptr<TReusableJobState> FState;
};

class TReusableThreads {
public:
    // At most MostWaiting threads wait for jobs.
    explicit TReusableThreads(std::size_t MostWaiting);
    // The waiting threads end; waits until every thread has ended (the jobs
    // handed over must end).
    ~TReusableThreads();
    TReusableThreads(const TReusableThreads&) = delete;
    TReusableThreads& operator=(const TReusableThreads&) = delete;

    // Runs Work on a waiting thread, else on a thread started for it. While
    // it runs the thread bears Name in the log (none: the log shows its id).
    // An exception Work lets out ends the job. Throws std::system_error when
    // no thread waits and none can be started.
    TReusableJob Start(std::function<void()> Work, const QString& Name = QString());
    // Has Count threads wait (MostWaiting at most), started by one thread
    // started here, so the caller pays for one start.
    void MakeAhead(std::size_t Count);
    // Waits until every thread waits for a job or has ended.
    void WaitUntilIdle();

    std::size_t Waiting() const;
    std::size_t Threads() const;

    struct TShared;

private:
    friend TReusableThreads& ReusableThreads();
    // Called in a child made by fork, with the lock held.
    void ForgetThreadsAfterFork();
    std::shared_ptr<TShared> FShared;
};

// The program's set (16 threads wait at most).
TReusableThreads& ReusableThreads();
