#include "kit/icon_font.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QString>

// The kit is a component library of its own: it logs under its own category, not the app's.
Q_LOGGING_CATEGORY(lcKit, "narvex.kit")

namespace kit {

namespace {

// Large enough that the outlines carry every detail the glyphs have; they are scaled, never
// hinted, so any size draws from the same outline.
constexpr qreal kReferencePixelSize = 64;

} // namespace

const QRawFont& iconFont() {
    static const QRawFont kFont = [] {
        QFile file(QStringLiteral(":/Narvex/fonts/narvex-icons.ttf"));
        QRawFont font;
        if (file.open(QIODevice::ReadOnly))
            font.loadFromData(file.readAll(), kReferencePixelSize, QFont::PreferNoHinting);
        if (!font.isValid())
            qCWarning(lcKit) << "Cannot load the bundled icon font; icons will not show";
        return font;
    }();
    return kFont;
}

QPainterPath iconOutline(const QString& icon) {
    static QHash<QString, QPainterPath> outlines;
    const auto kept = outlines.constFind(icon);
    if (kept != outlines.constEnd())
        return *kept;
    const QRawFont& font = iconFont();
    QPainterPath outline;
    const QList<quint32> glyphs =
        font.isValid() ? font.glyphIndexesForString(icon) : QList<quint32>();
    if (glyphs.size() == 1 && glyphs.first() != 0) {
        // The font's glyphs fill its em square, the baseline at the ascent.
        QTransform toUnit;
        toUnit.scale(1 / font.pixelSize(), 1 / font.pixelSize());
        toUnit.translate(0, font.ascent());
        outline = toUnit.map(font.pathForGlyph(glyphs.first()));
    }
    outlines.insert(icon, outline);
    return outline;
}

} // namespace kit
