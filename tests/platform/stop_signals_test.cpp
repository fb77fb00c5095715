// The one stop-signal watch under the window and the command line: SIGINT, SIGTERM
// and SIGHUP come out of its descriptor, SIGHUP is left alone when it was ignored (a
// run under nohup), and releasing the watch puts the mask and SIGPIPE back.
#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <set>

#include "platform/stop_signals.h"

namespace {

// Restores a signal's action when the test ends, however it ends.
struct KeepAction {
    int signalNumber;
    struct sigaction saved {};
    // The constructor only reads the current action, because a null new action leaves it
    // unchanged, so the destructor can put it back after whatever set() installs.
    explicit KeepAction(int number) : signalNumber(number) { EXPECT_EQ(sigaction(number, nullptr, &saved), 0); }
    ~KeepAction() { sigaction(signalNumber, &saved, nullptr); }
    void set(void (*handler)(int))
    {
        // The action's flags stay zero and its mask stays empty, so only the handler differs from
        // a plain default or ignore disposition.
        struct sigaction a {};
        a.sa_handler = handler;
        sigemptyset(&a.sa_mask);
        ASSERT_EQ(sigaction(signalNumber, &a, nullptr), 0);
    }
};

// Passing a null new set makes pthread_sigmask a pure query of the calling thread's mask; how it
// is given does not matter.
bool blockedNow(int signalNumber)
{
    sigset_t mask;
    EXPECT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    return sigismember(&mask, signalNumber) == 1;
}

// Takes until takeStopSignal answers 0, the value this file treats as "nothing waiting". The set
// keeps each signal once, so the comparison ignores the order they come out in.
std::set<int> takeAll(platform::StopSignals* stops)
{
    std::set<int> taken;
    while (const int s = platform::takeStopSignal(stops))
        taken.insert(s);
    return taken;
}

TEST(StopSignals, EachStopSignalComesOutOfTheDescriptorAndSighupOnlyWhenNotIgnored)
{
    struct Case {
        bool hangupIgnored;
        std::set<int> expected;
    };
    // Each case's expected set is exactly what takeAll must return after all three signals are
    // raised.
    const Case cases[] = {
        {false, {SIGHUP, SIGINT, SIGTERM}},
        {true, {SIGINT, SIGTERM}},  // under nohup a hangup is discarded as it arrives
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hangupIgnored ? "SIGHUP ignored" : "SIGHUP default");
        // Declared inside the loop so SIGHUP's action is restored at the end of each case, before
        // the next case sets it.
        KeepAction hangup(SIGHUP);
        hangup.set(k.hangupIgnored ? SIG_IGN : SIG_DFL);
        platform::StopSignals* stops = platform::catchStopSignals(platform::BrokenPipes::Default);
        ASSERT_NE(stops, nullptr);
        // The watch blocks SIGHUP only when it was not ignored. An ignored, unblocked SIGHUP is
        // dropped by the kernel as it is raised.
        EXPECT_EQ(blockedNow(SIGHUP), !k.hangupIgnored);
        EXPECT_TRUE(blockedNow(SIGINT));
        EXPECT_TRUE(blockedNow(SIGTERM));
        // This must return 0 at once rather than wait; otherwise the test would hang here.
        EXPECT_EQ(platform::takeStopSignal(stops), 0) << "nothing waits yet";

        // The blocked signals stay pending instead of running their default action, which for
        // SIGINT and SIGTERM would end the test process.
        for (int s : {SIGHUP, SIGINT, SIGTERM})
            ASSERT_EQ(raise(s), 0);
        // The zero timeout checks readiness without waiting: raise on a blocked signal leaves it
        // pending before it returns.
        pollfd readable{platform::stopSignalDescriptor(stops), POLLIN, 0};
        EXPECT_EQ(poll(&readable, 1, 0), 1);
        // Everything must be taken before the release below. A stop signal still pending when its
        // block is lifted would be delivered with its default action.
        EXPECT_EQ(takeAll(stops), k.expected);
        platform::releaseStopSignals(stops);
        EXPECT_FALSE(blockedNow(SIGINT));
        EXPECT_FALSE(blockedNow(SIGTERM));
        EXPECT_FALSE(blockedNow(SIGHUP));
    }
}

TEST(StopSignals, SigpipeIsIgnoredOnlyWhenAskedAndRestoredOnRelease)
{
    // SIGPIPE is forced to the default first, so "restored on release" means back to SIG_DFL in
    // both loop passes.
    KeepAction pipe(SIGPIPE);
    pipe.set(SIG_DFL);
    for (platform::BrokenPipes pipes : {platform::BrokenPipes::Default, platform::BrokenPipes::Ignore}) {
        platform::StopSignals* stops = platform::catchStopSignals(pipes);
        ASSERT_NE(stops, nullptr);
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGPIPE, nullptr, &during), 0);
        // The handler is SIG_IGN exactly when Ignore was asked for, and not otherwise.
        EXPECT_EQ(during.sa_handler == SIG_IGN, pipes == platform::BrokenPipes::Ignore);
        platform::releaseStopSignals(stops);
        struct sigaction after {};
        ASSERT_EQ(sigaction(SIGPIPE, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL);
    }
}

TEST(StopSignals, HoldingBlocksTheSameSetAsTheWatch)
{
    for (bool hangupIgnored : {false, true}) {
        SCOPED_TRACE(hangupIgnored ? "SIGHUP ignored" : "SIGHUP default");
        KeepAction hangup(SIGHUP);
        hangup.set(hangupIgnored ? SIG_IGN : SIG_DFL);
        // holdStopSignals has no release here, so the test snapshots the mask and puts it back
        // itself at the end of each pass.
        sigset_t before;
        ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
        ASSERT_TRUE(platform::holdStopSignals());
        EXPECT_TRUE(blockedNow(SIGINT));
        EXPECT_TRUE(blockedNow(SIGTERM));
        EXPECT_EQ(blockedNow(SIGHUP), !hangupIgnored);
        ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    }
}

}  // namespace
