#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <memory>

namespace platform {

struct InterfaceAddress {
    QString address;
    bool isLoopback = false;
};

// The device's addresses as the platform enumerates them, before the app's filter. Throws when
// the enumeration fails.
class InterfaceEnumerator {
public:
    InterfaceEnumerator() = default;
    virtual ~InterfaceEnumerator() = default;
    Q_DISABLE_COPY_MOVE(InterfaceEnumerator)
    virtual QList<QHostAddress> addresses() = 0;
};

class SystemInterfaceEnumerator final : public InterfaceEnumerator {
public:
    QList<QHostAddress> addresses() override;
};

// The IPv4 addresses `enumerator` gives, in its order, loopback and link-local left out,
// duplicates kept. Never fails: an enumeration problem gives an empty list.
QList<InterfaceAddress> localIpv4Addresses(InterfaceEnumerator& enumerator);

} // namespace platform
