#include "kit/icon_font.h"

#include "platform/error_report.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace kit {

void registerIconFont() {
    static const bool registered = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/Narvex/fonts/narvex-icons.ttf"));
        if (id < 0) {
            qCWarning(lcNarvex) << "Cannot load the bundled icon font; icons will not show";
            return false;
        }
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace kit
