// The window's options that live beside the settings record, not in it: the record
// (converter/settings.h) is a fixed 2,060-byte layout that older copies of the program
// read as well, so choices added since are kept in a small text file of their own.
//
// The file is options.conf in the settings folder ($XDG_CONFIG_HOME/brisktune/, or
// ~/.config/brisktune/ when XDG_CONFIG_HOME is unset or empty), one "name=value" line
// per option:
//
//   split-audiobooks-by-chapter=1   Options > Split Audiobooks By Chapter is checked
//
// Reading is forgiving: a missing or unreadable file, a line that is not understood
// or a value other than 0 or 1 leaves the option at its default (off). Writing makes
// a new file and renames it over the old one, so an interrupted save never leaves a
// half-written file.
//
// Plain functions over a plain record; LoadWindowOptions and SaveWindowOptions are the
// program's own, over AppState::options.
#pragma once

#include <string>

namespace brisktune {

struct WindowOptions {
    // A source with chapters becomes one MP3 per chapter, in a folder named after it.
    bool splitByChapter = false;
};

// Full path of the options file.
std::string windowOptionsFilePath();

// The options a file's text gives, and the text a file of these options holds.
WindowOptions parseWindowOptions(const std::string& text);
std::string formatWindowOptions(const WindowOptions& options);

// Reads the file; the defaults when it is missing, unreadable or larger than any
// options file could be.
WindowOptions loadWindowOptionsFile();

// Writes the file ("options.conf.new" beside it, removed first when an interrupted
// save left it, then renamed over it). Returns false, and leaves the old file as it
// was, when the folder or the file cannot be written.
bool saveWindowOptionsFile(const WindowOptions& options);

// LoadWindowOptions at start; SaveWindowOptions when an option changes and when the
// main window closes. A failed save is reported on standard error and changes nothing
// in the window.
void LoadWindowOptions();
void SaveWindowOptions();

}  // namespace brisktune
