#include "conversion/encoder_module.h"

#include "platform/shared_library.h"

bool OpenEncoderModule(EncoderModule& module, const std::string& folder, std::string* error)
{
    CloseEncoderModule(module);
    const std::string path = folder + "lame_enc.so";
    std::string reason;
    module.library = platform::openLibrary(path.c_str(), &reason);
    if (!module.library) {
        if (error)
            *error = "lame_enc.so in " + folder + " cannot be loaded (" + reason + ")";
        return false;
    }
    module.beInitStream = reinterpret_cast<BEINITSTREAM>(platform::findSymbol(module.library, "beInitStream"));
    module.beEncodeChunk = reinterpret_cast<BEENCODECHUNK>(platform::findSymbol(module.library, "beEncodeChunk"));
    module.beDeinitStream = reinterpret_cast<BEDEINITSTREAM>(platform::findSymbol(module.library, "beDeinitStream"));
    module.beCloseStream = reinterpret_cast<BECLOSESTREAM>(platform::findSymbol(module.library, "beCloseStream"));
    if (!module.beInitStream || !module.beEncodeChunk || !module.beDeinitStream || !module.beCloseStream) {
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
