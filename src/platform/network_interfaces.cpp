#include "platform/network_interfaces.h"

#include "platform/failure.h"

#include <QNetworkInterface>
#include <exception>

namespace platform {

QList<QHostAddress> SystemInterfaceEnumerator::addresses() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}

QList<InterfaceAddress> localIpv4Addresses(InterfaceEnumerator& enumerator) {
    QList<QHostAddress> addresses;
    try {
        addresses = enumerator.addresses();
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
