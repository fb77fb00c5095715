/*
 * Runs and watches real processes for the fault tests. StartCli forks a program with its output in
 * two log files, WaitCli and WaitGone reap it under a deadline, and both poll through WaitFor.
 * PartFilesIn, WriterOfPartFile and TempFoldersIn list what a run leaves in a folder.
 * EndedProcessId gives a pid whose process has already been reaped. OlderMp3 and PlaceLongSource
 * give the fixed bytes and the long source that the engine tests use.
 */
#include "fault_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "cli_run.h"
#include "platform/part_file.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Sleeps for a number of milliseconds, converted to nanoseconds: 5 gives 5,000,000 ns.
void pause(long milliseconds)
{
    struct timespec step {
        0, milliseconds * 1000 * 1000
    };
    nanosleep(&step, nullptr);
}

}  // namespace

BackgroundCli StartCli(const std::vector<std::string>& arguments, const std::string& tmpdir,
                       const std::string& logPrefix, const std::string& program)
{
    BackgroundCli run;
    run.outPath = logPrefix + "out";
    run.errPath = logPrefix + "err";
    CliCommand command(program, arguments, tmpdir);
    // The log and stdin files are opened with O_CLOEXEC. After dup2 only fds 0, 1 and 2 reach the
    // program, because dup2 clears that flag on the copy.
    int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // If a file cannot be opened, the run is returned with pid -1, which WaitCli reports as -1.
    if (out < 0 || err < 0 || in < 0)
        return run;
    run.pid = fork();
    if (run.pid == 0) {
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // An ignored SIGHUP would survive execve, so the child restores the default before exec.
        signal(SIGHUP, SIG_DFL);
        execve(command.argv()[0], command.argv(), command.env());
        // execve returns only on failure, and 127 marks that failure.
        _exit(127);
    }
    // The parent's copies are no longer needed once the child holds its own.
    close(out);
    close(err);
    close(in);
    return run;
}

// Polls with WNOHANG until the deadline. If the run is still going, it kills it with SIGKILL and
// reaps it, then returns -1. Otherwise it returns the exit code, or 128 plus the signal: SIGTERM
// (15) gives 143. pid is set to -1, so a second call returns -1.
int WaitCli(BackgroundCli& run, double seconds)
{
    if (run.pid <= 0)
        return -1;
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(run.pid, &status, WNOHANG) == run.pid; }, seconds);
    if (!ended) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        run.pid = -1;
        return -1;
    }
    run.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The condition is checked before the deadline, so it runs at least once even with 0 seconds.
// Between checks the wait is 5 ms.
bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pause(5);
    }
}

void BecomeSubreaper()
{
    // Orphaned descendants are reparented to this process, so WaitGone can reap them with waitpid.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

bool WaitGone(pid_t pid, double seconds)
{
    return WaitFor(
        [&] {
            int status = 0;
            pid_t got = waitpid(pid, &status, WNOHANG);
            // Gone when reaped here, or when waitpid fails (for example, not our child) and kill
            // with signal 0 finds no process.
            return got == pid || (got < 0 && kill(pid, 0) != 0);
        },
        seconds);
}

std::vector<std::string> PartFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::string name = it->path().filename().string();
        if (platform::partFileProcess(name) > 0)
            found.push_back(name);
    }
    return found;
}

// Waits the default 30 s of WaitFor. If several MP3 part files exist, the last one listed gives
// the pid.
pid_t WriterOfPartFile(const std::string& folder)
{
    pid_t writer = 0;
    WaitFor([&] {
        // An MP3's part file: the output folder's write check makes a short-lived part
        // file of its own, which is not the encoder's.
        for (const std::string& part : PartFilesIn(folder))
            if (part.find(".mp3.") != std::string::npos)
                writer = static_cast<pid_t>(platform::partFileProcess(part));
        return writer > 0;
    });
    return writer;
}

std::vector<std::string> TempFoldersIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        std::string name = it->path().filename().string();
        // rfind at position 0 is a prefix test.
        if (name.rfind("brisktune-", 0) == 0)
            found.push_back(name);
    }
    return found;
}

// The child exits at once and is reaped, so its pid belongs to no process unless the system reuses
// it.
pid_t EndedProcessId()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::vector<uint8_t> OlderMp3()
{
    return testsupport::patternBytes(30000);
}

std::string PlaceLongSource(const std::string& path)
{
    // BRISKTUNE_SOURCE_DIR is a compile-time path to the source tree that holds the sample.
    return testsupport::copyFile(std::string(BRISKTUNE_SOURCE_DIR) + "/samples/sample.m4a", path);
}
