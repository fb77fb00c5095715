#include "conversion/media_probe.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include "conversion/id3_header.h"
#include "conversion/valid_utf8.h"

namespace {

// An AAC frame holds 1,024 samples per channel at the core rate.
constexpr int64_t kAacFrameSamples = 1024;

// Below this probe score (of 100) libavformat only guessed the container from a few
// bytes that happened to fit: random data under an .m4a name is no media file.
constexpr int kLeastProbeScore = AVPROBE_SCORE_MAX / 4;

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (av_strerror(code, text, sizeof text) < 0)
        snprintf(text, sizeof text, "error %d", code);
    return text;
}

// libavformat reads only local files here; "file:" keeps a name such as "a:b.m4a"
// from being taken for a protocol.
std::string fileUrl(const std::string& path)
{
    return "file:" + path;
}

// Frees the context (and the options) however the function is left.
struct InputContext {
    AVFormatContext* context = nullptr;
    ~InputContext()
    {
        if (context)
            avformat_close_input(&context);
    }
};

struct Dictionary {
    AVDictionary* entries = nullptr;
    ~Dictionary() { av_dict_free(&entries); }
};

// Opens `path` for reading its container; 0 or libavformat's error code. Packets come
// as the file holds them: an MP4's edit list is read by aac_timing, not applied here.
int openInput(const std::string& path, InputContext& input)
{
    // The library would print its complaints about damaged files on standard error;
    // the caller reports in its own words instead.
    av_log_set_level(AV_LOG_QUIET);
    Dictionary options;
    int status = av_dict_set(&options.entries, "protocol_whitelist", "file", 0);
    if (status >= 0)
        status = av_dict_set(&options.entries, "ignore_editlist", "1", 0);
    // Every picture of the tags (an MP4's covr, an ID3v2 tag's APIC) becomes a stream,
    // and past 1,000 streams, the library's default, the file could not be opened at
    // all. Only the audio track is wanted here (the pictures are carried by the tags);
    // the file's own size bounds how many there can be.
    if (status >= 0)
        status = av_dict_set_int(&options.entries, "max_streams", INT_MAX, 0);
    if (status < 0)
        return status;
    return avformat_open_input(&input.context, fileUrl(path).c_str(), nullptr, &options.entries);
}

bool startsLikeIsoMedia(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[8];
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (got < sizeof head)
        return false;
    for (const char* box : {"ftyp", "moov", "mdat", "free", "wide", "skip"})
        if (memcmp(head + 4, box, 4) == 0)
            return true;
    return false;
}

// What the top-level boxes of an ISO media file show that faad's MP4 reader cannot
// read: movie fragments ("moof" boxes, as streaming sites serve files), and boxes of
// 64-bit size (some phones write every file so).
struct TopLevelBoxes {
    bool fragments = false;
    bool wideSizes = false;
    bool indexCut = false;  // the file ends inside its moov box (the index of its tracks)
};

TopLevelBoxes walkTopLevel(const std::string& path)
{
    TopLevelBoxes found;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return found;
    uint64_t fileSize = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        fileSize = static_cast<uint64_t>(std::max<off_t>(0, ftello(file)));
    uint64_t offset = 0;
    // A bound on the walk: a damaged file of tiny boxes ends it early, not never.
    for (int boxes = 0; !found.fragments && boxes < 100000; ++boxes) {
        unsigned char head[16];
        if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8)
            break;
        uint64_t size = (uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        if (size == 1) {
            if (fread(head + 8, 1, 8, file) != 8)
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
            found.wideSizes = true;
        }
        found.fragments = memcmp(head + 4, "moof", 4) == 0;
        if (size < 8)
            break;  // 0 runs to the end of the file; less is damage
        if (offset + size > fileSize) {
            found.indexCut = memcmp(head + 4, "moov", 4) == 0;
            break;
        }
        offset += size;
    }
    fclose(file);
    return found;
}

// The samples of one ADTS frame header at `data`, with its rate and channel
// configuration; 0 when the bytes are no ADTS header.
int64_t adtsFrameSamples(const uint8_t* data, int size, int32_t* rate, int32_t* channels)
{
    static constexpr int32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
    if (size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)
        return 0;
    const int rateIndex = (data[2] >> 2) & 0x0F;
    if (rateIndex >= 13)
        return 0;
    *rate = kRates[rateIndex];
    *channels = ((data[2] & 0x01) << 2) | (data[3] >> 6);
    const int rawBlocks = (data[6] & 0x03) + 1;
    return rawBlocks * kAacFrameSamples;
}

// True when the file at `path` is, after an ID3v2 tag if it has one, nothing but whole
// ADTS frames, at least one: a stream too short for libavformat to be sure of (it
// gives a stream of one or two frames a low score). Only small files are read.
bool wholeAdtsChain(const std::string& path)
{
    constexpr size_t kMostBytes = 64 * 1024;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes(kMostBytes + 1);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);  // read-only: nothing is lost when closing fails
    if (bytes.size() > kMostBytes)
        return false;
    size_t at = static_cast<size_t>(Id3v2TagBytes(bytes.data(), bytes.size()));
    int frames = 0;
    while (at < bytes.size()) {
        const uint8_t* header = bytes.data() + at;
        int32_t rate = 0, channels = 0;
        const size_t left = bytes.size() - at;
        if (adtsFrameSamples(header, static_cast<int>(std::min<size_t>(left, 7)), &rate, &channels) == 0)
            return false;
        const size_t length = (size_t(header[3] & 0x03) << 11) | (size_t(header[4]) << 3) | (header[5] >> 5);
        if (length < 7 || length > left)
            return false;
        at += length;
        ++frames;
    }
    return frames > 0 && at == bytes.size();
}

// Reads every packet of the raw stream and sums its frames' samples.
void countAdtsSamples(AVFormatContext* context, MediaTrack& track)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    int64_t samples = 0;
    int32_t rate = 0, channels = 0;
    while (av_read_frame(context, packet) >= 0) {
        int32_t frameRate = 0, frameChannels = 0;
        const int64_t frame = adtsFrameSamples(packet->data, packet->size, &frameRate, &frameChannels);
        av_packet_unref(packet);
        // A stream damaged part-way counts what lies before the damage: the decoder
        // cannot get further either.
        if (frame == 0)
            break;
        if (rate == 0) {
            rate = frameRate;
            channels = frameChannels;
        }
        samples += frame;
    }
    av_packet_free(&packet);
    track.sampleRate = rate;
    if (channels > 0)
        track.channels = channels;
    track.sampleCount = samples;
}

MediaTrack describeStream(const AVFormatContext* context, const AVStream* stream)
{
    const AVCodecParameters* parameters = stream->codecpar;
    MediaTrack track;
    track.streamIndex = stream->index;
    track.trackId = stream->id;
    track.audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
    track.codec = avcodec_get_name(parameters->codec_id);
    track.aac = track.audio && parameters->codec_id == AV_CODEC_ID_AAC;
    track.sbr = track.aac && (parameters->profile == FF_PROFILE_AAC_HE || parameters->profile == FF_PROFILE_AAC_HE_V2);
    track.picture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    if (track.audio) {
        track.sampleRate = parameters->sample_rate > 0 ? parameters->sample_rate : 0;
        track.channels = parameters->ch_layout.nb_channels > 0 ? parameters->ch_layout.nb_channels : 0;
    }
    double seconds = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0)
        seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
    // A header may claim anything; a length beyond a year is no length.
    if (!(seconds > 0 && seconds < 366.0 * 24 * 3600))
        seconds = 0;
    if (track.audio && track.sampleRate > 0) {
        if (track.aac && stream->nb_frames > 0 && stream->nb_frames < (INT64_MAX / kAacFrameSamples))
            track.sampleCount = stream->nb_frames * kAacFrameSamples;
        else
            track.sampleCount = llround(seconds * track.sampleRate);
    }
    return track;
}

void decide(MediaProbe& probe)
{
    const auto realTracks =
        std::count_if(probe.tracks.begin(), probe.tracks.end(), [](const MediaTrack& t) { return !t.picture; });
    for (size_t i = 0; i < probe.tracks.size(); ++i) {
        if (probe.tracks[i].aac) {
            probe.kind = MediaKind::Aac;
            probe.decodeTrack = static_cast<int>(i);
            // faad reads a raw ADTS stream, and an MP4 whose only track is this one, in
            // no fragments and no boxes of 64-bit size. At a rate of 24 kHz or less it
            // decodes at twice the rate (SBR, or its own upsampling where there is none),
            // and the end of the last frame comes out only with one frame more.
            const bool readable = probe.mp4 && !probe.fragmented && !probe.wideBoxes && realTracks == 1;
            const bool doubled =
                probe.tracks[i].sbr || (probe.tracks[i].sampleRate > 0 && probe.tracks[i].sampleRate <= 24000);
            probe.needsCopy = !probe.adts && (!readable || doubled);
            // A layout that only a program config element describes: seven channels, or
            // a count the container's header leaves open (libavformat then says 0).
            probe.copyAsAdts = !probe.adts && (probe.tracks[i].channels == 7 || probe.tracks[i].channels == 0);
            probe.needsCopy = probe.needsCopy || probe.copyAsAdts;
            return;
        }
    }
    const bool anyAudio =
        std::any_of(probe.tracks.begin(), probe.tracks.end(), [](const MediaTrack& t) { return t.audio; });
    if (probe.container == "mp3" && anyAudio)
        probe.kind = MediaKind::Mp3File;
    else if (anyAudio)
        probe.kind = MediaKind::OtherAudio;
    else if (!probe.tracks.empty())
        probe.kind = MediaKind::NoAudio;
    else
        probe.kind = probe.mp4 ? MediaKind::Damaged : MediaKind::NotMedia;
    if (probe.kind == MediaKind::Damaged)
        probe.error = "it lists no tracks";
}

// The container's chapters in order of their start, each ending where the next
// starts (or where it says, for the last); chapters of no length are left out.
std::vector<MediaChapter> chaptersOf(const AVFormatContext* context)
{
    std::vector<MediaChapter> chapters;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter* chapter = context->chapters[i];
        if (!chapter || chapter->time_base.den <= 0)
            continue;
        MediaChapter c;
        c.start = static_cast<double>(chapter->start) * av_q2d(chapter->time_base);
        // A list of starts alone (Nero's chpl) leaves the ends unknown: the last chapter
        // then runs to the end of the audio.
        c.end =
            chapter->end == AV_NOPTS_VALUE ? HUGE_VAL : static_cast<double>(chapter->end) * av_q2d(chapter->time_base);
        // A title in another encoding (as some tools write Nero's list) would make a file
        // name and a tag of bytes that are no text.
        if (const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0))
            c.title = ValidUtf8(title->value ? title->value : "");
        if (std::isfinite(c.start) && c.start >= 0)
            chapters.push_back(c);
    }
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const MediaChapter& a, const MediaChapter& b) { return a.start < b.start; });
    for (size_t i = 0; i + 1 < chapters.size(); ++i)
        chapters[i].end = chapters[i + 1].start;
    chapters.erase(
        std::remove_if(chapters.begin(), chapters.end(), [](const MediaChapter& c) { return !(c.end > c.start); }),
        chapters.end());
    return chapters;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

MediaProbe ProbeMedia(const std::string& path)
{
    MediaProbe probe;
    FILE* readable = fopen(path.c_str(), "rb");
    if (!readable) {
        probe.kind = MediaKind::Unreadable;
        probe.error = strerror(errno);
        return probe;
    }
    fclose(readable);

    InputContext input;
    int status = openInput(path, input);
    if (status < 0) {
        if (status == AVERROR_INVALIDDATA || status == AVERROR_EOF) {
            // Known by its first box, but its index cannot be read: cut off or broken.
            probe.kind = startsLikeIsoMedia(path) ? MediaKind::Damaged : MediaKind::NotMedia;
            probe.mp4 = probe.kind == MediaKind::Damaged;
            probe.error = errorText(status);
        } else {
            probe.kind = MediaKind::Unreadable;
            probe.error = errorText(status);
        }
        return probe;
    }
    AVFormatContext* context = input.context;
    probe.container = context->iformat && context->iformat->name ? context->iformat->name : "";
    probe.mp4 = probe.container.rfind("mov,", 0) == 0;
    probe.adts = probe.container == "aac";
    const TopLevelBoxes boxes = probe.mp4 ? walkTopLevel(path) : TopLevelBoxes{};
    probe.fragmented = boxes.fragments;
    probe.wideBoxes = boxes.wideSizes;
    if (context->probe_score < kLeastProbeScore && !probe.mp4 && !(probe.adts && wholeAdtsChain(path))) {
        probe.kind = MediaKind::NotMedia;
        return probe;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i)
        probe.tracks.push_back(describeStream(context, context->streams[i]));
    probe.chapters = chaptersOf(context);
    if (const AVDictionaryEntry* smpb = av_dict_get(context->metadata, "iTunSMPB", nullptr, 0))
        probe.iTunSmpb = smpb->value ? smpb->value : "";
    if (probe.adts && probe.tracks.size() == 1 && probe.tracks[0].aac) {
        countAdtsSamples(context, probe.tracks[0]);
        // A stream whose first frame is no ADTS frame was only taken for one.
        if (probe.tracks[0].sampleCount == 0) {
            probe.tracks.clear();
            probe.kind = MediaKind::NotMedia;
            return probe;
        }
    }
    decide(probe);
    // What is left of a cut index may list no track, or lose the audio one: the cut is
    // the reason then.
    if (boxes.indexCut && (probe.kind == MediaKind::Damaged || probe.kind == MediaKind::NoAudio)) {
        probe.kind = MediaKind::Damaged;
        probe.error = "the file ends inside the index of its tracks";
    }
    return probe;
}

const MediaTrack* DecodedTrack(const MediaProbe& probe)
{
    if (probe.decodeTrack < 0 || probe.decodeTrack >= static_cast<int>(probe.tracks.size()))
        return nullptr;
    return &probe.tracks[static_cast<size_t>(probe.decodeTrack)];
}

std::string DescribeUnconvertible(const MediaProbe& probe)
{
    switch (probe.kind) {
    case MediaKind::Aac:
        return "";
    case MediaKind::NoAudio:
        return "holds no audio track";
    case MediaKind::OtherAudio:
        for (const MediaTrack& track : probe.tracks) {
            if (!track.audio)
                continue;
            // libavformat joins a name's words with '_' ("amr_nb"); people write AMR-NB.
            std::string name = upper(track.codec);
            std::replace(name.begin(), name.end(), '_', '-');
            return "holds " + name + " audio, not AAC";
        }
        return "holds no AAC audio";
    case MediaKind::Mp3File:
        return "is an MP3 file, not AAC";
    case MediaKind::NotMedia:
        return "is not a media file";
    case MediaKind::Damaged:
        return "is damaged (" + probe.error + ")";
    case MediaKind::Unreadable:
        return "cannot be read: " + probe.error;
    }
    return "is not a media file";
}

std::string CopyAudioTrack(const std::string& sourcePath, const MediaProbe& probe, const std::string& copyPath,
                           int64_t* packets)
{
    if (packets)
        *packets = 0;
    const MediaTrack* track = DecodedTrack(probe);
    if (!track)
        return "it holds no AAC audio";
    InputContext input;
    int status = openInput(sourcePath, input);
    if (status < 0)
        return errorText(status);
    AVFormatContext* in = input.context;
    if (track->streamIndex < 0 || static_cast<unsigned>(track->streamIndex) >= in->nb_streams)
        return "its tracks changed while it was read";
    AVStream* inStream = in->streams[track->streamIndex];
    // The demuxer then skips the other tracks' data instead of handing it out.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != track->streamIndex)
            in->streams[i]->discard = AVDISCARD_ALL;

    AVFormatContext* out = nullptr;
    status = avformat_alloc_output_context2(&out, nullptr, probe.copyAsAdts ? "adts" : "mp4", nullptr);
    if (status < 0 || !out)
        return errorText(status < 0 ? status : AVERROR(ENOMEM));
    std::string failure;
    AVPacket* packet = av_packet_alloc();
    AVStream* outStream = avformat_new_stream(out, nullptr);
    Dictionary options;
    if (!packet || !outStream) {
        failure = errorText(AVERROR(ENOMEM));
    } else if ((status = avcodec_parameters_copy(outStream->codecpar, inStream->codecpar)) < 0) {
        failure = errorText(status);
    } else if ((status = av_dict_set(&options.entries, "protocol_whitelist", "file", 0)) < 0) {
        failure = errorText(status);
    } else {
        // The muxer chooses the sample entry ("mp4a") or writes headers itself.
        outStream->codecpar->codec_tag = 0;
        outStream->time_base = inStream->time_base;
        status = avio_open2(&out->pb, fileUrl(copyPath).c_str(), AVIO_FLAG_WRITE, nullptr, &options.entries);
        if (status < 0)
            failure = errorText(status);
    }
    if (failure.empty() && (status = avformat_write_header(out, nullptr)) < 0)
        failure = errorText(status);
    bool headerWritten = failure.empty();
    AVPacket* lastPacket = av_packet_alloc();
    if (!lastPacket && failure.empty())
        failure = errorText(AVERROR(ENOMEM));
    int64_t copied = 0;
    while (failure.empty()) {
        status = av_read_frame(in, packet);
        // The end of the file, or damage part-way: what was read is copied, and the
        // decoded length tells the caller whether it is all of the track.
        if (status < 0)
            break;
        if (packet->stream_index != track->streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        av_packet_rescale_ts(packet, inStream->time_base, outStream->time_base);
        packet->stream_index = outStream->index;
        packet->pos = -1;
        av_packet_unref(lastPacket);
        if ((status = av_packet_ref(lastPacket, packet)) < 0) {
            failure = errorText(status);
            break;
        }
        status = av_write_frame(out, packet);
        av_packet_unref(packet);
        if (status < 0)
            failure = errorText(status);
        else
            ++copied;
    }
    if (failure.empty() && copied > 0) {
        // The last frame once more, one frame later: only what faad decodes after it
        // brings out the end of the last real frame.
        const int64_t step = lastPacket->duration > 0 ? lastPacket->duration : 1;
        if (lastPacket->pts != AV_NOPTS_VALUE)
            lastPacket->pts += step;
        if (lastPacket->dts != AV_NOPTS_VALUE)
            lastPacket->dts += step;
        if ((status = av_write_frame(out, lastPacket)) < 0)
            failure = errorText(status);
    }
    av_packet_free(&lastPacket);
    if (packets)
        *packets = copied;
    if (headerWritten && (status = av_write_trailer(out)) < 0 && failure.empty())
        failure = errorText(status);
    if (out->pb) {
        if (out->pb->error < 0 && failure.empty())
            failure = errorText(out->pb->error);
        if ((status = avio_closep(&out->pb)) < 0 && failure.empty())
            failure = errorText(status);
    }
    av_packet_free(&packet);
    avformat_free_context(out);
    // Only a file this copy made is removed, never a device or folder of that name.
    std::error_code statusError;
    if (!failure.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(copyPath, statusError)))
        remove(copyPath.c_str());
    return failure;
}
