// Pens and brushes of drawing contexts.
#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

#include <QPixmap>

namespace platform {

PenHandle createSolidPen(TkColour colour)
{
    return reinterpret_cast<PenHandle>(new QPen(toQColor(colour), 1));
}

void destroyPen(PenHandle pen)
{
    delete penOf(pen);
}

BrushHandle createSolidBrush(TkColour colour)
{
    return reinterpret_cast<BrushHandle>(new QBrush(toQColor(colour)));
}

BrushHandle createPatternBrush(BitmapHandle pattern)
{
    if (!pattern || imageOf(pattern).isNull())
        return nullptr;
    // The brush keeps its own (shared) copy of the pixels.
    return reinterpret_cast<BrushHandle>(new QBrush(imageOf(pattern)));
}

void destroyBrush(BrushHandle brush)
{
    delete brushOf(brush);
}

QBrush toQBrush(BrushHandle brush)
{
    if (!brush)
        return QBrush(Qt::white);
    return *brushOf(brush);
}

}  // namespace platform
