// The run-time binding of tonekit.so: the library loaded by its bare name and 42 of
// its exports looked up by name into typed slots.
//
// The record is plain data owned by whoever calls BindLibrary: brisktune keeps one
// for its whole run in its application state (converter/app_state.h), brisktune-cli
// in its entry point; both hand it on by reference, and the tests do the same.
// Nothing here is process-wide. The slots are valid from BindLibrary until
// ReleaseLibrary; a slot whose name the library lacks stays null.
#pragma once

#include <string>

#include "audio/mp3_encoder.h"
#include "audio/sample_convert.h"
#include "audio/wav_reader.h"
#include "textkit/textkit.h"
#include "ui/file_helpers.h"
#include "ui/list_helpers.h"
#include "ui/painting.h"

namespace platform {
struct SharedLibrary;
}

// A slot typed after the library's own declaration.
#define TONEKIT_SLOT(name) decltype(&::name) name = nullptr;

// The bound names in the order they are looked up: X(kind, name), where kind is the
// slot macro.
// clang-format off
#define TONEKIT_BOUND_NAMES(X)               \
    X(TONEKIT_SLOT, dw2sz)                   \
    X(TONEKIT_SLOT, fp2sz)                   \
    X(TONEKIT_SLOT, strcat5)                 \
    X(TONEKIT_SLOT, mids)                    \
    X(TONEKIT_SLOT, sz2wide)                 \
    X(TONEKIT_SLOT, strrslash)               \
    X(TONEKIT_SLOT, strslash)                \
    X(TONEKIT_SLOT, rights)                  \
    X(TONEKIT_SLOT, cuts)                    \
    X(TONEKIT_SLOT, revs)                    \
    X(TONEKIT_SLOT, EnableWindows10)         \
    X(TONEKIT_SLOT, AddComboStrings)         \
    X(TONEKIT_SLOT, LVAddColumn)             \
    X(TONEKIT_SLOT, LVInsertItem)            \
    X(TONEKIT_SLOT, LVSetText)               \
    X(TONEKIT_SLOT, LVGetColumnCount)        \
    X(TONEKIT_SLOT, LVGetText)               \
    X(TONEKIT_SLOT, LVSearchString)          \
    X(TONEKIT_SLOT, LVSetCheck)              \
    X(TONEKIT_SLOT, LVGetItemCount)          \
    X(TONEKIT_SLOT, LVGetCheck)              \
    X(TONEKIT_SLOT, ShadedButton)            \
    X(TONEKIT_SLOT, GetOpenFilenames)        \
    X(TONEKIT_SLOT, SearchFiles)             \
    X(TONEKIT_SLOT, BrowseForFolder)         \
    X(TONEKIT_SLOT, FileSize)                \
    X(TONEKIT_SLOT, CreateFolder)            \
    X(TONEKIT_SLOT, CreateDesktopShortcut)   \
    X(TONEKIT_SLOT, RAM2MP3)                 \
    X(TONEKIT_SLOT, StreamBuffer)            \
    X(TONEKIT_SLOT, ConvertAudioBufferAlign) \
    X(TONEKIT_SLOT, PitchBendAudioBuffer)    \
    X(TONEKIT_SLOT, ResampleAudioBuffer)     \
    X(TONEKIT_SLOT, CloseWAV)                \
    X(TONEKIT_SLOT, OpenWAV)                 \
    X(TONEKIT_SLOT, SeekWAV)                 \
    X(TONEKIT_SLOT, ReadWAV)                 \
    X(TONEKIT_SLOT, percent)                 \
    X(TONEKIT_SLOT, ratio)                   \
    X(TONEKIT_SLOT, LoadResourceJpeg)        \
    X(TONEKIT_SLOT, DoDialogTransparency)    \
    X(TONEKIT_SLOT, CenterRect)
// clang-format on

#define TONEKIT_DECLARE_SLOT(kind, name) kind(name)

struct TonekitBinding {
    platform::SharedLibrary* library = nullptr;  // null until loaded
    int missingCount = 0;                        // names the loaded library lacks
    const char* firstMissing = nullptr;          // the first of them (a literal), or null
    TONEKIT_BOUND_NAMES(TONEKIT_DECLARE_SLOT)
};

// Number of slots in the record.
constexpr int kTonekitBoundNames = 42;

// The library's file name, loaded through the program's RUNPATH ($ORIGIN: the
// program folder).
constexpr const char* kTonekitLibraryName = "tonekit.so";

// Loads tonekit.so by its bare name and looks up every bound name, in order, into
// its slot. Returns 1 when the library was loaded (whatever the lookups found), 0
// when not (the loader's reason then in *error when error is given). A binding
// already loaded is released first.
int BindLibrary(TonekitBinding& binding, std::string* error = nullptr);

// True when the library is loaded and every bound name was found; a library that
// lacks one counts as corrupted.
bool BindingComplete(const TonekitBinding& binding);

// Releases the library and clears every slot; an unloaded binding is left as it is.
void ReleaseLibrary(TonekitBinding& binding);
