// Small helpers shared by the test executables.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh, empty folder for one test, removed with everything in it when the
// object goes. Its path ends in '/'.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;  // ends in '/'
    std::string file(const std::string& name) const { return path + name; }
};

// Whole-file helpers; they fail the current test on an I/O error.
std::vector<uint8_t> readFile(const std::string& path);
std::string readText(const std::string& path);  // the bytes of readFile as a string
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

// Path of a committed fixture under tests/data/.
std::string fixture(const std::string& name);

// Copies the file `from` to `to` (its folders made, a file there replaced) and returns
// `to`; copyFixture copies the fixture `name`. They fail the current test on an error.
std::string copyFile(const std::string& from, const std::string& to);
std::string copyFixture(const std::string& name, const std::string& to);

// Runs `prepare`, then `work`, in a forked child and returns the text `work` returned;
// "SETUP " + what `prepare` returned when that is not "" (`work` then does not run),
// or the failure of the pipe or the fork. For what the test's own process must not
// do: change its user, its mounts, its environment.
std::string RunInChild(const std::function<std::string()>& prepare, const std::function<std::string()>& work);

// Runs `work` in a forked child as a user without privileges and returns its text:
// as root the child first becomes user and group nobody (65534), since root may read
// and write anything; as anyone else it runs as that user. "SETUP cannot become
// nobody: ..." or a fork failure when it could not run. For tests of what a refused user meets; the
// files it is to reach must be open to others (a TempDir is not, until chmod).
std::string RunUnprivileged(const std::function<std::string()>& work);

}  // namespace testsupport
