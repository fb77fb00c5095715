// The real-world inputs every way of converting is tried on (the engine, brisktune-cli
// and the window): the fixtures of tests/data that convert, with their length and tone,
// and those that fail, with the reason that follows the file's name.
#pragma once

struct RealWorldInput {
    const char* fixture;
    double seconds;    // of the source
    double tone;       // Hz; 0 for a file that fails
    const char* says;  // the reason after the file's name, for a file that fails
};

inline constexpr RealWorldInput kRealWorldInputs[] = {
    {"h264-aac.mp4", 3.0, 770, nullptr},
    {"audio-first-mpeg4.mp4", 3.0, 587.33, nullptr},
    {"two-audio-tracks.m4a", 3.0, 392, nullptr},
    {"tone-96000-stereo.m4a", 2.0, 1000, nullptr},
    {"tone-48000-7.1.m4a", 2.0, 660, nullptr},
    {"tone-48000-6.1.m4a", 2.0, 660, nullptr},
    {"fragmented.m4a", 2.0, 880, nullptr},
    {"alac.m4a", 0, 0, " cannot be converted: it holds ALAC audio, not AAC"},
    {"video-only.mp4", 0, 0, " cannot be converted: it holds no audio track"},
    {"mp3-named.m4a", 0, 0, " cannot be converted: it is an MP3 file, not AAC"},
    {"truncated-multitrack.mp4", 0, 0,
     " could not be decoded: it is damaged (Invalid data found when processing input)"},
    {"faststart-half.m4a", 0, 0, " is damaged: the decoder stopped before its end, so its MP3 would be cut short"},
};
