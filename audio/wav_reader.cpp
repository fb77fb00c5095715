// OpenWAV, ReadWAV, SeekWAV, CloseWAV: PCM sample data out of a WAV file.
#include "audio/wav_reader.h"

#include "wavfile/wav_layout.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

constexpr double kUnitsPerSecond = 10000000.0;

bool formatAccepted(const WavLayout& f)
{
    if (f.formatTag != kWavFormatPcm)
        return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return false;
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.sampleRate < 2000 || f.sampleRate > 96000)
        return false;
    // The block align sizes every frame and divides every time computation: a
    // zero or inconsistent one is refused rather than trusted.
    return f.blockAlign == uint32_t(f.channels) * f.bitsPerSample / 8;
}

// The "data" chunk's header must lie inside the contents that the RIFF chunk declares
// (they begin after its 8-byte header), and its samples within 32-bit offsets.
bool dataPlaced(const WavLayout& layout)
{
    return layout.dataOffset <= 8 + uint64_t(layout.riffSize) && layout.dataOffset <= UINT32_MAX;
}

WAVEFORMATEX formatOf(const WavLayout& layout)
{
    WAVEFORMATEX format;
    format.wFormatTag = layout.formatTag;
    format.nChannels = layout.channels;
    format.nSamplesPerSec = layout.sampleRate;
    format.nAvgBytesPerSec = layout.byteRate;
    format.nBlockAlign = layout.blockAlign;
    format.wBitsPerSample = layout.bitsPerSample;
    format.cbSize = layout.extraSize;
    return format;
}

}  // namespace

TONEKIT_API WAVHandle* OpenWAV(const char* path, int64_t start, int32_t blockSize)
{
    if (!path || blockSize <= 0)
        return nullptr;
    if (FileSize(path) <= 44)
        return nullptr;

    WavLayout layout;
    if (!ReadWavLayout(path, &layout) || !formatAccepted(layout) || !dataPlaced(layout))
        return nullptr;
    const WAVEFORMATEX format = formatOf(layout);

    auto* handle = static_cast<WAVHandle*>(calloc(1, sizeof(WAVHandle)));
    if (!handle)
        return nullptr;
    handle->format = format;
    handle->dataOffset = static_cast<uint32_t>(layout.dataOffset);
    // As declared, even past the file's end: reading stops where the file does.
    handle->dataSize = layout.declaredDataBytes;

    // Read and update, as the file size is taken: a read-only file is refused.
    handle->file = fopen(path, "rb+");
    handle->buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(blockSize)));
    if (!handle->file || !handle->buffer ||
        fseeko(handle->file, static_cast<off_t>(handle->dataOffset), SEEK_SET) != 0) {
        CloseWAV(handle);
        return nullptr;
    }
    handle->position = 0;
    handle->time = 0;
    handle->lastRead = 0;
    handle->bufferSize = static_cast<uint32_t>(blockSize);
    handle->frameBytes = format.nBlockAlign;

    const uint32_t frames = handle->dataSize / format.nBlockAlign;
    handle->duration = static_cast<int64_t>((1.0 / format.nSamplesPerSec) * kUnitsPerSecond * frames);
    handle->fileSize = FileSize(path);
    SeekWAV(handle, start);
    return handle;
}

TONEKIT_API int32_t ReadWAV(WAVHandle* handle)
{
    if (!handle)
        return 0;
    memset(handle->buffer, 0, handle->bufferSize);
    // Not limited to the data chunk: near its end the read may take the bytes of
    // whatever follows; they are left out of the count below.
    const size_t got = fread(handle->buffer, 1, handle->bufferSize, handle->file);
    handle->lastRead = static_cast<uint32_t>(got);
    uint64_t count = got;
    const uint64_t position = uint64_t(handle->position) + got;
    if (position > handle->dataSize) {
        count -= position - handle->dataSize;
        handle->position = handle->dataSize;
    } else {
        handle->position = static_cast<uint32_t>(position);
    }
    const uint32_t frames = handle->position / handle->format.nBlockAlign;
    handle->time = static_cast<int64_t>(static_cast<double>(frames) / handle->format.nSamplesPerSec * kUnitsPerSecond);
    return static_cast<int32_t>(count);
}

TONEKIT_API int32_t SeekWAV(WAVHandle* handle, int64_t time)
{
    if (!handle)
        return 0;
    const WAVEFORMATEX& f = handle->format;
    // Bounded well inside int64 for any int64 time (rate and block align are
    // small), so the truncation below is defined.
    int64_t bytes =
        static_cast<int64_t>(static_cast<double>(time) / kUnitsPerSecond * f.nSamplesPerSec * f.nBlockAlign);
    bytes &= -static_cast<int64_t>(f.nBlockAlign);
    // The whole value is compared, not its low 32 bits, so a time far past the end
    // cannot wrap round into the data.
    if (bytes < 0 || bytes > int64_t(handle->dataSize))
        bytes = 0;
    // A failed seek leaves the stream where it was; the reader then reports the
    // start, as for any position it cannot reach.
    if (fseeko(handle->file, static_cast<off_t>(handle->dataOffset + bytes), SEEK_SET) != 0) {
        bytes = 0;
        fseeko(handle->file, static_cast<off_t>(handle->dataOffset), SEEK_SET);
    }
    handle->position = static_cast<uint32_t>(bytes);
    handle->time = time;
    return static_cast<int32_t>(bytes);
}

TONEKIT_API void CloseWAV(WAVHandle* handle)
{
    if (!handle)
        return;
    if (handle->file)
        fclose(handle->file);
    free(handle->buffer);
    free(handle);
}
