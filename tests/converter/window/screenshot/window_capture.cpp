#include "window_capture.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

bool saveWindowPicture(WindowHandle window, const char* path)
{
    // The handle is the window's QWidget, made in this process by the converter's own
    // platform layer, which this program links.
    auto* widget = reinterpret_cast<QWidget*>(window);
    if (!widget || !path)
        return false;
    QPixmap picture = widget->grab();
    if (picture.isNull())
        return false;
    return picture.save(QString::fromUtf8(path), "PNG");
}
