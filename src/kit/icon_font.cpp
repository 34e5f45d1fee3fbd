#include "kit/icon_font.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The kit is a component library of its own: it logs under its own category, not the app's.
Q_LOGGING_CATEGORY(lcKit, "narvex.kit")

namespace kit {

void registerIconFont() {
    static const bool kRegistered = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/Narvex/fonts/narvex-icons.ttf"));
        if (id < 0) {
            qCWarning(lcKit) << "Cannot load the bundled icon font; icons will not show";
            return false;
        }
        return true;
    }();
    Q_UNUSED(kRegistered);
}

} // namespace kit
