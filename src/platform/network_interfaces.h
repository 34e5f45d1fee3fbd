#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct InterfaceAddress {
    QString address;
    bool isLoopback = false;
};

// The device's IPv4 addresses in the platform's order, loopback and link-local left out,
// duplicates kept. Never fails: an enumeration problem gives an empty list.
QList<InterfaceAddress> localIpv4Addresses();

// Tests give the device a fixed set of addresses; nullopt returns to the real enumeration.
void setInterfaceAddressesForTesting(std::optional<QList<InterfaceAddress>> addresses);

} // namespace platform
