#include "platform/network_interfaces.h"

#include <QNetworkInterface>
#include <exception>

namespace platform {

namespace {
AddressSource& testSource() {
    static AddressSource source;
    return source;
}

QList<QHostAddress> enumerate() {
    QList<QHostAddress> addresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            addresses.append(entry.ip());
    }
    return addresses;
}
} // namespace

void setInterfaceAddressSourceForTesting(AddressSource source) {
    testSource() = std::move(source);
}

QList<InterfaceAddress> localIpv4Addresses() {
    QList<QHostAddress> addresses;
    try {
        addresses = testSource() ? testSource()() : enumerate();
    } catch (const std::exception&) {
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
