/*
 * Loads lame_enc.so from a caller-given folder and binds its six stream entry points by name into
 * the caller's EncoderModule record. Any failure closes the record again, so a record that
 * OpenEncoderModule returns true for has all six entries bound. EngineMp3Config builds the fixed
 * BE_CONFIG that streams are opened with, and ReleaseEngineStream ends a stream made that way.
 */
#include "conversion/encoder_module.h"

#include <string.h>

#include <filesystem>
#include <system_error>

#include "platform/shared_library.h"

namespace {

// Casts the found symbol to the entry's function pointer type; false when the name is not
// exported, which leaves the entry null.
template <typename Entry> bool bind(platform::SharedLibrary* library, const char* name, Entry* entry)
{
    *entry = reinterpret_cast<Entry>(platform::findSymbol(library, name));
    return *entry != nullptr;
}

}  // namespace

bool OpenEncoderModule(EncoderModule& module, const std::string& folder, std::string* error)
{
    // Closing first means reopening a record never keeps the library it held before.
    CloseEncoderModule(module);
    const std::string path = folder + "lame_enc.so";
    std::error_code code;
    // symlink_status does not follow links, and with an error code it never throws, so a link to
    // nothing passes here and fails at openLibrary with its reason.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, code))) {
        if (error)
            *error = "lame_enc.so is missing from " + folder;
        return false;
    }
    std::string reason;
    module.library = platform::openLibrary(path.c_str(), &reason);
    if (!module.library) {
        if (error)
            *error = "lame_enc.so in " + folder + " cannot be loaded (" + reason +
                     "); reinstall Brisktune, and check that the LAME library (libmp3lame0) is installed";
        return false;
    }
    // The bind call comes before && all on each line, so all six names are looked up even after
    // one fails.
    bool all = bind(module.library, "beInitStream", &module.beInitStream);
    all = bind(module.library, "beEncodeChunk", &module.beEncodeChunk) && all;
    all = bind(module.library, "beDeinitStream", &module.beDeinitStream) && all;
    all = bind(module.library, "beCloseStream", &module.beCloseStream) && all;
    all = bind(module.library, "beWriteInfoTag", &module.beWriteInfoTag) && all;
    all = bind(module.library, "beInfoTag", &module.beInfoTag) && all;
    if (!all) {
        CloseEncoderModule(module);
        if (error)
            *error = "lame_enc.so in " + folder + " lacks its stream entry points; reinstall Brisktune";
        return false;
    }
    return true;
}

void CloseEncoderModule(EncoderModule& module)
{
    if (module.library)
        platform::closeLibrary(module.library);
    module = EncoderModule{};
}

BE_CONFIG EngineMp3Config(uint32_t bitrate)
{
    BE_CONFIG config;
    // Zeroing first leaves every field not set below at 0.
    memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.dwStructVersion = CURRENT_STRUCT_VERSION;
    config.dwStructSize = sizeof(BE_CONFIG);
    config.dwSampleRate = 44100;
    config.nMode = BE_MP3_MODE_JSTEREO;
    config.dwBitrate = bitrate;
    config.nPreset = LQP_CBR;
    config.dwMpegVersion = MPEG1;
    config.bOriginal = 1;
    config.bWriteVBRHeader = 1;
    config.bNoRes = 0;
    return config;
}

void ReleaseEngineStream(const EncoderModule& module, HBE_STREAM stream)
{
    if (!stream)
        return;
    // A stream that reserved its tag lives on after beCloseStream until the tag call
    // frees it; with no file name nothing is written.
    module.beCloseStream(stream);
    module.beWriteInfoTag(stream, nullptr);
}
