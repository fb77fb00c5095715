// A second copy of the window and drawing layer, built into its own module with a
// build flag the tests' own copy does not have (_GLIBCXX_DEBUG, which changes the
// layout of every standard container), the way tonekit.so carries a copy beside the
// program's. The module exports one function, which hands out its copy's functions.
#pragma once

#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/draw_context.h"
#include "platform/event_pump.h"
#include "platform/image_list.h"
#include "platform/list_view.h"
#include "platform/menu.h"

struct SecondCopy {
    decltype(&platform::createDialog) createDialog;
    decltype(&platform::destroyDialog) destroyDialog;
    decltype(&platform::requestClose) requestClose;
    decltype(&platform::controlOf) controlOf;
    decltype(&platform::controlIdOf) controlIdOf;
    decltype(&platform::dialogOf) dialogOf;
    decltype(&platform::windowRect) windowRect;
    decltype(&platform::setText) setText;
    decltype(&platform::getText) getText;
    decltype(&platform::repaintDialog) repaintDialog;
    decltype(&platform::processPendingEvents) processPendingEvents;
    decltype(&platform::insertListColumn) insertListColumn;
    decltype(&platform::insertListRow) insertListRow;
    decltype(&platform::setListCellText) setListCellText;
    decltype(&platform::getListCellText) getListCellText;
    decltype(&platform::setListRowTicked) setListRowTicked;
    decltype(&platform::isListRowTicked) isListRowTicked;
    decltype(&platform::deleteListRow) deleteListRow;
    decltype(&platform::listRowCount) listRowCount;
    decltype(&platform::attachMenu) attachMenu;
    decltype(&platform::setMenuItemChecked) setMenuItemChecked;
    decltype(&platform::isMenuItemChecked) isMenuItemChecked;
    decltype(&platform::createSolidPen) createSolidPen;
    decltype(&platform::destroyPen) destroyPen;
    decltype(&platform::selectPen) selectPen;
    decltype(&platform::createPatternBrush) createPatternBrush;
    decltype(&platform::destroyBrush) destroyBrush;
    decltype(&platform::selectBrush) selectBrush;
    decltype(&platform::drawRectangle) drawRectangle;
    decltype(&platform::setBackgroundTransparent) setBackgroundTransparent;
    decltype(&platform::setBrushOrigin) setBrushOrigin;
    decltype(&platform::setTextColour) setTextColour;
    decltype(&platform::createBitmap) createBitmap;
    decltype(&platform::destroyBitmap) destroyBitmap;
    decltype(&platform::createImageList) createImageList;
    decltype(&platform::addToImageList) addToImageList;
    decltype(&platform::drawImageListIcon) drawImageListIcon;
    decltype(&platform::destroyImageList) destroyImageList;
};

// The one export of the module.
extern "C" typedef const SecondCopy* (*SecondCopyEntry)();
