// Running brisktune-cli as a child process in the tests.
#pragma once

#include <string>
#include <vector>

struct CliRun {
    int exitCode = -1;  // exit status, or 128 + signal
    std::string out;    // standard output
    std::string err;    // standard error
};

// How the child is started; the defaults run it as the test itself runs.
struct CliRunOptions {
    std::string tmpdir;   // TMPDIR of the run when not empty
    std::string program;  // "": brisktune-cli in the program folder
    std::string folder;   // working folder when not empty
    // Sent once standard output shows a "converted:" line (0: none).
    int stopSignal = 0;
    // A run that is still going after this many seconds gets SIGKILL, and a note on
    // its standard error.
    int runLimitSeconds = 30;
    bool hangupIgnored = false;    // start with SIGHUP ignored, as nohup does
    int openFileLimit = 0;         // RLIMIT_NOFILE of the run when above 0
    bool closeRangeFails = false;  // close_range fails with ENOSYS, as before Linux 5.9
};

// What execve is given for a brisktune-cli run: `program` ("": the one in the program
// folder) with `arguments`, and the test's environment with TMPDIR `tmpdir` (none when
// empty). Built before fork; the pointers point into the record, which is not copied.
struct CliCommand {
    CliCommand(const std::string& program, const std::vector<std::string>& arguments, const std::string& tmpdir);
    CliCommand(const CliCommand&) = delete;
    CliCommand& operator=(const CliCommand&) = delete;
    char** argv() { return argvPointers.data(); }
    char** env() { return envPointers.data(); }

private:
    std::vector<std::string> arguments_, environment_;
    std::vector<char*> argvPointers, envPointers;
};

// Runs `program` with `arguments` and collects its output.
CliRun RunCli(const std::vector<std::string>& arguments, const CliRunOptions& options = {});

// True when the file starts like an MP3 (an ID3 tag or an MPEG audio frame sync).
bool LooksLikeMp3(const std::string& path);
