/*
 * Describes the main window's menu bar as one flat table and hands it to the platform layer. The
 * platform layer builds the menus from it when the window is attached. The menu ids are the ones
 * the main window's command handler switches on.
 */
#include "converter/main_menu.h"

#include "converter/control_ids.h"

namespace brisktune {

namespace {

using platform::MenuRow;
using platform::MenuRowKind;

// Rows are in menu order. The first field is the level: 0 for the four top-level popups, 1 for
// their entries, and 2 for the four quality items under the nested quality popup. Popups and
// separators carry id 0, so they are never dispatched as commands.
constexpr MenuRow kMenu[] = {
    {0, MenuRowKind::Popup, 0, "&File"},
    {1, MenuRowKind::Item, kMenuAddFiles, "Add F&iles"},
    {1, MenuRowKind::Item, kMenuAddFolder, "Add F&older"},
    {1, MenuRowKind::Separator, 0, nullptr},
    {1, MenuRowKind::Item, kMenuExit, "E&xit"},
    {0, MenuRowKind::Popup, 0, "&Edit"},
    {1, MenuRowKind::Item, kMenuSelectAll, "Select &All"},
    {1, MenuRowKind::Item, kMenuSelectNone, "Select &None"},
    {1, MenuRowKind::Item, kMenuRemove, "&Remove"},
    {0, MenuRowKind::Popup, 0, "&Options"},
    {1, MenuRowKind::Item, kMenuConvert, "&Convert"},
    {1, MenuRowKind::Item, kMenuChangeFolder, "Change Output &Folder"},
    {1, MenuRowKind::Item, kMenuExplore, "&Explore Output Folder"},
    {1, MenuRowKind::Separator, 0, nullptr},
    {1, MenuRowKind::Popup, 0, "Set Output &Quality"},
    {2, MenuRowKind::Item, kMenuQualityVeryHigh, "Very High (256kbps)"},
    {2, MenuRowKind::Item, kMenuQualityHigh, "High (128kbps)"},
    {2, MenuRowKind::Item, kMenuQualityMedium, "Medium (64kbps)"},
    {2, MenuRowKind::Item, kMenuQualityLow, "Low (32kbps)"},
    {1, MenuRowKind::Item, kMenuSameFolder, "Convert To Same Folder"},
    {1, MenuRowKind::Item, kMenuSplitChapters, "Split Audiobooks By Chapter"},
    {0, MenuRowKind::Popup, 0, "Help"},
    {1, MenuRowKind::Item, kMenuOnlineHelp, "Online Help"},
    {1, MenuRowKind::Item, kMenuAbout, "About"},
    {1, MenuRowKind::Separator, 0, nullptr},
    {1, MenuRowKind::Item, kMenuMoreSoftware, "Download More Software ..."},
};

}  // namespace

// The count comes from the table's own size, so a row added to kMenu is counted without further
// changes.
const MenuRow* mainMenuRows(size_t* count)
{
    *count = sizeof kMenu / sizeof kMenu[0];
    return kMenu;
}

bool attachMainMenu(WindowHandle window)
{
    // The result is the platform's attachMenu result for the whole table.
    size_t count = 0;
    const MenuRow* rows = mainMenuRows(&count);
    return platform::attachMenu(window, rows, count);
}

}  // namespace brisktune
