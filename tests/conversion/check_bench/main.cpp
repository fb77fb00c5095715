// The check every MP3 passes before it takes its name, timed alone; for
// bench/run-benchmarks.sh.
//   mp3_check_bench <mp3> <kbit/s> <runs>
// Prints the median seconds of one check and what it found ("" when the MP3 holds).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "conversion/mp3_check.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: mp3_check_bench <mp3> <kbit/s> <runs>\n");
        return 2;
    }
    Mp3Expectation expect;
    expect.kbps = static_cast<uint32_t>(atoi(argv[2]));
    expect.checkLength = false;  // the length is the engine's to know; the walk is what costs
    const int runs = atoi(argv[3]) > 0 ? atoi(argv[3]) : 1;
    std::vector<double> seconds;
    std::string problem;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        problem = CheckMp3(argv[1], expect);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    printf("check %.4f s \"%s\"\n", seconds[seconds.size() / 2], problem.c_str());
    return problem.empty() ? 0 : 1;
}
