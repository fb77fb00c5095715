// The encoder module lame_enc.so bound by brisktune-cli's engine: its BladeEnc-style
// stream entry points, looked up by name.
//
// The record is plain data owned by the caller (one per conversion); the module stays
// loaded from OpenEncoderModule until CloseEncoderModule. Each stream's state lives
// behind its own handle, so several streams of one record may run at once on
// different threads.
#pragma once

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
};

// Loads `folder` (ending in '/') + "lame_enc.so" and looks up the four entry points.
// False, with the reason in *error, when the module is missing, cannot be loaded or
// lacks one of them (the record is then left closed).
bool OpenEncoderModule(EncoderModule& module, const std::string& folder, std::string* error);

// Releases the module and clears the record; a closed record is left as it is.
void CloseEncoderModule(EncoderModule& module);
