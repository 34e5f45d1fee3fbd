#include "platform/network_interfaces.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace platform {

namespace {
std::optional<QList<InterfaceAddress>>& fixedAddresses() {
    static std::optional<QList<InterfaceAddress>> addresses;
    return addresses;
}
} // namespace

void setInterfaceAddressesForTesting(std::optional<QList<InterfaceAddress>> addresses) {
    fixedAddresses() = std::move(addresses);
}

QList<InterfaceAddress> localIpv4Addresses() {
    if (fixedAddresses())
        return *fixedAddresses();
    QList<InterfaceAddress> result;
    const QHostAddress linkLocal(QStringLiteral("169.254.0.0"));
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() ||
                ip.isInSubnet(linkLocal, 16))
                continue;
            result.append({ip.toString(), false});
        }
    }
    return result;
}

} // namespace platform
