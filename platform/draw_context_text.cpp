// Text on drawing contexts: colour, background mode, measuring and drawing.
#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

#include <QFontMetrics>
#include <QString>
#include <cstring>

namespace platform {

// A null text becomes an empty string. A negative length decodes up to the terminator; otherwise
// exactly length bytes are decoded.
static QString fromUtf8(const char* text, int length)
{
    if (!text)
        return QString();
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    return QString::fromUtf8(text, length);
}

TkColour setTextColour(DrawContext dc, TkColour colour)
{
    if (!dc)
        return 0;
    QObject* context = contextObjectOf(dc);
    // A colour never set reads as 0 through toUInt, which toQColor turns into black.
    const TkColour previous = context->property(kTextColourProperty).toUInt();
    context->setProperty(kTextColourProperty, static_cast<uint>(colour));
    return previous;
}

void setBackgroundTransparent(DrawContext dc, bool transparent)
{
    if (dc)
        contextObjectOf(dc)->setProperty(kTransparentProperty, transparent);
}

bool backgroundTransparent(DrawContext dc)
{
    return dc && contextObjectOf(dc)->property(kTransparentProperty).toBool();
}

TkPoint textExtent(DrawContext dc, const char* text, int length)
{
    if (!dc)
        return {0, 0};
    // These are the metrics of the painter's current font, which selectFont keeps in step with the
    // selected handle. cy is the line height even for empty text.
    const QFontMetrics metrics(painterOf(dc)->font());
    return {metrics.horizontalAdvance(fromUtf8(text, length)), metrics.height()};
}

int drawText(DrawContext dc, const char* text, int length, const TkRect& rect, unsigned flags)
{
    if (!dc || !text)
        return 0;
    const QString string = fromUtf8(text, length);
    const QRect area(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (string.isEmpty() || area.isEmpty())
        return 0;

    // The horizontal flags are tested in order, so kTextCenter together with kTextRight centres.
    int qtFlags = 0;
    if (flags & kTextCenter)
        qtFlags |= Qt::AlignHCenter;
    else if (flags & kTextRight)
        qtFlags |= Qt::AlignRight;
    else
        qtFlags |= Qt::AlignLeft;
    // Centring down applies to a single line only; other text starts at the top.
    if ((flags & kTextSingleLine) && (flags & kTextVCenter))
        qtFlags |= Qt::AlignVCenter;
    else
        qtFlags |= Qt::AlignTop;
    if (flags & kTextSingleLine)
        qtFlags |= Qt::TextSingleLine;

    QPainter* p = painterOf(dc);
    // The bounds are measured before clipping and serve both the opaque background fill and the
    // returned height, which can exceed the rectangle's height when the text is clipped.
    const QRect bounds = p->fontMetrics().boundingRect(area, qtFlags, string);
    p->save();
    p->setClipRect(area, Qt::IntersectClip);
    // In opaque mode only the part of the text's bounding box inside the rectangle is filled
    // white.
    if (!backgroundTransparent(dc))
        p->fillRect(bounds.intersected(area), Qt::white);
    // Glyphs in whole pixels of the text colour, like the rest of the drawing.
    QFont font = p->font();
    // A copy of the font is modified between save and restore, so the painter's font reverts
    // afterwards.
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::NoAntialias));
    p->setFont(font);
    p->setPen(toQColor(contextObjectOf(dc)->property(kTextColourProperty).toUInt()));
    p->drawText(area, qtFlags, string);
    p->restore();
    return bounds.height();
}

}  // namespace platform
