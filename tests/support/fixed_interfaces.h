#pragma once

#include "platform/network_interfaces.h"
#include "test_integrations.h"

#include <QStringList>
#include <functional>
#include <memory>

// A device with the addresses a test gives it, asked afresh each time (so it can change, or
// throw to stand for a failed enumeration).
class FixedInterfaces final : public platform::InterfaceEnumerator {
public:
    explicit FixedInterfaces(std::function<QList<QHostAddress>()> addresses)
        : m_addresses(std::move(addresses)) {}
    QList<QHostAddress> addresses() override { return m_addresses(); }

private:
    std::function<QList<QHostAddress>()> m_addresses;
};

// Gives the test program's integrations a device that always has exactly these addresses.
inline void useFixedAddresses(const QStringList& addresses) {
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([addresses] {
        QList<QHostAddress> list;
        for (const QString& address : addresses)
            list.append(QHostAddress(address));
        return list;
    });
}
