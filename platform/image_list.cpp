/*
 * Keeps an image list as a plain QObject with two dynamic properties. One is the icon size, set at
 * creation. The other is a single horizontal strip image holding every icon side by side. Adding
 * an icon rebuilds the strip one icon wider. An icon's index is its slot in the strip, so drawing
 * copies the rectangle that starts at index × width.
 */
#include "platform/image_list.h"

#include <QSize>

#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

namespace platform {

namespace {

QSize iconSizeOf(ImageListHandle list)
{
    return imageListObjectOf(list)->property(kIconSizeProperty).toSize();
}

QImage stripOf(ImageListHandle list)
{
    // Until the first icon is added there is no strip property, so this yields a null QImage,
    // which callers count as zero icons.
    return imageListObjectOf(list)->property(kIconStripProperty).value<QImage>();
}

}  // namespace

ImageListHandle createImageList(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* list = new QObject;
    list->setProperty(kIconSizeProperty, QSize(width, height));
    return reinterpret_cast<ImageListHandle>(list);
}

void destroyImageList(ImageListHandle list)
{
    delete imageListObjectOf(list);
}

int addToImageList(ImageListHandle list, BitmapHandle icon)
{
    if (!list || !icon || imageOf(icon).isNull())
        return -1;
    const QSize size = iconSizeOf(list);
    // Converting to the strip's premultiplied format lets the Source composition below copy pixels
    // and alpha unchanged.
    QImage image = imageOf(icon).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The strip grows by one icon to the right.
    const QImage strip = stripOf(list);
    // The icon count comes from the strip width: a 48 px strip of 16 px icons gives index 3 and a
    // new strip 64 px wide.
    const int index = strip.isNull() ? 0 : strip.width() / size.width();
    QImage grown((index + 1) * size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    // If the grown image cannot be allocated, the old strip stays stored and the call answers -1.
    if (grown.isNull())
        return -1;
    grown.fill(Qt::transparent);
    {
        QPainter painter(&grown);
        // Source mode copies pixels as they are instead of blending, so transparent icon pixels
        // stay transparent in the strip.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (!strip.isNull())
            painter.drawImage(QPoint(0, 0), strip);
        painter.drawImage(QPoint(index * size.width(), 0), image);
    }
    // The painter's scope has closed, so painting is finished before the strip is stored.
    imageListObjectOf(list)->setProperty(kIconStripProperty, grown);
    return index;
}

bool imageListIconSize(ImageListHandle list, int* width, int* height)
{
    const QSize size = list ? iconSizeOf(list) : QSize(0, 0);
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
    return list != nullptr;
}

bool drawImageListIcon(ImageListHandle list, int index, DrawContext dc, int x, int y)
{
    if (!list || !dc || index < 0)
        return false;
    const QImage strip = stripOf(list);
    const QSize size = iconSizeOf(list);
    // With three 16 px icons, indices 0..2 are accepted and 3 is refused.
    if (strip.isNull() || size.width() <= 0 || index >= strip.width() / size.width())
        return false;
    // Source-over composition: transparent icon pixels leave the device as it is.
    painterOf(dc)->drawImage(QPoint(x, y), strip, QRect(QPoint(index * size.width(), 0), size));
    return true;
}

}  // namespace platform
