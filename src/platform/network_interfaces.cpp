#include "platform/network_interfaces.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace platform {

QList<InterfaceAddress> localIpv4Addresses() {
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
