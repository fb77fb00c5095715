/*
 * Copies well-formed UTF-8 sequences through unchanged and replaces each byte that starts no valid
 * sequence with U+FFFD, then resumes at the next byte.
 */
#include "conversion/valid_utf8.h"

#include <stdint.h>

std::string ValidUtf8(const std::string& bytes, bool* replaced)
{
    std::string text;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = p[i];
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        // Lead bytes 0xC0, 0xC1 and above 0xF4 leave length 0 and are replaced; least is the
        // smallest code point each length may encode.
        if (lead < 0x80)
            length = 1, code = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, least = 0x10000;
        bool valid = length > 0 && length <= n - i;
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            code = code << 6 | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates; for example, E0 80 80
        // decodes to 0, which is below 0x800.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            text += "\xEF\xBF\xBD";
            if (replaced)
                *replaced = true;
            ++i;
            continue;
        }
        text.append(reinterpret_cast<const char*>(p + i), length);
        i += length;
    }
    return text;
}
