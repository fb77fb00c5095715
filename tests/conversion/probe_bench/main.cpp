// The probe of a source and, when it needs one, the copy of its AAC track, as a
// conversion does them before decoding; for bench/probe-benchmarks.sh.
//   probe_copy_bench <source> <copy path>
// Prints the track found and whether it was copied; exits 1 when the source holds no
// AAC audio or the copy fails.
#include <stdio.h>

#include <string>

#include "conversion/media_probe.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: probe_copy_bench <source> <copy path>\n");
        return 2;
    }
    MediaProbe probe = ProbeMedia(argv[1]);
    const MediaTrack* track = DecodedTrack(probe);
    if (!track) {
        fprintf(stderr, "%s %s\n", argv[1], DescribeUnconvertible(probe).c_str());
        return 1;
    }
    if (probe.needsCopy) {
        std::string failure = CopyAudioTrack(argv[1], probe, argv[2]);
        if (!failure.empty()) {
            fprintf(stderr, "copy of %s: %s\n", argv[1], failure.c_str());
            return 1;
        }
    }
    printf("track %d of %zu: %s, %d Hz, %d channels, %lld samples%s\n", probe.decodeTrack, probe.tracks.size(),
           track->codec.c_str(), track->sampleRate, track->channels, static_cast<long long>(track->sampleCount),
           probe.needsCopy ? ", copied" : "");
    return 0;
}
