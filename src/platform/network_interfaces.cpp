#include "platform/network_interfaces.h"

#include "platform/failure.h"

#include <QNetworkInterface>
#include <exception>

namespace platform {

namespace {
std::unique_ptr<InterfaceEnumerator>& registered() {
    static std::unique_ptr<InterfaceEnumerator> enumerator;
    return enumerator;
}
} // namespace

QList<QHostAddress> SystemInterfaceEnumerator::addresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}

void registerInterfaceEnumerator(std::unique_ptr<InterfaceEnumerator> enumerator) {
    registered() = std::move(enumerator);
}

QList<InterfaceAddress> localIpv4Addresses() {
    QList<QHostAddress> addresses;
    try {
        if (registered()) {
            addresses = registered()->addresses();
        } else {
            SystemInterfaceEnumerator system;
            addresses = system.addresses();
        }
    } catch (const std::exception& e) {
        logFailure("Interface enumeration", e);
        return {};
    }
    QList<InterfaceAddress> result;
    const QHostAddress linkLocal(QStringLiteral("169.254.0.0"));
    for (const QHostAddress& ip : addresses) {
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() ||
            ip.isInSubnet(linkLocal, 16))
            continue;
        result.append({ip.toString(), false});
    }
    return result;
}

} // namespace platform
