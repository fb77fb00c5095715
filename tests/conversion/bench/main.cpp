// brisktune_tags_bench SOURCE MP3 RUNS: times WriteMp3Tags alone, carrying the tags of
// SOURCE into a fresh copy of the untagged MP3 each run; prints the median and the
// fastest in seconds (bench/tags-benchmark.sh runs it).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/mp3_tags.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: brisktune_tags_bench SOURCE MP3 RUNS\n");
        return 2;
    }
    const std::string source = argv[1], mp3 = argv[2];
    const int runs = atoi(argv[3]);
    const std::string copy = mp3 + ".bench.mp3";
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        std::error_code code;
        std::filesystem::copy_file(mp3, copy, std::filesystem::copy_options::overwrite_existing, code);
        if (code) {
            fprintf(stderr, "cannot copy %s: %s\n", mp3.c_str(), code.message().c_str());
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        std::string notes = WriteMp3Tags(source, copy);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!notes.empty()) {
            fprintf(stderr, "%s\n", notes.c_str());
            return 1;
        }
    }
    std::filesystem::remove(copy);
    if (seconds.empty())
        return 2;
    std::sort(seconds.begin(), seconds.end());
    printf("%.4f %.4f\n", seconds[seconds.size() / 2], seconds.front());
    return 0;
}
