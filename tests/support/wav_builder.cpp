/*
 * Turns WavContents and WavChunk descriptions into little-endian RIFF bytes. makeWav puts the
 * chunk list together in the order the description asks for: extra chunks first, then "fmt " and
 * "data", possibly swapped, with more extra chunks around them. makeRiff then writes each chunk's
 * id, its size and its body, plus an optional pad byte. The size is the declared one when set and
 * the real body size otherwise. The whole is wrapped in a RIFF header. fmtChunk derives block
 * align and byte rate from the other fields unless they are overridden.
 */
#include "support/wav_builder.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    // Low byte first.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Little-endian: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void putId(std::vector<uint8_t>& out, const std::string& id)
{
    // A wrong-length id is a non-fatal failure but is still written as four bytes, cut short or
    // padded with spaces ("ab" becomes "ab  ").
    EXPECT_EQ(id.size(), 4u) << "chunk id '" << id << "' is not four characters";
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

}  // namespace

WavChunk fmtChunk(const WavContents& desc)
{
    // The default align is channels × bits / 8, for example 2 × 16 / 8 = 4. The product is widened
    // to 32 bits before it is stored back in 16.
    const uint16_t align = desc.blockAlign.value_or(uint16_t(uint32_t(desc.channels) * desc.bitsPerSample / 8));
    // The 16-byte body becomes 18 bytes with the extra size field.
    WavChunk c{"fmt ", {}, {}, true};
    put16(c.body, desc.formatTag);
    put16(c.body, desc.channels);
    put32(c.body, desc.sampleRate);
    // The default byte rate is rate × align, for example 44100 × 4 = 176400.
    put32(c.body, desc.bytesPerSecond.value_or(desc.sampleRate * align));
    put16(c.body, align);
    put16(c.body, desc.bitsPerSample);
    if (desc.fmtExtraSize)
        put16(c.body, 0);
    return c;
}

WavChunk dataChunk(const WavContents& desc)
{
    // The sample bytes are used as given, together with the description's declared size and
    // padding choice.
    return WavChunk{"data", desc.data, desc.dataDeclaredSize, desc.padData};
}

std::vector<uint8_t> makeRiff(const std::vector<WavChunk>& chunks, const std::string& formType,
                              std::optional<uint32_t> declaredSize, const std::string& riffId)
{
    std::vector<uint8_t> body;
    putId(body, formType);
    for (const WavChunk& c : chunks) {
        putId(body, c.id);
        // A declared size replaces only the header value; the full body is still written, so a
        // wrong size does not change the bytes that follow.
        put32(body, c.declaredSize.value_or(uint32_t(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        // The pad byte is not counted in the chunk's size but is counted in the RIFF size.
        if (c.pad && (c.body.size() & 1))
            body.push_back(0);
    }
    std::vector<uint8_t> out;
    putId(out, riffId);
    // The RIFF size covers the form type and all chunks, not the eight-byte RIFF header itself.
    put32(out, declaredSize.value_or(uint32_t(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> makeWav(const WavContents& desc)
{
    std::vector<WavChunk> chunks = desc.beforeFmt;
    // When swapped, betweenFmtAndData still sits between the two chunks.
    if (desc.dataBeforeFmt) {
        chunks.push_back(dataChunk(desc));
        chunks.insert(chunks.end(), desc.betweenFmtAndData.begin(), desc.betweenFmtAndData.end());
        chunks.push_back(fmtChunk(desc));
    } else {
        chunks.push_back(fmtChunk(desc));
        chunks.insert(chunks.end(), desc.betweenFmtAndData.begin(), desc.betweenFmtAndData.end());
        chunks.push_back(dataChunk(desc));
    }
    chunks.insert(chunks.end(), desc.afterData.begin(), desc.afterData.end());
    // By default the file is 12 header bytes, 24 for "fmt " and 8 for the data header, which is 44
    // plus the data and any pad byte.
    return makeRiff(chunks, desc.formType, desc.riffDeclaredSize, desc.riffId);
}

void writeWav(const std::string& path, const WavContents& desc)
{
    writeFile(path, makeWav(desc));
}

std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples)
        put16(out, uint16_t(s));
    return out;
}

std::vector<uint8_t> patternBytes(size_t count)
{
    std::vector<uint8_t> out(count);
    // Gives 3, 10, 17, ..., with wrap-around modulo 256.
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t((i * 7 + 3) & 0xFF);
    return out;
}

WAVEFORMATEX pcmFormat(uint32_t rate, uint16_t bits, uint16_t channels)
{
    // The fields not set below stay zero.
    WAVEFORMATEX f = {};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // Bytes per sample are taken before multiplying by channels: 16 bits and 2 channels give 4,
    // and 44100 Hz then gives 176400 bytes per second.
    f.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

}  // namespace testsupport
