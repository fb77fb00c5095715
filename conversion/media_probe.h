// What a source file holds, read with libavformat before anything is decoded, and
// the copy of its AAC track into an audio-only MP4 for faad. This is the one adapter
// over libavformat: no other file includes it.
//
// libavformat only reads containers here: nothing is decoded by libavcodec (faad is
// the decoder), and the copy moves the AAC packets unchanged. Everything runs on the
// caller's thread; the records are the caller's and hold no libavformat object.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// One track of the container.
struct MediaTrack {
    int streamIndex = -1;     // libavformat's stream number
    int trackId = 0;          // the container's own number for it (an MP4's track ID)
    bool audio = false;       // an audio track (else video, subtitles, data ...)
    bool picture = false;     // cover art, which libavformat shows as a video stream but
                              // an MP4 keeps in its tags ("covr"), not as a track
    std::string codec;        // libavformat's short codec name: "aac", "alac", "mp3", "h264" ...
    bool aac = false;         // AAC audio (LC, HE, ...), what faad decodes
    bool sbr = false;         // its configuration signals SBR (HE-AAC, HE-AAC v2)
    int32_t sampleRate = 0;   // Hz, as the container or the stream header says; 0 unknown
    int32_t channels = 0;     // as the container or the stream header says; 0 unknown
    int64_t sampleCount = 0;  // samples per channel the track holds at sampleRate
                              // (AAC: frames x 1,024, priming and padding included); 0 unknown

    // sampleCount in seconds; 0 unknown.
    double countedSeconds() const
    {
        return sampleRate > 0 && sampleCount > 0 ? static_cast<double>(sampleCount) / sampleRate : 0;
    }
};

enum class MediaKind {
    Aac,         // holds AAC audio that faad can be given (decodeTrack is set)
    NoAudio,     // a media file without any audio track
    OtherAudio,  // audio, but no AAC track (ALAC, MP3 in an MP4, FLAC ...)
    Mp3File,     // a plain MP3 stream (whatever the file is named)
    NotMedia,    // no container or stream libavformat knows
    Damaged,     // a known container that cannot be read (cut off, broken index)
    Unreadable,  // the file could not be opened or read; error says why
};

// A chapter of the source (an MP4's chapter track or Nero chapters), in seconds of its
// presentation, which is the MP3's own timeline: the MP3 starts where the audio the
// container presents does.
struct MediaChapter {
    double start = 0;
    double end = 0;     // HUGE_VAL for a last chapter whose end the container does not give
    std::string title;  // UTF-8 (bytes that are not, as U+FFFD); "" when it has none
};

// The probe's result: one record, made by ProbeMedia before decoding, that every
// path converting the source may use (the track to decode, its length, whether a
// copy is needed).
struct MediaProbe {
    MediaKind kind = MediaKind::NotMedia;
    std::string container;           // libavformat's demuxer name ("mov,mp4,m4a,3gp,3g2,mj2", "aac", "mp3"); "" unknown
    bool mp4 = false;                // an ISO media file (MP4, M4A, MOV)
    bool adts = false;               // a raw ADTS stream (.aac)
    bool fragmented = false;         // an MP4 of movie fragments ("moof"), as streaming sites serve
    bool wideBoxes = false;          // an MP4 with top-level boxes of 64-bit size
    std::vector<MediaTrack> tracks;  // in the container's order
    int decodeTrack = -1;            // index into tracks of the AAC track to decode (the first); -1 none
    // Whatever faad could not read as it is: its MP4 reader reads unfragmented files
    // with a single track only (cover art does not count) and stops at boxes of 64-bit
    // size, no container but MP4 and ADTS is read, and a track faad decodes at twice its
    // rate (24 kHz or less: SBR, or faad's upsampling) needs the one frame more a copy
    // ends with to give its last frame's end (CopyAudioTrack). Every MP4 is copied all
    // the same (conversion/source_preparation.cpp: faad's own MP4 reader can stall on
    // damaged item sizes), so this says which of them the copy is needed for.
    bool needsCopy = false;
    // The copy is a raw ADTS stream instead of an MP4: faad's MP4 reader refuses a track
    // whose channel layout only a program config element inside the stream gives (6.1,
    // seven channels, as ffmpeg makes it), but it reads that stream raw.
    bool copyAsAdts = false;
    std::string iTunSmpb;                // iTunes' comment of priming, padding and length; "" none
    std::vector<MediaChapter> chapters;  // in order of their start; empty: none
    std::string error;                   // for Unreadable and Damaged: the system's or libavformat's words
};

// Reads the container and its track headers of `path` (a UTF-8 path; any name,
// ':' included). For a raw ADTS stream it reads every frame header to count the
// samples, since such a stream has no count in a header. Never decodes audio.
MediaProbe ProbeMedia(const std::string& path);

// The track to decode, or null when there is none.
const MediaTrack* DecodedTrack(const MediaProbe& probe);

// What a source that cannot be converted is, in words that follow its name: "holds
// no audio track", "holds ALAC audio, not AAC", "is an MP3 file, not AAC", "is not a
// media file", "is damaged (...)", "cannot be read: Permission denied". "" for Aac.
std::string DescribeUnconvertible(const MediaProbe& probe);

// Copies the packets of the probe's decodeTrack, unchanged and all of them (the
// container's edit list is not applied: faad reads every frame from the first), from
// `sourcePath` into a new audio-only MP4 at `copyPath` (replaced when it exists), or
// with copyAsAdts into a raw ADTS stream, and writes the last packet once more after
// them: faad holds the output of every frame back until the next one, and with SBR
// part of the last frame's audio comes out only then. *packets (when given) receives
// the number of the track's packets. Returns "" on success, else the reason (e.g. "No
// space left on device"); a failed copy is removed.
std::string CopyAudioTrack(const std::string& sourcePath, const MediaProbe& probe, const std::string& copyPath,
                           int64_t* packets = nullptr);
