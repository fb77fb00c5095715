// A stand-in child for the decoder runner's tests: it does one thing the test asks
// for and reports on standard output.
//   write <bytes>     writes <bytes> bytes: byte i is (i * 7 + i / 65536) mod 256
//   forever           writes lines until it is killed
//   linger            prints its process id, closes its output, then sleeps 60 s
//   fds               prints the numbers of its open descriptors, blank-separated
//   stdin             prints "null" when standard input is /dev/null and reads as empty
//   nice              prints its niceness
//   same-pipe         prints "same" when standard output and error are one pipe
//   both              writes "out" to standard output and "err" to standard error
//   args <a>...       prints every argument after "args", each followed by a NUL byte
//   exit <code>       exits with <code>
//   signals           prints the SigBlk and SigIgn lines of /proc/self/status
// Run as the decoder (a link named faad to it: faad -d -o <wav> -- <source>), it writes
// its process id into <its path>.pid and does what <its path>.plan says:
//   chatter           writes a WAV header, then one byte to standard error every 0.1 ms
//                     for ever
//   silent            writes nothing and sleeps for ever
//   steady <ms> <n>   writes a WAV header, then 4,096 bytes of audio every <ms> ms, <n>
//                     times, then exits
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

static int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

static int say(const std::string& text)
{
    return writeAll(1, text.data(), text.size());
}

static void sleepMicroseconds(long us)
{
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// A WAV header of 44.1 kHz 16-bit stereo that leaves its lengths open, as faad's does
// until it is done.
static std::vector<char> wavHeader()
{
    std::vector<char> h(44, '\0');
    auto put = [&h](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h[at + i] = static_cast<char>(value >> (8 * i));
    };
    memcpy(h.data(), "RIFF", 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, 44100, 4);
    put(28, 44100 * 4, 4);
    put(32, 4, 2);
    put(34, 16, 2);
    memcpy(h.data() + 36, "data", 4);
    return h;
}

// The decoder's stand-in: faad -d -o <wav> -- <source>.
static int actAsDecoder(const std::string& self, const char* wavPath)
{
    {
        std::ofstream pid(self + ".pid");
        pid << getpid();
        if (!pid.flush())
            return 1;
    }
    std::ifstream planFile(self + ".plan");
    std::string mode;
    long ms = 0, count = 0;
    if (!(planFile >> mode))
        return 2;
    if (mode == "silent") {
        for (;;)
            pause();
    }
    const int wav = open(wavPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::vector<char> header = wavHeader();
    if (wav < 0 || writeAll(wav, header.data(), header.size()) != 0)
        return 1;
    if (mode == "chatter") {
        for (;;) {
            if (writeAll(2, ".", 1) != 0)
                return 1;
            sleepMicroseconds(100);
        }
    }
    if (mode == "steady" && planFile >> ms >> count) {
        const std::vector<char> audio(4096, '\0');
        for (long i = 0; i < count; ++i) {
            sleepMicroseconds(ms * 1000);
            if (writeAll(wav, audio.data(), audio.size()) != 0)
                return 1;
        }
        return close(wav) == 0 ? 0 : 1;
    }
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (argc == 6 && strcmp(argv[1], "-d") == 0 && strcmp(argv[2], "-o") == 0)
        return actAsDecoder(argv[0], argv[3]);
    const std::string mode = argv[1];
    if (mode == "write" && argc == 3) {
        const long total = atol(argv[2]);
        std::string block(65536, '\0');
        for (long done = 0; done < total;) {
            const long n = total - done < 65536 ? total - done : 65536;
            for (long i = 0; i < n; ++i)
                block[i] = static_cast<char>(((done + i) * 7 + (done + i) / 65536) % 256);
            if (writeAll(1, block.data(), static_cast<size_t>(n)) != 0)
                return 1;
            done += n;
        }
        return 0;
    }
    if (mode == "forever") {
        for (;;)
            if (say("decoding ...\n") != 0)
                return 1;
    }
    if (mode == "linger") {
        say(std::to_string(getpid()));
        close(1);
        close(2);
        sleep(60);
        return 0;
    }
    if (mode == "fds") {
        DIR* dir = opendir("/proc/self/fd");
        if (!dir)
            return 1;
        std::string list;
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(dir))
                continue;
            list += std::string(e->d_name) + " ";
        }
        closedir(dir);
        return say(list);
    }
    if (mode == "stdin") {
        struct stat in {
        }, null{};
        char c;
        const bool isNull = fstat(0, &in) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) &&
                            in.st_rdev == null.st_rdev && read(0, &c, 1) == 0;
        return say(isNull ? "null" : "other");
    }
    if (mode == "nice") {
        errno = 0;
        const int n = getpriority(PRIO_PROCESS, 0);
        return say(errno ? "error" : std::to_string(n));
    }
    if (mode == "same-pipe") {
        struct stat out {
        }, err{};
        const bool same = fstat(1, &out) == 0 && fstat(2, &err) == 0 && S_ISFIFO(out.st_mode) &&
                          out.st_ino == err.st_ino && out.st_dev == err.st_dev;
        return say(same ? "same" : "different");
    }
    if (mode == "both") {
        if (say("out") != 0)
            return 1;
        return writeAll(2, "err", 3);
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            if (writeAll(1, argv[i], strlen(argv[i]) + 1) != 0)
                return 1;
        return 0;
    }
    if (mode == "signals") {
        FILE* status = fopen("/proc/self/status", "r");
        if (!status)
            return 1;
        char line[256];
        std::string found;
        while (fgets(line, sizeof line, status))
            if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0)
                found += line;
        fclose(status);
        return say(found);
    }
    if (mode == "exit" && argc == 3)
        return atoi(argv[2]);
    return 2;
}
