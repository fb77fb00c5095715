// The encoder configuration RAM2MP3 documents for its callers: 44.1 kHz MPEG-1 Layer
// III at a constant bitrate, plain stereo, without the bit reservoir. The programs do
// not use it: their MP3s come from the engine's streaming encoder, with joint stereo
// and the reservoir (conversion/encoder_module.h, EngineMp3Config).
#pragma once

#include <stdint.h>
#include <string.h>

#include "lame_enc/blade_enc.h"

// `bitrate` in kbit/s; `writeVbrHeader` non-zero: the encoder reserves the stream's
// first frame for its Info tag (see lame_enc/blade_enc.h).
inline BE_CONFIG Mp3EncoderConfig(uint32_t bitrate, int32_t writeVbrHeader)
{
    BE_CONFIG config;
    memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.dwStructVersion = CURRENT_STRUCT_VERSION;
    config.dwStructSize = sizeof(BE_CONFIG);
    config.dwSampleRate = 44100;
    config.nMode = BE_MP3_MODE_STEREO;
    config.dwBitrate = bitrate;
    config.nPreset = LQP_CBR;
    config.dwMpegVersion = MPEG1;
    config.bOriginal = 1;
    config.bWriteVBRHeader = writeVbrHeader;
    config.bNoRes = 1;
    return config;
}
