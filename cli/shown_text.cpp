#include "cli/shown_text.h"

#include <stdio.h>

namespace {

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void appendEscape(std::string& out, unsigned char c)
{
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    char octal[8];
    snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
    out += octal;
}

// The length of the valid UTF-8 character at `at` (1 to 4), or 0 when the byte there
// does not start one: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate or a code point past U+10FFFF.
size_t characterAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
    // The second byte's range rules out overlong forms, surrogates and code points
    // past U+10FFFF.
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// `text` with control characters and bytes that are not UTF-8 escaped; `quoted` also
// escapes ' and \ (inside $'...').
std::string escaped(const std::string& text, bool quoted, bool* changed)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = characterAt(text, at);
        if (length == 0 || isControl(c)) {
            appendEscape(out, c);
            *changed = true;
            ++at;
            continue;
        }
        if (quoted && (c == '\'' || c == '\\'))
            out += '\\';
        out.append(text, at, length);
        at += length;
    }
    return out;
}

}  // namespace

std::string ShownPath(const std::string& path)
{
    bool changed = false;
    const std::string shown = escaped(path, true, &changed);
    return changed ? "$'" + shown + "'" : path;
}

std::string EscapedControls(const std::string& text)
{
    bool changed = false;
    return escaped(text, false, &changed);
}
