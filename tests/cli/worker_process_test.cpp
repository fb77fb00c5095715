// The workers of brisktune-cli are forked without exec, which is safe only in a
// process with one thread: starting one checks the count first and refuses to fork a
// process that has more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/worker_process.h"

namespace {

int echoOnce(void*, platform::WorkerChannel* channel)
{
    std::string line;
    if (!platform::readFromParent(channel, line))
        return 3;
    return platform::writeToParent(channel, "got " + line) ? 0 : 4;
}

// Starts a worker, has it echo one line, and finishes it; the error when it cannot start.
std::string roundTrip()
{
    std::string error;
    platform::Worker* worker = platform::startWorker(echoOnce, nullptr, &error);
    if (!worker)
        return error.empty() ? "no worker and no reason" : error;
    EXPECT_TRUE(platform::sendToWorker(worker, "x"));
    std::vector<std::string> lines;
    while (platform::takeWorkerLines(worker, lines))
        platform::waitForWorkers({worker}, nullptr, 1000);
    EXPECT_EQ(lines, std::vector<std::string>{"got x"});
    EXPECT_EQ(platform::finishWorker(worker), 0);
    return "";
}

// Waits until the kernel counts `expected` threads (a joined thread may be counted a
// moment longer), for at most five seconds.
bool threadsBecome(int expected)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::child::threadCount() != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(CliWorkers, AreForkedOnlyFromASingleThreadedProcess)
{
    ASSERT_EQ(platform::child::threadCount(), 1) << "the test runner itself starts no thread";
    EXPECT_EQ(roundTrip(), "");

    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return release; });
    });
    EXPECT_EQ(platform::child::threadCount(), 2);
    EXPECT_EQ(roundTrip(), "Cannot start a worker process: this process runs 2 threads, and a forked copy of it "
                           "could hang");
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    other.join();

    ASSERT_TRUE(threadsBecome(1));
    EXPECT_EQ(roundTrip(), "");
}

}  // namespace
