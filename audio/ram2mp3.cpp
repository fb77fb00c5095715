/*
 * Encodes an in-memory PCM source into an MP3 file through the bound encoder module. encodeRun
 * opens a hidden part file with a stdio stream over it, then opens an encoder stream. It resamples
 * the source piece by piece to 44.1 kHz 16-bit stereo, cuts the result into encoder-sized blocks
 * with StreamBuffer and appends each block's MP3 bytes. A Run record holds what must be released:
 * finish flushes, closes, tags and names the part file, while abandon releases the same and
 * removes it. ram2mp3Detailed derives the errno, and RAM2MP3 reduces the outcome to 1 or 0.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/encoder_binding.h"
#include "audio/mp3_encoder.h"
#include "audio/mp3_settings.h"
#include "audio/sample_convert.h"
#include "platform/message_box.h"
#include "platform/part_file.h"
#include "textkit/textkit.h"

namespace {

// Source bytes handed to one resample call: 150000 bytes go as 65536, 65536 and 18928.
constexpr uint32_t kPieceBytes = 65536;

// The one run of an encoder stream: what the finishing steps release.
struct Run {
    const EncoderBinding* encoder;
    platform::PartFile part;  // the hidden file the MP3 is written into (mend: never the final name)
    FILE* file;               // over part.descriptor
    int error;                // errno of the failed file step, 0 when none
    HBE_STREAM stream;
    bool tagReserved;
    uint8_t* mp3;  // the MP3 buffer, mp3Size bytes
    uint32_t mp3Size;
    StreamBufferState blocks;
    AudioBuffer resampled;
    Ram2Mp3Progress progress;
};

int32_t progressPercent(uint32_t consumed, uint32_t total, bool last)
{
    // An empty source has no share to compute: 0 before, 100 after its one piece.
    if (total == 0)
        return last ? 100 : 0;
    return static_cast<int32_t>(percent(static_cast<float>(consumed), static_cast<float>(total)));
}

bool writeBytes(Run& run, const uint8_t* bytes, uint32_t count)
{
    // An empty write succeeds without touching the stream. A short write records errno, or EIO
    // when fwrite left it 0, so a failure never leaves error at 0.
    if (count == 0 || std::fwrite(bytes, 1, count, run.file) == count)
        return true;
    run.error = errno ? errno : EIO;
    return false;
}

// Encodes count bytes of samples and appends what the encoder made.
Ram2Mp3Outcome encodeBytes(Run& run, const uint8_t* bytes, uint32_t count)
{
    // Blocks hold 16-bit samples, so count / 2 is the sample count: 4608 bytes give 2304. A
    // reported size above the buffer counts as failure, so nothing past mp3 is written.
    uint32_t made = 0;
    if (run.encoder->beEncodeChunk(run.stream, count / 2, reinterpret_cast<const int16_t*>(bytes), run.mp3, &made) !=
            BE_ERR_SUCCESSFUL ||
        made > run.mp3Size)
        return Ram2Mp3Outcome::EncoderFailed;
    return writeBytes(run, run.mp3, made) ? Ram2Mp3Outcome::Encoded : Ram2Mp3Outcome::WriteFailed;
}

// The stream's own release: beCloseStream frees it, unless a tag was reserved;
// then beWriteInfoTag frees it (and writes the tag when given the file's name).
bool releaseStream(Run& run, const char* tagFile)
{
    // The tag call follows even when closing failed, since with a reserved tag only that call
    // frees the stream; ok holds both results.
    bool ok = run.encoder->beCloseStream(run.stream) == BE_ERR_SUCCESSFUL;
    if (run.tagReserved)
        ok = run.encoder->beWriteInfoTag(run.stream, tagFile) == BE_ERR_SUCCESSFUL && ok;
    // Cleared so that no later ending releases the stream a second time.
    run.stream = nullptr;
    return ok;
}

void removeOutput(Run& run)
{
    platform::endPartFile(run.part, platform::PartEnd::Failed);
}

// The first step of every ending: progress back to 0, the sample buffers freed.
void endPieces(Run& run)
{
    if (run.progress)
        run.progress(0);
    std::free(run.resampled.data);
    run.resampled.data = nullptr;
    StreamBuffer(&run.blocks, STREAM_BUFFER_FREE);
}

// A failure after the stream was opened: everything released, no file left.
Ram2Mp3Outcome abandon(Run& run, Ram2Mp3Outcome outcome)
{
    // Order: progress and sample buffers, then the stdio stream, then the encoder stream released
    // without a file name for the tag, then the MP3 buffer, and last the part file is removed.
    endPieces(run);
    std::fclose(run.file);
    run.file = nullptr;
    releaseStream(run, nullptr);
    std::free(run.mp3);
    run.mp3 = nullptr;
    removeOutput(run);
    return outcome;
}

// The end of an encoding, at its end or after a stop: flush, close, tag.
Ram2Mp3Outcome finish(Run& run, Ram2Mp3Outcome outcome)
{
    endPieces(run);

    uint32_t made = 0;
    // Deinit hands back the encoder's last frames, which go into the file before it is closed.
    if (run.encoder->beDeinitStream(run.stream, run.mp3, &made) != BE_ERR_SUCCESSFUL || made > run.mp3Size)
        return abandon(run, Ram2Mp3Outcome::EncoderFailed);
    if (!writeBytes(run, run.mp3, made))
        return abandon(run, Ram2Mp3Outcome::WriteFailed);
    // errno is read at once, before the release calls below can change it.
    const bool closed = std::fclose(run.file) == 0;
    if (!closed)
        run.error = errno ? errno : EIO;
    run.file = nullptr;
    if (!closed) {
        releaseStream(run, nullptr);
        std::free(run.mp3);
        run.mp3 = nullptr;
        removeOutput(run);
        return Ram2Mp3Outcome::WriteFailed;
    }
    // The info tag goes into the part file, before it takes the final name.
    const bool released = releaseStream(run, run.part.path.c_str());
    std::free(run.mp3);
    run.mp3 = nullptr;
    if (!released) {
        removeOutput(run);
        return Ram2Mp3Outcome::EncoderFailed;
    }
    // Stopped, unlike Complete, lets the part file take the name only when no file has it.
    const int ended = platform::endPartFile(run.part, outcome == Ram2Mp3Outcome::Encoded ? platform::PartEnd::Complete
                                                                                         : platform::PartEnd::Stopped);
    if (ended != 0) {
        run.error = ended;
        // A removed or replaced part file or folder is OutputGone; any other error of the final
        // step is WriteFailed.
        return ended == ENOENT || ended == ESTALE ? Ram2Mp3Outcome::OutputGone : Ram2Mp3Outcome::WriteFailed;
    }
    return outcome;
}

}  // namespace

namespace {

Ram2Mp3Outcome encodeRun(Run& run, const AudioBuffer* input, double speed, const WAVEFORMATEX* sourceFormat,
                         uint32_t bitrate, int32_t writeVbrHeader, const char* fileName, Ram2Mp3Progress progress)
{
    const EncoderBinding& encoder = encoderBinding();
    if (!encoder.library) {
        platform::messageBox(nullptr,
                             "This Function (RAM2MP3) requires lame_enc.so\nto be present in the "
                             "Working Directory",
                             "ERROR: lame_enc.so Missing", platform::MessageIcon::Error, platform::MessageButtons::Ok);
        return Ram2Mp3Outcome::EncoderMissing;
    }
    // Bad arguments fail before any file exists; an empty input with null data is accepted.
    if (!input || !sourceFormat || !fileName || (input->size && !input->data))
        return Ram2Mp3Outcome::CannotCreateOutput;

    run.encoder = &encoder;
    run.progress = progress;
    run.error = platform::openPartFile(fileName, run.part);
    if (run.error != 0)
        return Ram2Mp3Outcome::CannotCreateOutput;
    run.file = ::fdopen(run.part.descriptor, "wb");
    if (!run.file) {
        // ENOMEM when fdopen left errno 0. The descriptor still belongs to the part file, which
        // removeOutput ends.
        run.error = errno ? errno : ENOMEM;
        removeOutput(run);
        return Ram2Mp3Outcome::CannotCreateOutput;
    }
    run.part.descriptor = -1;  // the stream owns it now

    WAVEFORMATEX target = {};
    target.wFormatTag = 1;
    target.nChannels = 2;
    target.nSamplesPerSec = 44100;
    // 176400 bytes per second is 44100 frames of 2 channels times 2 bytes; nBlockAlign is that
    // 4-byte frame.
    target.nAvgBytesPerSec = 176400;
    target.nBlockAlign = 4;
    target.wBitsPerSample = 16;

    BE_CONFIG config = Mp3EncoderConfig(bitrate, writeVbrHeader);

    uint32_t samplesPerChunk = 0;
    uint32_t mp3Size = 0;
    HBE_STREAM stream = nullptr;
    const BE_ERR opened = encoder.beInitStream(&config, &samplesPerChunk, &mp3Size, &stream);
    // A chunk size above 0x7FFFFFFF would overflow the doubled blockSize. A stream that did open
    // is released with its tag setting, so the matching free path runs.
    if (opened != BE_ERR_SUCCESSFUL || samplesPerChunk == 0 || samplesPerChunk > 0x7FFFFFFFu) {
        std::fclose(run.file);
        if (opened == BE_ERR_SUCCESSFUL) {
            run.stream = stream;
            run.tagReserved = writeVbrHeader != 0;
            releaseStream(run, nullptr);
        }
        removeOutput(run);
        return Ram2Mp3Outcome::EncoderFailed;
    }
    run.stream = stream;
    run.tagReserved = writeVbrHeader != 0;
    run.mp3Size = mp3Size;
    const uint32_t blockSize = samplesPerChunk * 2;

    // Both allocations are checked together; abandon frees whichever exists.
    run.mp3 = static_cast<uint8_t*>(std::malloc(mp3Size ? mp3Size : 1));
    run.blocks.blockSize = blockSize;
    StreamBuffer(&run.blocks, STREAM_BUFFER_INIT);
    if (!run.mp3 || !run.blocks.block)
        return abandon(run, Ram2Mp3Outcome::OutOfMemory);

    AudioBuffer cursor = {input->data, input->size < kPieceBytes ? input->size : kPieceBytes, 0};
    uint32_t remaining = input->size;
    uint32_t consumed = 0;
    // Zeroed once and carried across pieces, so interpolation continues over each piece boundary.
    PitchBendState bend = {0.0, 0.0, 0.0, 0.0};
    const uint32_t sourceFrame = (static_cast<uint32_t>(sourceFormat->wBitsPerSample) >> 3) * sourceFormat->nChannels;

    std::memset(run.blocks.block, 0, blockSize);
    for (;;) {
        // Full blocks are drained from the current resampled piece first. Only when a feed uses
        // the source up, or there is none as on the first pass, does the next piece get resampled.
        if (StreamBuffer(&run.blocks, STREAM_BUFFER_FEED)) {
            const Ram2Mp3Outcome encoded = encodeBytes(run, run.blocks.block, blockSize);
            if (encoded != Ram2Mp3Outcome::Encoded)
                return abandon(run, encoded);
            std::memset(run.blocks.block, 0, blockSize);
            continue;
        }

        // A stop goes through finish, so the file keeps what was encoded so far.
        if (progress && progress(progressPercent(consumed, input->size, false)) == 0)
            return finish(run, Ram2Mp3Outcome::Stopped);

        // Freed only now, because until the last feed the block cutter's source pointed into this
        // data.
        std::free(run.resampled.data);
        run.resampled = {nullptr, 0, 0};
        ResampleAudioBuffer(&cursor, &run.resampled, sourceFormat, &target, &bend, speed, speed);
        // An empty result is normal only for a piece of fewer than two frames.
        if (!run.resampled.data && sourceFrame && cursor.size / sourceFrame >= 2)
            return abandon(run, Ram2Mp3Outcome::OutOfMemory);

        cursor.data += cursor.size;
        consumed += cursor.size;
        remaining -= cursor.size;

        // The last piece: the partial block and the final output are joined and encoded in
        // blockSize steps, the last step shorter. A fill of 1000 plus 9000 bytes with 4608-byte
        // blocks gives 4608, 4608 and 784.
        if (remaining == 0) {
            const uint32_t tailSize = run.blocks.fill + run.resampled.size;
            uint8_t* tail = static_cast<uint8_t*>(std::malloc(tailSize ? tailSize : 1));
            if (!tail)
                return abandon(run, Ram2Mp3Outcome::OutOfMemory);
            std::memcpy(tail, run.blocks.block, run.blocks.fill);
            if (run.resampled.size)
                std::memcpy(tail + run.blocks.fill, run.resampled.data, run.resampled.size);
            // Reported before the tail is encoded; a stop asked for here is ignored.
            if (progress)
                progress(progressPercent(consumed, input->size, true));
            for (uint32_t at = 0; at < tailSize; at += blockSize) {
                const uint32_t count = tailSize - at < blockSize ? tailSize - at : blockSize;
                const Ram2Mp3Outcome encoded = encodeBytes(run, tail + at, count);
                if (encoded != Ram2Mp3Outcome::Encoded) {
                    std::free(tail);
                    return abandon(run, encoded);
                }
            }
            std::free(tail);
            return finish(run, Ram2Mp3Outcome::Encoded);
        }

        if (remaining < kPieceBytes)
            cursor.size = remaining;
        // The next feeds cut this piece's output into blocks.
        run.blocks.source = run.resampled.data;
        run.blocks.sourceLeft = run.resampled.size;
    }
}

}  // namespace

Ram2Mp3Outcome ram2mp3Detailed(const AudioBuffer* input, double speed, const WAVEFORMATEX* sourceFormat,
                               uint32_t bitrate, int32_t writeVbrHeader, const char* fileName, Ram2Mp3Progress progress,
                               int* error)
{
    Run run = {};
    const Ram2Mp3Outcome outcome =
        encodeRun(run, input, speed, sourceFormat, bitrate, writeVbrHeader, fileName, progress);
    // ENOMEM for allocations, 0 for the written outcomes and the encoder's own failures, otherwise
    // the errno of the failed file step.
    if (error) {
        *error = outcome == Ram2Mp3Outcome::OutOfMemory ? ENOMEM
                 : outcome == Ram2Mp3Outcome::Encoded || outcome == Ram2Mp3Outcome::Stopped ||
                         outcome == Ram2Mp3Outcome::EncoderMissing || outcome == Ram2Mp3Outcome::EncoderFailed
                     ? 0
                     : run.error;
    }
    return outcome;
}

int32_t RAM2MP3(const AudioBuffer* input, double speed, const WAVEFORMATEX* sourceFormat, uint32_t bitrate,
                int32_t writeVbrHeader, const char* fileName, Ram2Mp3Progress progress)
{
    int error = 0;
    const Ram2Mp3Outcome outcome =
        ram2mp3Detailed(input, speed, sourceFormat, bitrate, writeVbrHeader, fileName, progress, &error);
    const bool written = outcome == Ram2Mp3Outcome::Encoded || outcome == Ram2Mp3Outcome::Stopped;
    // Set last, so that nothing after the failed step can change it.
    errno = written ? 0 : error;
    return written ? 1 : 0;
}
