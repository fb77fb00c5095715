// Opening, feeding, flushing and closing one encoder stream.
#include <new>

#include "lame_enc/stream_record.h"

// Returns the record only when the handle is non-null, carries kStreamMagic and still holds a LAME
// context, else null; a closed stream still passes, so each caller checks closed itself.
BEStream* liveStream(HBE_STREAM handle)
{
    BEStream* stream = handle;
    if (!stream || stream->magic != kStreamMagic || !stream->lame)
        return nullptr;
    return stream;
}

// Clears the magic and the LAME pointer before deleting, then reports whether lame_close returned
// 0; the record is freed either way.
bool destroyStream(BEStream* stream)
{
    const bool closed = lame_close(stream->lame) == 0;
    stream->magic = 0;
    stream->lame = nullptr;
    delete stream;
    return closed;
}

BE_ERR beInitStream(BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize, PHBE_STREAM stream)
{
    // The three results are zeroed before any other work, so every failure below leaves them 0 /
    // null; each failure after lame_init closes the LAME context.
    if (!config || !samples || !bufferSize || !stream)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *samples = 0;
    *bufferSize = 0;
    *stream = nullptr;

    lame_global_flags* lame = lame_init();
    if (!lame)
        return BE_ERR_NO_MORE_HANDLES;
    int channels = 0;
    if (BE_ERR e = configureLame(lame, *config, &channels)) {
        lame_close(lame);
        return e;
    }
    const int frameSize = lame_get_framesize(lame);
    if (frameSize <= 0) {
        lame_close(lame);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }

    BEStream* record = new (std::nothrow) BEStream{};
    if (!record) {
        lame_close(lame);
        return BE_ERR_NO_MORE_HANDLES;
    }
    record->magic = kStreamMagic;
    record->lame = lame;
    record->channels = channels;
    // With LAME's 1152-sample frame in stereo this gives 2304 values, and the buffer size 2304 × 5
    // / 4 + 7200 = 10080 bytes.
    record->samplesPerChunk = static_cast<uint32_t>(frameSize) * static_cast<uint32_t>(channels);
    // LAME's worst case for n samples per channel is 1.25 n + 7200 bytes; counting
    // both channels leaves room to spare, and 7200 bytes hold the flush.
    record->bufferSize = record->samplesPerChunk * 5 / 4 + 7200;
    // Whether LAME will write the tag decides whether beCloseStream frees the record or leaves it
    // for beWriteInfoTag.
    record->tagReserved = lame_get_bWriteVbrTag(lame) != 0;
    // twinTag rebuilds a second LAME stream from this copy.
    record->config = *config;

    *samples = record->samplesPerChunk;
    *bufferSize = record->bufferSize;
    *stream = record;
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(HBE_STREAM handle, uint32_t nSamples, const int16_t* samples, uint8_t* output,
                     uint32_t* outputBytes)
{
    if (outputBytes)
        *outputBytes = 0;
    BEStream* stream = liveStream(handle);
    if (!stream || stream->closed)
        return BE_ERR_INVALID_HANDLE;
    // Counts must be whole frames: 2303 values in stereo fail because 2303 % 2 = 1. Encoding after
    // the flush is refused.
    if (!output || !outputBytes || (nSamples && !samples) || stream->flushed ||
        nSamples % static_cast<uint32_t>(stream->channels) != 0)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // The host's buffer is sized for one chunk; more could overrun it.
    if (nSamples > stream->samplesPerChunk)
        return BE_ERR_BUFFER_TOO_SMALL;

    // LAME takes non-const pointers but only reads the samples.
    short* pcm = const_cast<short*>(reinterpret_cast<const short*>(samples));
    // 2304 values in stereo give 1152 per channel; for mono the same buffer is passed as both left
    // and right.
    const int perChannel = static_cast<int>(nSamples / static_cast<uint32_t>(stream->channels));
    const int size = static_cast<int>(stream->bufferSize);
    const int made = stream->channels == 2 ? lame_encode_buffer_interleaved(stream->lame, pcm, perChannel, output, size)
                                           : lame_encode_buffer(stream->lame, pcm, pcm, perChannel, output, size);
    // LAME's -1 is a too-small output buffer; any other negative result maps to a parameter error.
    if (made < 0)
        return made == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    *outputBytes = static_cast<uint32_t>(made);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beDeinitStream(HBE_STREAM handle, uint8_t* output, uint32_t* outputBytes)
{
    if (outputBytes)
        *outputBytes = 0;
    BEStream* stream = liveStream(handle);
    if (!stream || stream->closed)
        return BE_ERR_INVALID_HANDLE;
    if (!output || !outputBytes || stream->flushed)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    const int made = lame_encode_flush(stream->lame, output, static_cast<int>(stream->bufferSize));
    if (made < 0)
        return made == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT_PARAMETERS;
    // Set only after a successful flush, so a failed flush can be tried again.
    stream->flushed = true;
    *outputBytes = static_cast<uint32_t>(made);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(HBE_STREAM handle)
{
    BEStream* stream = liveStream(handle);
    if (!stream || stream->closed)
        return BE_ERR_INVALID_HANDLE;
    // Encode, flush and close now refuse the handle, but beWriteInfoTag and beInfoTag do not check
    // closed and still accept it.
    if (stream->tagReserved) {
        // beWriteInfoTag still needs LAME's state for the tag; it frees the stream.
        stream->closed = true;
        return BE_ERR_SUCCESSFUL;
    }
    return destroyStream(stream) ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}
