// Texts of brisktune-cli's one-line output: a file name with a line break or another
// control character must not break its line.
#pragma once

#include <string>

// `path` unchanged when it holds no control character (below 0x20, or 0x7F);
// otherwise quoted as ls and bash do, $'...', with \n, \t, \r, \', \\ and \ooo
// octal escapes, so that the shown text pasted into a shell names the file.
std::string ShownPath(const std::string& path);

// `text` with every control character written as an escape (\n, \t, \r, \ooo) and
// nothing else changed: for reasons and other messages, which may hold a path.
std::string EscapedControls(const std::string& text);
