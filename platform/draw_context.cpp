/*
 * Implements a drawing context as a heap QObject whose dynamic properties hold the QPainter, the
 * selected pen, brush and font handles, the brush origin and the pen position. wrapPainter saves
 * the painter's state and makes that object; releaseDrawContext restores the state and deletes it,
 * so each wrap needs exactly one release. Outlines and lines are painted with fillRect on integer
 * rectangles in the pen's colour, not through QPainter's pen. Selecting a pen therefore only
 * changes what penColour later reads. A property that was never set reads as its default: a null
 * pen paints black, a null brush white, and the origin and position are (0, 0).
 */
#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

#include <cstdlib>

namespace platform {

DrawContext wrapPainter(QPainter* painter)
{
    if (!painter)
        return nullptr;
    // This save pairs with the restore in releaseDrawContext, so the render hints set here and
    // fonts set by selectFont are undone when the context is released.
    painter->save();
    // Raster semantics: whole pixels only. Every shape below is painted with
    // fillRect on integer rectangles, which Qt does not offset or blend when
    // antialiasing is off; text is aliased too so that captions are exact colours.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The painter's own background mode stays transparent; the context's opaque or transparent
    // state is a separate property that drawText applies by filling behind the text itself.
    painter->setBackgroundMode(Qt::TransparentMode);
    auto* context = new QObject;
    context->setProperty(kPainterProperty, QVariant::fromValue(static_cast<void*>(painter)));
    // The device's font is recorded so that selecting a null font later can put it back.
    context->setProperty(kDeviceFontProperty, painter->font());
    return reinterpret_cast<DrawContext>(context);
}

void releaseDrawContext(DrawContext dc)
{
    if (!dc)
        return;
    painterOf(dc)->restore();
    // Only the property object is deleted; pens, brushes and fonts still selected into it remain
    // owned by their callers.
    delete contextObjectOf(dc);
}

QPainter* painterOf(DrawContext dc)
{
    return dc ? static_cast<QPainter*>(contextPointer(dc, kPainterProperty)) : nullptr;
}

QColor penColour(DrawContext dc)
{
    const auto* pen = static_cast<const QPen*>(contextPointer(dc, kPenProperty));
    return pen ? pen->color() : QColor(0, 0, 0);
}

PenHandle selectPen(DrawContext dc, PenHandle pen)
{
    if (!dc)
        return nullptr;
    auto previous = static_cast<PenHandle>(contextPointer(dc, kPenProperty));
    setContextPointer(dc, kPenProperty, pen);
    return previous;
}

BrushHandle selectBrush(DrawContext dc, BrushHandle brush)
{
    if (!dc)
        return nullptr;
    auto previous = static_cast<BrushHandle>(contextPointer(dc, kBrushProperty));
    setContextPointer(dc, kBrushProperty, brush);
    return previous;
}

FontHandle selectFont(DrawContext dc, FontHandle font)
{
    if (!dc)
        return nullptr;
    auto previous = static_cast<FontHandle>(contextPointer(dc, kFontProperty));
    setContextPointer(dc, kFontProperty, font);
    // The font is applied to the painter at once because textExtent and drawText read the
    // painter's font, not the stored handle.
    painterOf(dc)->setFont(font ? fontOf(font) : contextObjectOf(dc)->property(kDeviceFontProperty).value<QFont>());
    return previous;
}

// A texture brush tiles from the painter's brush origin, which the context keeps.
static void fillWith(DrawContext dc, const QRect& area, const QBrush& brush)
{
    if (area.isEmpty())
        return;
    QPainter* painter = painterOf(dc);
    // The origin is reapplied from the stored property before each fill, so pattern tiles line up
    // with what setBrushOrigin recorded even if the painter's origin was changed since.
    painter->setBrushOrigin(contextPoint(dc, kBrushOriginProperty));
    painter->fillRect(area, brush);
}

void drawRectangle(DrawContext dc, const TkRect& rect)
{
    if (!dc || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // The interior is inset one pixel on each side. For (0,0)-(10,5), w=10 and h=5, so the fill is
    // QRect(1,1,8,3), with outline rows at y=0 and y=4 and columns at x=0 and x=9. For a width or
    // height of 1 or 2 the inset size is not positive and fillWith skips it.
    fillWith(dc, QRect(rect.left + 1, rect.top + 1, w - 2, h - 2),
             toQBrush(static_cast<BrushHandle>(contextPointer(dc, kBrushProperty))));
    const QColor pen = penColour(dc);
    QPainter* p = painterOf(dc);
    p->fillRect(QRect(rect.left, rect.top, w, 1), pen);
    p->fillRect(QRect(rect.left, rect.bottom - 1, w, 1), pen);
    p->fillRect(QRect(rect.left, rect.top, 1, h), pen);
    p->fillRect(QRect(rect.right - 1, rect.top, 1, h), pen);
}

void fillRectangle(DrawContext dc, const TkRect& rect, BrushHandle brush)
{
    if (!dc)
        return;
    // An empty or inverted rectangle makes a QRect that isEmpty, so fillWith paints nothing.
    fillWith(dc, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), toQBrush(brush));
}

TkPoint moveTo(DrawContext dc, int x, int y)
{
    if (!dc)
        return {0, 0};
    const QPoint previous = contextPoint(dc, kPositionProperty);
    contextObjectOf(dc)->setProperty(kPositionProperty, QPoint(x, y));
    return {previous.x(), previous.y()};
}

void lineTo(DrawContext dc, int x, int y)
{
    if (!dc)
        return;
    const QColor colour = penColour(dc);
    QPainter* p = painterOf(dc);
    const QPoint from = contextPoint(dc, kPositionProperty);
    int x0 = from.x(), y0 = from.y();
    contextObjectOf(dc)->setProperty(kPositionProperty, QPoint(x, y));
    // The start pixel is painted in both directions and the end pixel in neither. From (2,5) to
    // (6,5) fills x 2..5; from (6,5) to (2,5) fills x 3..6.
    if (y0 == y) {  // the common case, one run of pixels; the end point stays unpainted
        if (x > x0)
            p->fillRect(QRect(x0, y, x - x0, 1), colour);
        else if (x < x0)
            p->fillRect(QRect(x + 1, y, x0 - x, 1), colour);
        return;
    }
    // Vertical runs follow the same rule as horizontal ones: start painted, end not.
    if (x0 == x) {
        if (y > y0)
            p->fillRect(QRect(x, y0, 1, y - y0), colour);
        else
            p->fillRect(QRect(x, y + 1, 1, y0 - y), colour);
        return;
    }
    // Any other slope: Bresenham's walk, stopping one step short of the end point.
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // Here dy is negative and err carries the error term. Trace (0,0) to (3,1): dx=3, dy=-1,
    // err=2. The loop paints (0,0), (1,0) and (2,1), stepping y once when e2=2 <= dx, and it stops
    // on reaching (3,1).
    int err = dx + dy;
    while (x0 != x || y0 != y) {
        p->fillRect(QRect(x0, y0, 1, 1), colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

bool setBrushOrigin(DrawContext dc, int x, int y, TkPoint* previous)
{
    if (!dc)
        return false;
    if (previous)
        *previous = brushOrigin(dc);
    contextObjectOf(dc)->setProperty(kBrushOriginProperty, QPoint(x, y));
    // Both the stored property, which fillWith reapplies and brushOrigin reports, and the
    // painter's current origin are updated.
    painterOf(dc)->setBrushOrigin(x, y);
    return true;
}

TkPoint brushOrigin(DrawContext dc)
{
    if (!dc)
        return {0, 0};
    const QPoint origin = contextPoint(dc, kBrushOriginProperty);
    return {origin.x(), origin.y()};
}

}  // namespace platform
