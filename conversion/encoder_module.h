// The encoder module lame_enc.so as the engine binds it: its BladeEnc-style stream
// entry points, looked up by name, and the settings of every MP3 the programs write.
//
// The record is plain data owned by the caller (one per conversion); the module stays
// loaded from OpenEncoderModule until CloseEncoderModule. Each stream's state lives
// behind its own handle, so several streams of one record may run at once on
// different threads.
#pragma once

#include <stdint.h>

#include <string>

#include "lame_enc/blade_enc.h"

namespace platform {
struct SharedLibrary;
}

struct EncoderModule {
    platform::SharedLibrary* library = nullptr;  // null until opened
    BEINITSTREAM beInitStream = nullptr;
    BEENCODECHUNK beEncodeChunk = nullptr;
    BEDEINITSTREAM beDeinitStream = nullptr;
    BECLOSESTREAM beCloseStream = nullptr;
    BEWRITEINFOTAG beWriteInfoTag = nullptr;  // with a null file name: frees a stream that reserved a tag
    BEINFOTAG beInfoTag = nullptr;
};

// Loads `folder` (ending in '/') + "lame_enc.so" and looks up its entry points.
// False, with the reason for the user in *error, when the module is missing, cannot be
// loaded or lacks one of them (the record is then left closed).
bool OpenEncoderModule(EncoderModule& module, const std::string& folder, std::string* error);

// Releases the module and clears the record; a closed record is left as it is.
void CloseEncoderModule(EncoderModule& module);

// The settings of every MP3 the programs write: 44.1 kHz MPEG-1 Layer III at a
// constant `bitrate` (kbit/s), joint stereo with the bit reservoir (LAME's own
// defaults, which sound best at a given size), LAME's default quality, and an Info
// tag reserved as the stream's first frame (beInfoTag gives it after the flush).
BE_CONFIG EngineMp3Config(uint32_t bitrate);

// Ends a stream opened with EngineMp3Config (its tag reserved): closes and frees it.
void ReleaseEngineStream(const EncoderModule& module, HBE_STREAM stream);
