#include "platform/uuid.h"

#include <QUuid>

namespace platform {

QString newUuidV4() {
    // QUuid::createUuid draws from QRandomGenerator::system().
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace platform
