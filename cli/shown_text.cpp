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

}  // namespace

std::string ShownPath(const std::string& path)
{
    bool plain = true;
    for (unsigned char c : path)
        if (isControl(c))
            plain = false;
    if (plain)
        return path;
    std::string shown = "$'";
    for (unsigned char c : path) {
        if (isControl(c))
            appendEscape(shown, c);
        else if (c == '\'' || c == '\\')
            (shown += '\\') += static_cast<char>(c);
        else
            shown += static_cast<char>(c);
    }
    return shown + "'";
}

std::string EscapedControls(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (isControl(c))
            appendEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}
