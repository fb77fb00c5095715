// The Info/Xing tag frame: written over the frame LAME reserved at the file's start.
#include <cstdio>

#include "lame_enc/stream_record.h"

namespace {

// Larger than any MPEG audio layer III frame (1,441 bytes at 320 kbit/s, 32 kHz).
constexpr size_t kTagCapacity = 2880;

BE_ERR writeTag(BEStream* stream, const char* fileName)
{
    if (!stream->flushed)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;  // the tag describes the finished stream
    unsigned char frame[kTagCapacity];
    const size_t size = lame_get_lametag_frame(stream->lame, frame, sizeof frame);
    if (size > sizeof frame)
        return BE_ERR_BUFFER_TOO_SMALL;
    if (size == 0)
        return BE_ERR_SUCCESSFUL;  // LAME turned the tag off: nothing was reserved
    FILE* file = std::fopen(fileName, "r+b");
    if (!file)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    const bool written = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(frame, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_FORMAT_PARAMETERS;
}

// The MPEG-1 bitrates, lowest first; the tag needs 192 bytes (side information and
// LAME's Xing header with its extension).
constexpr uint32_t kMpeg1Kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr size_t kTagBytes = 36 + 156;

void put16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

uint16_t crc16(const unsigned char* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// LAME writes no tag when a frame of the stream's bitrate cannot hold it. Its tag is
// then taken from a twin stream with the same settings at the smallest bitrate that
// holds it, given one frame of silence, and what depends on the bitrate is set to the
// stream's own: the lowpass, the bitrate and the preset (LAME's own for a constant
// bitrate). The twin's other settings come from the same bitrate-independent choices.
size_t twinTag(const BEStream& stream, unsigned char* frame, size_t size)
{
    if (stream.config.dwMpegVersion != MPEG1 || stream.config.bEnableVBR)
        return 0;
    const int rate = lame_get_out_samplerate(stream.lame);
    uint32_t kbps = 0;
    for (uint32_t candidate : kMpeg1Kbps)
        if (kbps == 0 && 144u * candidate * 1000u / static_cast<uint32_t>(rate) >= kTagBytes)
            kbps = candidate;
    lame_global_flags* twin = lame_init();
    if (!twin || kbps == 0)
        return 0;
    BE_CONFIG config = stream.config;
    config.dwBitrate = kbps;
    int channels = 0;
    size_t made = 0;
    if (configureLame(twin, config, &channels) == BE_ERR_SUCCESSFUL) {
        short silence[2 * 1152] = {};
        unsigned char out[16384];
        const int perChannel = 1152;
        if (lame_encode_buffer_interleaved(twin, silence, perChannel, out, sizeof out) >= 0 &&
            lame_encode_flush(twin, out, sizeof out) >= 0)
            made = lame_get_lametag_frame(twin, frame, size);
    }
    lame_close(twin);
    if (made < kTagBytes || made > size)
        return 0;
    unsigned char* extension = frame + 36 + 120;
    const double lowpass = lame_get_lowpassfreq(stream.lame) / 100.0 + .5;
    extension[10] = static_cast<unsigned char>(lowpass > 255 ? 255 : lowpass);
    const int brate = lame_get_brate(stream.lame);
    extension[20] = static_cast<unsigned char>(brate >= 255 ? 255 : brate);
    put16(extension + 26, static_cast<unsigned>(brate));
    put16(extension + 34, crc16(frame, 36 + 120 + 34));
    return made;
}

}  // namespace

BE_ERR beWriteInfoTag(HBE_STREAM handle, const char* fileName)
{
    BEStream* stream = liveStream(handle);
    if (!stream)
        return BE_ERR_INVALID_HANDLE;
    BE_ERR result = BE_ERR_SUCCESSFUL;
    if (stream->tagReserved && fileName)
        result = writeTag(stream, fileName);
    if (!destroyStream(stream) && result == BE_ERR_SUCCESSFUL)
        result = BE_ERR_INVALID_HANDLE;
    return result;
}

BE_ERR beInfoTag(HBE_STREAM handle, uint8_t* frame, uint32_t size, uint32_t* frameBytes, uint32_t* reservedBytes)
{
    if (frameBytes)
        *frameBytes = 0;
    if (reservedBytes)
        *reservedBytes = 0;
    BEStream* stream = liveStream(handle);
    if (!stream)
        return BE_ERR_INVALID_HANDLE;
    if (!frame || !frameBytes || !reservedBytes || !stream->tagReserved || !stream->flushed)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // Asked for no bytes, LAME says how long its tag frame is, or 0 when it has none.
    const size_t reserved = lame_get_lametag_frame(stream->lame, nullptr, 0);
    if (reserved > size)
        return BE_ERR_BUFFER_TOO_SMALL;
    if (reserved > 0) {
        if (lame_get_lametag_frame(stream->lame, frame, size) != reserved)
            return BE_ERR_INVALID_FORMAT_PARAMETERS;
        *frameBytes = static_cast<uint32_t>(reserved);
        *reservedBytes = static_cast<uint32_t>(reserved);
        return BE_ERR_SUCCESSFUL;
    }
    const size_t made = twinTag(*stream, frame, size);
    if (made == 0 || made > size)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *frameBytes = static_cast<uint32_t>(made);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beWriteVBRHeader(const char*)
{
    return BE_ERR_INVALID_HANDLE;
}
