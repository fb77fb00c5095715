#include "converter/file_list.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "conversion/file_paths.h"
#include "converter/app_state.h"
#include "converter/control_ids.h"
#include "converter/main_window.h"
#include "converter/status_pump.h"
#include "platform/dialog.h"
#include "platform/list_view.h"
#include "platform/menu.h"
#include "platform/message_box.h"

namespace brisktune {

namespace {

// Column record fields that are given: format, width and text.
constexpr int kColumnMask = TK_COLUMN_FORMAT | TK_COLUMN_WIDTH | TK_COLUMN_TEXT;

// "description\0patterns\0 ... \0\0", as the open-file dialog takes its filters.
// Audiobooks, ringtones and 3GP files are offered as well (kAudioExtensions).
constexpr char kMediaFilter[] = "All Media Files\0*.aac;*.m4a;*.mp4;*.m4b;*.m4r;*.3gp;*.3g2\0"
                                "AAC Files\0*.aac\0"
                                "M4A Files\0*.m4a\0"
                                "MP4 Files\0*.mp4\0"
                                "M4B Audiobooks\0*.m4b\0"
                                "M4R Ringtones\0*.m4r\0"
                                "3GP and 3G2 Files\0*.3gp;*.3g2\0";

bool closing()
{
    return app().closePending != 0 || app().mainWindow == nullptr;
}

// The Path cells again, after rows have gone.
void rebuildPathIndex()
{
    AppState& st = app();
    st.listedPaths.clear();
    const int n = tk().LVGetItemCount(st.mainWindow, kIdFileList);
    for (int row = 0; row < n; ++row)
        st.listedPaths.insert(tk().LVGetText(st.mainWindow, kIdFileList, row, kColumnPath));
}

// Marks a long operation for the close handling of the main window.
struct BusyScope {
    BusyScope() { ++app().busyDepth; }
    ~BusyScope() { --app().busyDepth; }
};

// The commands that must not run while a folder's files are still coming in (the walk
// pumps, so the window stays alive): their buttons and menu items. A batch greys and
// restores them itself, so they are left alone while one runs.
void enableListCommands(bool enabled)
{
    AppState& st = app();
    WindowHandle w = st.mainWindow;
    if (!w || st.jobRunning)
        return;
    tk().EnableWindows10(w, enabled ? 1 : 0, kIdSelectAll, kIdSelectNone, kIdRemove, kIdConvert, 0, 0, 0, 0, 0, 0);
    for (int id : {kMenuSelectAll, kMenuSelectNone, kMenuRemove, kMenuConvert})
        platform::setMenuItemEnabled(w, id, enabled);
}

// A folder being added, nested walks counted once: the list commands are greyed from
// the first walk's start to the last walk's end.
struct FolderAddScope {
    FolderAddScope()
    {
        if (app().addingFolders++ == 0)
            enableListCommands(false);
    }
    ~FolderAddScope()
    {
        if (--app().addingFolders == 0)
            enableListCommands(true);
    }
};

// Whether the list commands are refused: they are greyed then, and a command that
// reaches the handler some other way changes nothing either.
bool addingFolders()
{
    return app().addingFolders != 0;
}

}  // namespace

void SetUpFileListColumns()
{
    WindowHandle w = app().mainWindow;
    const TonekitBinding& t = tk();
    t.LVAddColumn(w, kIdFileList, kColumnSelect, kColumnMask, TK_COLUMN_CENTRE, "Select", 60);
    t.LVAddColumn(w, kIdFileList, kColumnName, kColumnMask, TK_COLUMN_LEFT, "Name", 250);
    t.LVAddColumn(w, kIdFileList, kColumnConverted, kColumnMask, TK_COLUMN_CENTRE, "Converted", 100);
    t.LVAddColumn(w, kIdFileList, kColumnFolder, kColumnMask, TK_COLUMN_LEFT, "Folder", 250);
    t.LVAddColumn(w, kIdFileList, kColumnPath, kColumnMask, TK_COLUMN_LEFT, "Path", 250);
}

int32_t AddMediaFile(const char* path, int32_t /*index*/)
{
    if (closing())
        return 0;
    AppState& st = app();
    const TonekitBinding& t = tk();
    if (!path || std::strlen(path) >= kPathBytes)
        return 1;  // a path that does not fit a path buffer is left out, never cut

    char folder[kPathBytes];
    std::strncpy(folder, t.strslash(path), kPathBytes - 1);
    folder[kPathBytes - 1] = '\0';
    if (!HasAudioExtension(path))
        return 1;

    // A duplicate is a row whose Path is exactly this path. Case counts on this file
    // system, and a path that is part of another row's folder or path is a different
    // file. The index answers what a search of every Path cell would.
    if (st.listedPaths.count(path))
        return 1;

    WindowHandle w = st.mainWindow;
    t.LVInsertItem(w, kIdFileList, static_cast<uint32_t>(-1), 0, nullptr, 1);
    t.LVSetText(w, kIdFileList, static_cast<uint32_t>(-1), kColumnName, t.strrslash(path), 1);
    t.LVSetText(w, kIdFileList, static_cast<uint32_t>(-1), kColumnConverted, "0 %", 1);
    t.LVSetText(w, kIdFileList, static_cast<uint32_t>(-1), kColumnFolder, folder, 1);
    t.LVSetText(w, kIdFileList, static_cast<uint32_t>(-1), kColumnPath, path, 1);
    t.LVSetCheck(w, kIdFileList, -1, 1);
    st.listedPaths.insert(path);

    std::memset(st.settings.lastAddFolder, 0, kPathBytes);
    std::memcpy(st.settings.lastAddFolder, folder, std::strlen(folder));

    PumpMessagesAtFrameRate();
    return closing() ? 0 : 1;
}

int32_t OnFoundFile(const char* path)
{
    if (closing())
        return 1;
    AppState& st = app();
    ++st.searchCount;
    if (st.searchCount % 100 == 0)
        PumpMessages();
    if (closing())
        return 1;
    SetStatus(tk().strcat5("Searching File ... ", path, nullptr, nullptr, nullptr));
    AddMediaFile(path, 0);
    return closing() ? 1 : 0;
}

void AddFilesCommand()
{
    BusyScope busy;
    AppState& st = app();
    // The start folder is copied: AddMediaFile changes lastAddFolder meanwhile.
    char start[kPathBytes];
    std::memcpy(start, st.settings.lastAddFolder, kPathBytes);
    tk().GetOpenFilenames(st.mainWindow, 1, "Open Media File", start, kMediaFilter, 0, AddMediaFile);
}

void AddFolderCommand()
{
    BusyScope busy;
    AppState& st = app();
    const char* chosen = tk().BrowseForFolder(st.mainWindow, "Select A Folder To Add ...", nullptr);
    char folder[kPathBytes] = {};
    if (chosen)
        std::strncpy(folder, chosen, kPathBytes - 1);
    PumpMessages();
    if (!chosen || closing())
        return;
    platform::MessageAnswer answer =
        platform::messageBox(st.mainWindow, "Do you wish to include Subfolders?\n\nIf unsure, click 'No'", "Add Folder",
                             platform::MessageIcon::Question, platform::MessageButtons::YesNo);
    if (closing())
        return;
    {
        FolderAddScope adding;
        tk().SearchFiles(folder, OnFoundFile, answer == platform::MessageAnswer::Yes ? 0 : 1);
    }
    if (!closing())
        SetStatus("Idle.");
}

void SelectAllCommand()
{
    if (addingFolders())
        return;
    WindowHandle w = app().mainWindow;
    for (int row = 0; row < tk().LVGetItemCount(w, kIdFileList); ++row)
        tk().LVSetCheck(w, kIdFileList, row, 1);
}

void SelectNoneCommand()
{
    if (addingFolders())
        return;
    WindowHandle w = app().mainWindow;
    for (int row = 0; row < tk().LVGetItemCount(w, kIdFileList); ++row)
        tk().LVSetCheck(w, kIdFileList, row, 0);
}

void RemoveCommand()
{
    // Removing rows while a walk still adds them would let the list refill behind the
    // user's back.
    if (addingFolders())
        return;
    BusyScope busy;
    WindowHandle w = app().mainWindow;
    const TonekitBinding& t = tk();
    const int n = t.LVGetItemCount(w, kIdFileList);
    if (n == 0)
        return;
    int ticked = 0;
    for (int row = 0; row < n; ++row)
        ticked += t.LVGetCheck(w, kIdFileList, row) ? 1 : 0;
    if (ticked == 0)
        return;
    if (platform::messageBox(w, "Confirm Remove Selected?", "CONFIRMATION", platform::MessageIcon::Question,
                             platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    if (closing())
        return;
    // The ticked rows go, the others keep their order. Going from the bottom up
    // leaves the same list as rescanning from the top after every deletion, without
    // reading the list again and again.
    WindowHandle list = platform::controlOf(w, kIdFileList);
    const int now = t.LVGetItemCount(w, kIdFileList);
    if (ticked == now) {
        platform::deleteAllListRows(list);
    } else {
        for (int row = now - 1; row >= 0; --row)
            if (t.LVGetCheck(w, kIdFileList, row))
                platform::deleteListRow(list, row);
    }
    rebuildPathIndex();
}

void DropFilesCommand(int controlId, const char* const* paths, size_t count)
{
    BusyScope busy;
    AppState& st = app();
    st.forwardTarget = platform::controlOf(st.mainWindow, controlId);
    if (controlId != kIdFileList || !st.forwardTarget)
        return;
    // The platform's paths live only during the drop; each is copied before a pump.
    for (size_t i = 0; i < count && !closing(); ++i) {
        std::string path = paths[i] ? paths[i] : "";
        AddMediaFile(path.c_str(), 0);
    }
}

void AddStartPaths(const char* const* paths, size_t count)
{
    namespace fs = std::filesystem;
    {
        BusyScope busy;
        bool searched = false;
        for (size_t i = 0; i < count && !closing(); ++i) {
            if (!paths[i] || !*paths[i])
                continue;
            // The list holds full paths (its Folder cell and "same folder" output depend
            // on them); "." and ".." are folded so that one file has one spelling.
            std::error_code code;
            fs::path full = fs::absolute(fs::path(paths[i]), code);
            if (code) {
                std::fprintf(stderr, "brisktune: %s: %s; it is not added to the list.\n", paths[i],
                             code.message().c_str());
                continue;
            }
            const std::string path = full.lexically_normal().string();
            const fs::file_status status = fs::status(full, code);
            if (fs::is_directory(status)) {
                FolderAddScope adding;
                tk().SearchFiles(path.c_str(), OnFoundFile, 0);
                searched = true;
            } else if (!fs::exists(status)) {
                std::fprintf(stderr, "brisktune: %s: no such file or folder; it is not added to the list.\n", paths[i]);
            } else if (!HasAudioExtension(path)) {
                std::fprintf(stderr, "brisktune: %s: not an %s; it is not added to the list.\n", paths[i],
                             kAudioFileKinds);
            } else {
                AddMediaFile(path.c_str(), 0);
            }
        }
        if (searched && !closing())
            SetStatus("Idle.");
    }
    // A close asked for meanwhile (a signal, the close box) waited for the adding to end.
    if (app().closePending && app().busyDepth == 0)
        CloseMainWindow();
}

}  // namespace brisktune
