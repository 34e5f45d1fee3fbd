#include "kit/icon_font.h"

#include <QFile>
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

} // namespace kit
