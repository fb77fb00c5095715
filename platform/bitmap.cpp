/*
 * Each BitmapHandle is a heap QImage made by one of these functions and freed by destroyBitmap.
 * imageOf maps a handle to its image, so the size query and the scaler share one path, and a null
 * handle reads as an empty image. New pixels are kept in ARGB32.
 */
#include "platform/bitmap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

namespace platform {

static const QImage& nullImage()
{
    static const QImage none;  // immutable: the answer for a null handle
    return none;
}

const QImage& imageOf(BitmapHandle bitmap)
{
    // A null handle yields the shared empty image, so callers can read width and height (both 0)
    // without checking first.
    return bitmap ? *bitmapImageOf(bitmap) : nullImage();
}

BitmapHandle bitmapFromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // Converting keeps every decoded or scaled bitmap in ARGB32, whatever format the decoder or
    // scaler produced.
    return reinterpret_cast<BitmapHandle>(new QImage(image.convertToFormat(QImage::Format_ARGB32)));
}

BitmapHandle decodeBitmap(const unsigned char* data, size_t size)
{
    // loadFromData takes an int length, so sizes above INT_MAX are refused rather than truncated.
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
        return nullptr;
    QImage image;
    if (!image.loadFromData(data, static_cast<int>(size)))
        return nullptr;
    return bitmapFromImage(image);
}

BitmapHandle createBitmap(int width, int height, TkColour colour)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return nullptr;
    image.fill(toQColor(colour));
    return reinterpret_cast<BitmapHandle>(new QImage(image));
}

void destroyBitmap(BitmapHandle bitmap)
{
    delete bitmapImageOf(bitmap);
}

bool bitmapSize(BitmapHandle bitmap, int* width, int* height)
{
    const QImage& image = imageOf(bitmap);
    if (width)
        *width = image.width();
    if (height)
        *height = image.height();
    return bitmap != nullptr;
}

BitmapHandle scaleBitmap(BitmapHandle source, int width, int height)
{
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    const QImage& image = imageOf(source);
    // At the same size a plain copy is enough and no resampling is done.
    if (image.width() == width && image.height() == height)
        return reinterpret_cast<BitmapHandle>(new QImage(image));
    QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return bitmapFromImage(scaled);
}

void logicalDpi(WindowHandle window, int* dpiX, int* dpiY)
{
    int x = 96, y = 96;
    const QScreen* screen = nullptr;
    if (window)
        screen = reinterpret_cast<QWidget*>(window)->screen();
    // primaryScreen needs a QGuiApplication. The cast fails when there is no application or only a
    // bare QCoreApplication, and 96 then stays.
    if (!screen && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        x = qRound(screen->logicalDotsPerInchX());
        y = qRound(screen->logicalDotsPerInchY());
    }
    if (dpiX)
        *dpiX = x;
    if (dpiY)
        *dpiY = y;
}

}  // namespace platform
