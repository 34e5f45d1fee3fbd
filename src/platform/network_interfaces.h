#pragma once

#include <QList>
#include <QString>

namespace platform {

struct InterfaceAddress {
    QString address;
    bool isLoopback = false;
};

// The device's IPv4 addresses in the platform's order, loopback and link-local left out,
// duplicates kept. Never fails: an enumeration problem gives an empty list.
QList<InterfaceAddress> localIpv4Addresses();

} // namespace platform
