/*
 * Runs a program as a child process and captures its output for the tests. CliCommand builds the
 * argument and environment arrays before fork, so the child only calls async-signal-safe
 * functions. In the child, startChild sets standard input, the two output pipes, the folder,
 * SIGHUP, the open-file limit and an optional seccomp filter, then executes the program. RunCli
 * reads both pipes until they close, sends the stop signal after a "converted:" line, kills after
 * the time limit, and reaps the child. LooksLikeMp3 judges a file by its first three bytes.
 */
#include "cli_run.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

extern char** environ;

namespace {

// Between fork and exec: only async-signal-safe calls. Reports failure through the
// exit status 127.
[[noreturn]] void startChild(const CliRunOptions& options, int out, int err, char** argv, char** env)
{
    // Standard input is /dev/null, so the program never reads the test's own input.
    int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
    // Only 0, 1 and 2, as from a shell: the open-file limit counts the rest, and the
    // test runner may hold descriptors without close-on-exec.
    if (close_range(3, ~0U, 0) != 0)
        _exit(127);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        _exit(127);
    // Set either way: the test itself may run under nohup.
    signal(SIGHUP, options.hangupIgnored ? SIG_IGN : SIG_DFL);
    if (options.openFileLimit > 0) {
        // Setting both the soft and hard limit keeps the program from raising the limit again.
        rlimit limit{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(127);
    }
    if (options.closeRangeFails) {
        // The program under test runs in the native ABI only, so the number alone
        // identifies the call.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp
        // filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
            _exit(127);
    }
    execve(argv[0], argv, env);
    // Reached only when execve fails.
    _exit(127);
}

}  // namespace

CliCommand::CliCommand(const std::string& program, const std::vector<std::string>& arguments, const std::string& tmpdir)
{
    arguments_.push_back(program.empty() ? std::string(BRISKTUNE_BIN_DIR) + "/brisktune-cli" : program);
    arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
    // Pointers are taken only after every string is in place, since a later push_back could move
    // the strings and their data.
    for (std::string& a : arguments_)
        argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0)
            environment_.push_back(*e);
    if (!tmpdir.empty())
        environment_.push_back("TMPDIR=" + tmpdir);
    for (std::string& e : environment_)
        envPointers.push_back(e.data());
    envPointers.push_back(nullptr);
}

CliRun RunCli(const std::vector<std::string>& arguments, const CliRunOptions& options)
{
    CliRun run;
    CliCommand command(options.program, arguments, options.tmpdir);

    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends from surviving into the program; dup2 clears the flag on the
    // copies at 1 and 2. On failure, the returned run keeps exitCode -1 and no output.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return run;
    pid_t pid = fork();
    if (pid == 0)
        startChild(options, outPipe[1], errPipe[1], command.argv(), command.env());
    // The parent must close its write ends, or reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    auto start = std::chrono::steady_clock::now();
    // With no stop signal, signalled starts true, so nothing is ever sent.
    bool signalled = options.stopSignal == 0, killed = false;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        // poll ignores an entry whose descriptor is -1, so a closed pipe drops out.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        // A 10 ms timeout lets the time checks run even when no output arrives.
        poll(fds, 2, 10);
        char block[4096];
        // revents also reports a hang-up, after which read returns 0 and the pipe counts as
        // closed.
        if (fds[0].revents) {
            ssize_t n = read(outPipe[0], block, sizeof block);
            if (n > 0)
                run.out.append(block, static_cast<size_t>(n));
            else
                outOpen = false;
        }
        if (fds[1].revents) {
            ssize_t n = read(errPipe[0], block, sizeof block);
            if (n > 0)
                run.err.append(block, static_cast<size_t>(n));
            else
                errOpen = false;
        }
        if (!signalled && run.out.find("converted:") != std::string::npos) {
            kill(pid, options.stopSignal);
            signalled = true;
        }
        auto elapsed = std::chrono::steady_clock::now() - start;
        // Only one SIGKILL is sent; the loop keeps reading for up to 5 more seconds.
        if (!killed && elapsed >= std::chrono::milliseconds(options.runLimitSeconds * 1000)) {
            kill(pid, SIGKILL);
            killed = true;
        }
        // Its workers hold the output pipes too; they end once they find the parent
        // gone, but a test must not wait on them for ever.
        if (elapsed >= std::chrono::milliseconds(options.runLimitSeconds * 1000 + 5000))
            break;
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal is shown as 128 + its number, as a shell shows it: SIGINT (2) gives 130.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (killed)
        run.err += "\n[test: still running after " + std::to_string(options.runLimitSeconds) + " s, killed]\n";
    return run;
}

bool LooksLikeMp3(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(head), 3);
    if (in.gcount() != 3)
        return false;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
        return true;
    // An MPEG frame sync is 11 set bits: 0xFF, then the top three bits of the next byte.
    return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}
