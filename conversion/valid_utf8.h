// Text from containers and tags as valid UTF-8.
#pragma once

#include <string>

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by
// U+FFFD, the replacement character (so a title that was written in another encoding
// still shows where its letters were). *replaced, when given, is set when any was.
std::string ValidUtf8(const std::string& bytes, bool* replaced = nullptr);
