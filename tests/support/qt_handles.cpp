/*
 * Each helper looks through an opaque handle to the Qt object behind it and reads or acts on that
 * object directly. When a lookup, cast or index gives nothing usable, the helper returns false or
 * 0 instead of touching Qt.
 */
#include "support/qt_handles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QImage>
#include <QWidget>

#include "platform/draw_context_internal.h"
#include "platform/window_internal.h"

namespace testsupport {

bool isMinimised(WindowHandle window)
{
    const QWidget* widget = platform::widgetOf(window);
    return widget && widget->isMinimized();
}

bool chooseMenuItem(WindowHandle dialog, int id)
{
    QAction* action = platform::findMenuItem(platform::widgetOf(dialog), id);
    // Checked before triggering, so a greyed item reports false instead of being fired and claimed
    // as chosen.
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

bool listCellToolTip(WindowHandle list, int row, int column, std::string* text)
{
    // Emptied first, so *text is empty on every false return.
    text->clear();
    // qobject_cast yields null for a widget that is not an item view, so such a handle ends as an
    // invalid index and false.
    const auto* view = qobject_cast<const QAbstractItemView*>(platform::widgetOf(list));
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    const QModelIndex cell = model ? model->index(row, column) : QModelIndex();
    if (!cell.isValid())
        return false;
    *text = model->data(cell, Qt::ToolTipRole).toString().toStdString();
    return true;
}

TkColour bitmapPixel(BitmapHandle bitmap, int x, int y)
{
    const QImage* image = bitmap ? platform::bitmapImageOf(bitmap) : nullptr;
    // valid(x, y) rejects negative and out-of-range points, so pixelColor is only asked about
    // pixels inside the image.
    if (!image || !image->valid(x, y))
        return 0;
    return platform::fromQColor(image->pixelColor(x, y));
}

}  // namespace testsupport
