// Platform-internal: the Qt objects behind the drawing handles, shared by the files that
// implement drawing contexts, pens, brushes, fonts, bitmaps and image lists.
//
// Every drawing handle points at an object of one of Qt's own classes, never at a
// class of ours: a program and tonekit.so each link their own copy of this layer, and
// a handle made by one (a context the window paints with, the program's font, the
// library's bitmap) is used by the other, so what lies behind it must be the same to
// both whatever they were built with. Qt is one shared library in the process.
//   PenHandle       a QPen (solid, one pixel wide)
//   BrushHandle     a QBrush (a solid colour, or a texture image for a pattern brush)
//   FontHandle      a QFont
//   BitmapHandle    a QImage (Format_ARGB32)
//   ImageListHandle a plain QObject whose properties hold the icon size and the icons
//                   side by side in one strip
//   DrawContext     a plain QObject whose properties hold the context's state (below)
// The PlatformPen, PlatformBrush, ... structs the handle types are declared with are
// never defined.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPen>
#include <QVariant>

#include "platform/draw_context.h"

namespace platform {

inline QPen* penOf(PenHandle pen)
{
    return reinterpret_cast<QPen*>(pen);
}

inline QBrush* brushOf(BrushHandle brush)
{
    return reinterpret_cast<QBrush*>(brush);
}

inline QFont* fontObjectOf(FontHandle font)
{
    return reinterpret_cast<QFont*>(font);
}

inline QImage* bitmapImageOf(BitmapHandle bitmap)
{
    return reinterpret_cast<QImage*>(bitmap);
}

inline QObject* imageListObjectOf(ImageListHandle list)
{
    return reinterpret_cast<QObject*>(list);
}

inline QObject* contextObjectOf(DrawContext dc)
{
    return reinterpret_cast<QObject*>(dc);
}

// Properties of an image list: its icon size (QSize) and its icons (QImage,
// Format_ARGB32_Premultiplied, icon i at x = i * width; null while empty).
inline constexpr const char* kIconSizeProperty = "brisktune.iconSize";
inline constexpr const char* kIconStripProperty = "brisktune.icons";

// Properties of a drawing context; one that is not set reads as its default.
inline constexpr const char* kPainterProperty = "brisktune.painter";          // void*: the QPainter
inline constexpr const char* kDeviceFontProperty = "brisktune.deviceFont";    // QFont when made
inline constexpr const char* kPenProperty = "brisktune.pen";                  // void*: PenHandle, null = black
inline constexpr const char* kBrushProperty = "brisktune.brush";              // void*: BrushHandle, null = white
inline constexpr const char* kFontProperty = "brisktune.font";                // void*: FontHandle, null = device's
inline constexpr const char* kTextColourProperty = "brisktune.textColour";    // uint TkColour, 0 = black
inline constexpr const char* kTransparentProperty = "brisktune.transparent";  // bool
inline constexpr const char* kBrushOriginProperty = "brisktune.brushOrigin";  // QPoint
inline constexpr const char* kPositionProperty = "brisktune.position";        // QPoint: the pen position

inline void* contextPointer(DrawContext dc, const char* name)
{
    return contextObjectOf(dc)->property(name).value<void*>();
}

inline void setContextPointer(DrawContext dc, const char* name, void* value)
{
    contextObjectOf(dc)->setProperty(name, QVariant::fromValue(value));
}

inline QPoint contextPoint(DrawContext dc, const char* name)
{
    return contextObjectOf(dc)->property(name).toPoint();
}

inline QColor toQColor(TkColour colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

inline TkColour fromQColor(const QColor& colour)
{
    return TK_RGB(colour.red(), colour.green(), colour.blue());
}

// The Qt brush a handle paints with (null = the default white brush).
QBrush toQBrush(BrushHandle brush);

// The colour of the context's current pen.
QColor penColour(DrawContext dc);

}  // namespace platform
