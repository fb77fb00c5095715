/*
 * Turns a FontSpec into a heap-allocated QFont behind a FontHandle, and answers questions about
 * such fonts. createFont chooses a family from the pitch and face, clamps the weight and derives
 * the pixel size from the sign of the height. The other functions read the QFont back through
 * fontObjectOf. fontOf puts a default QFont in place of a null handle, so the metrics and family
 * queries still answer for it.
 */
#include "platform/fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <cstring>

#include "platform/draw_context_internal.h"
#include "platform/draw_context_qt.h"

namespace platform {

// Faces the dialogs were designed with that the system has no copy of; each
// stands for the system's sans-serif font.
static bool isClassicSansFace(const QString& face)
{
    // Entries are lower case because the face is lowered before an exact comparison, so a face
    // must match in full: "Arial" matches, "Arial Black" does not.
    static const char* const faces[] = {"ms sans serif", "microsoft sans serif",
                                        "ms shell dlg",  "ms shell dlg 2",
                                        "arial",         "tahoma",
                                        "verdana",       "segoe ui",
                                        "helvetica"};
    const QString lower = face.toLower();
    for (const char* known : faces)
        if (lower == QLatin1String(known))
            return true;
    return false;
}

FontHandle createFont(const FontSpec& desc)
{
    QFont font;
    const QString face = desc.face ? QString::fromUtf8(desc.face) : QString();
    // A fixed pitch wins over any face given, so every Fixed request gets the monospace family.
    if (desc.pitch == FontPitch::Fixed) {
        font.setFamily(QStringLiteral("Monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    } else if (face.isEmpty() || isClassicSansFace(face)) {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(face);
        font.setStyleHint(QFont::SansSerif);
    }
    // A positive weight is clamped into 100..900, so 1000 becomes 900 and 50 becomes 100. Zero or
    // a negative weight gives Normal.
    font.setWeight(desc.weight > 0 ? static_cast<QFont::Weight>(qBound(100, desc.weight, 900)) : QFont::Normal);
    font.setItalic(desc.italic);

    // A negative height is the pixel size itself, so -13 gives 13 px. A height of 0 leaves Qt's
    // default size.
    if (desc.height < 0) {
        font.setPixelSize(-desc.height);
    } else if (desc.height > 0) {
        // A cell height: the largest pixel size whose line height still fits in it.
        int size = desc.height;
        font.setPixelSize(size);
        // The size drops one pixel at a time. For height 16 where 16 px gives a line height of 19,
        // it tries 15, 14 and so on until the line height is at most 16. It stops at 1 px even if
        // that is still too tall.
        while (size > 1 && QFontMetrics(font).height() > desc.height)
            font.setPixelSize(--size);
    }
    // destroyFont deletes this heap copy through fontObjectOf.
    return reinterpret_cast<FontHandle>(new QFont(font));
}

void destroyFont(FontHandle font)
{
    delete fontObjectOf(font);
}

QFont fontOf(FontHandle font)
{
    // For a null handle the default QFont gives the application's default metrics and family.
    return font ? *fontObjectOf(font) : QFont();
}

int fontLineHeight(FontHandle font)
{
    return QFontMetrics(fontOf(font)).height();
}

bool fontFamily(FontHandle font, char* out, int size)
{
    if (!out || size <= 0)
        return false;
    // QFontInfo reports the family the system actually matched, not the one requested.
    const QByteArray family = QFontInfo(fontOf(font)).family().toUtf8();
    // The cut is in bytes. A 10-byte family into size 5 copies 4 bytes plus the terminator.
    const int n = qMin(static_cast<int>(family.size()), size - 1);
    std::memcpy(out, family.constData(), static_cast<size_t>(n));
    out[n] = '\0';
    return true;
}

}  // namespace platform
