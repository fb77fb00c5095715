// The one export of the second-copy module: its copy's functions.
#include "second_copy.h"

// extern "C" keeps the symbol's name unmangled, so a loader can look it up by this plain name and
// cast it to SecondCopyEntry. Default visibility keeps it exported even when the module hides its
// other symbols.
extern "C" __attribute__((visibility("default"))) const SecondCopy* brisktuneSecondCopy()
{
    // The function-local static is built once, on the first call. Aggregate initialisation fills
    // the fields in declaration order, so this list must follow the member order of SecondCopy
    // entry for entry.
    static const SecondCopy functions = {
        platform::createDialog,
        platform::destroyDialog,
        platform::requestClose,
        platform::controlOf,
        platform::controlIdOf,
        platform::dialogOf,
        platform::windowRect,
        platform::setText,
        platform::getText,
        platform::repaintDialog,
        platform::processPendingEvents,
        platform::insertListColumn,
        platform::insertListRow,
        platform::setListCellText,
        platform::getListCellText,
        platform::setListRowTicked,
        platform::isListRowTicked,
        platform::deleteListRow,
        platform::listRowCount,
        platform::attachMenu,
        platform::setMenuItemChecked,
        platform::isMenuItemChecked,
        platform::createSolidPen,
        platform::destroyPen,
        platform::selectPen,
        platform::createPatternBrush,
        platform::destroyBrush,
        platform::selectBrush,
        platform::drawRectangle,
        platform::setBackgroundTransparent,
        platform::setBrushOrigin,
        platform::setTextColour,
        platform::createBitmap,
        platform::destroyBitmap,
        platform::createImageList,
        platform::addToImageList,
        platform::drawImageListIcon,
        platform::destroyImageList,
    };
    // Every call returns the same pointer. Callers must not use it once the module is unloaded.
    return &functions;
}
