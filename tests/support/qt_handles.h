// What a user sees or does in a window of platform/, read and done through Qt, for
// the window tests. The programs never need these: they know what they set, and a
// user's menu choice reaches them as a Command.
//
// The handles may come from any copy of the platform layer in the process (the
// program's or tonekit.so's): only Qt's own classes and the layer's object names are
// used on them, as the layer itself does across copies.
#pragma once

#include <string>

#include "tonekit/records.h"

namespace testsupport {

// Whether the window is minimised (false for a null handle).
bool isMinimised(WindowHandle window);

// Chooses the menu item `id` of the dialog as a click would (a Command reaches its
// procedure); false when the item does not exist or is greyed.
bool chooseMenuItem(WindowHandle dialog, int id);

// The tooltip the list's cell shows ("" for none) into *text; false, with *text
// emptied, for a cell that does not exist.
bool listCellToolTip(WindowHandle list, int row, int column, std::string* text);

// The colour of one pixel; 0 for a null handle or a point outside.
TkColour bitmapPixel(BitmapHandle bitmap, int x, int y);

}  // namespace testsupport
