// ReadWavLayout: the chunks of a RIFF "WAVE" file, read with stdio.
#include "wavfile/wav_layout.h"

#include <stdio.h>
#include <string.h>
#include <sys/types.h>

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr uint32_t kBasicFormatBytes = 16;
constexpr uint32_t kExtensibleFormatBytes = 40;

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to `count` bytes at `offset`; returns how many the file held there.
size_t readAt(FILE* file, uint64_t offset, uint8_t* out, size_t count)
{
    if (offset > static_cast<uint64_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;
    return fread(out, 1, count, file);
}

// The format of a "fmt " chunk of `size` bytes, of which `fmt` holds what the file has
// from the chunk's start on (`got` bytes, at most 40, which may run into the next chunk).
bool readFormat(const uint8_t* fmt, size_t got, uint32_t size, WavLayout* layout)
{
    if (size < kBasicFormatBytes || got < kBasicFormatBytes)
        return false;
    layout->formatTag = le16(fmt);
    layout->channels = le16(fmt + 2);
    layout->sampleRate = le32(fmt + 4);
    layout->byteRate = le32(fmt + 8);
    layout->blockAlign = le16(fmt + 12);
    layout->bitsPerSample = le16(fmt + 14);
    if (got >= kBasicFormatBytes + 2)
        layout->extraSize = le16(fmt + 16);
    if (layout->formatTag == kWavFormatExtensible) {
        // The sub-format GUID's first field is the format tag it stands for.
        if (size < kExtensibleFormatBytes || got < kExtensibleFormatBytes || le32(fmt + 24) != kWavFormatPcm)
            return false;
        layout->channelMask = le32(fmt + 20);
    } else if (layout->formatTag != kWavFormatPcm) {
        return false;
    }
    return layout->channels > 0 && layout->sampleRate > 0 && layout->blockAlign > 0;
}

bool readLayout(FILE* file, WavLayout* layout)
{
    uint8_t head[12];
    if (readAt(file, 0, head, sizeof head) != sizeof head || memcmp(head, "RIFF", 4) != 0 ||
        memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    layout->riffSize = le32(head + 4);

    bool haveFormat = false;
    for (uint64_t offset = sizeof head;;) {
        uint8_t header[kChunkHeaderBytes];
        if (readAt(file, offset, header, sizeof header) != sizeof header)
            return false;
        const uint32_t size = le32(header + 4);
        if (!haveFormat && memcmp(header, "fmt ", 4) == 0) {
            uint8_t fmt[kExtensibleFormatBytes] = {};
            const size_t got = readAt(file, offset + sizeof header, fmt, sizeof fmt);
            if (!readFormat(fmt, got, size, layout))
                return false;
            haveFormat = true;
        } else if (haveFormat && memcmp(header, "data", 4) == 0) {
            layout->dataOffset = offset + sizeof header;
            layout->declaredDataBytes = size;
            break;
        }
        offset += sizeof header + static_cast<uint64_t>(size) + (size & 1);
    }

    // A decoder that stopped early leaves the declared size behind the file's end.
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(file);
    if (end < 0)
        return false;
    const uint64_t present =
        static_cast<uint64_t>(end) > layout->dataOffset ? static_cast<uint64_t>(end) - layout->dataOffset : 0;
    layout->dataBytes = present < layout->declaredDataBytes ? present : layout->declaredDataBytes;
    return true;
}

}  // namespace

bool ReadWavLayout(const std::string& path, WavLayout* layout)
{
    *layout = WavLayout();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    const bool found = readLayout(file, layout);
    fclose(file);
    if (!found)
        *layout = WavLayout();
    return found;
}
