// The workers of brisktune-cli are forked without exec, which is safe only in a
// process with one thread: starting one checks the count first and refuses to fork a
// process that has more. They read the numbers the parent shares with them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/shared_numbers.h"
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

namespace {

// Waits (at most five seconds) until the number it was given becomes 7, which only
// the parent writes, and says so.
int waitForSeven(void* context, platform::WorkerChannel* channel)
{
    auto* number = static_cast<std::atomic<int>*>(context);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (number->load() != 7) {
        if (std::chrono::steady_clock::now() > deadline)
            return platform::writeToParent(channel, "still " + std::to_string(number->load())) ? 5 : 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return platform::writeToParent(channel, "saw 7") ? 0 : 4;
}

}  // namespace

// What the parent writes into its shared numbers after a worker has started reaches
// the worker: a copied page would keep the 0 it had at the fork.
TEST(CliWorkers, SeeTheSharedNumbersTheParentChangesWhileTheyRun)
{
    std::string error;
    platform::SharedNumbers* numbers = platform::createSharedNumbers(2, &error);
    ASSERT_NE(numbers, nullptr) << error;
    EXPECT_EQ(platform::sharedNumber(numbers, 1)->load(), 0);
    EXPECT_EQ(platform::sharedNumber(numbers, 2), nullptr);
    platform::Worker* worker = platform::startWorker(waitForSeven, platform::sharedNumber(numbers, 1), &error);
    ASSERT_NE(worker, nullptr) << error;
    platform::sharedNumber(numbers, 1)->store(7);
    std::vector<std::string> lines;
    while (platform::takeWorkerLines(worker, lines))
        platform::waitForWorkers({worker}, nullptr, 1000);
    EXPECT_EQ(lines, std::vector<std::string>{"saw 7"});
    EXPECT_EQ(platform::finishWorker(worker), 0);
    platform::releaseSharedNumbers(numbers);
}
