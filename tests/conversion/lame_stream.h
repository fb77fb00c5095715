// LAME's own one-stream MP3, for holding the engine's joined MP3s to it: the encoder
// module bound from the program folder, and a whole input encoded in one stream with
// the engine's settings.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "conversion/encoder_module.h"

// lame_enc.so from the program folder, bound once for the test executable.
const EncoderModule& encoderModule();

// What LAME makes of `stereo` (interleaved 44.1 kHz) in one stream with the engine's
// settings at `bitrate`, written to `path`: its own tag frame, then its frames. At a
// bitrate whose frame cannot hold the tag LAME writes none; beInfoTag's tag then goes
// in front, completed with the stream's totals.
void encodeInOneStream(const std::vector<int16_t>& stereo, uint32_t bitrate, const std::string& path);
