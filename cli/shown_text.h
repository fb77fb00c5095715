// Texts of brisktune-cli's one-line output: a file name with a line break or another
// control character must not break its line.
#pragma once

#include <string>

// `path` unchanged when it holds no control character (below 0x20, or 0x7F) and is
// valid UTF-8; otherwise quoted as ls and bash do, $'...', with escapes (\n, \t, \r,
// \', \\ and \ooo in octal, the last also for each byte that is no part of a UTF-8
// character), so that the shown text pasted into a shell names the file.
std::string ShownPath(const std::string& path);

// `text` with every control character and every byte that is no part of a UTF-8
// character written as an escape (\n, \t, \r, \ooo) and nothing else changed: for
// reasons and other messages, which may hold a path.
std::string EscapedControls(const std::string& text);
