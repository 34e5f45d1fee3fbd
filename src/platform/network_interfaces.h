#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

namespace platform {

struct InterfaceAddress {
    QString address;
    bool isLoopback = false;
};

// The device's IPv4 addresses in the platform's order, loopback and link-local left out,
// duplicates kept. Never fails: an enumeration problem gives an empty list.
QList<InterfaceAddress> localIpv4Addresses();

// Where the addresses come from before the filter: the platform's enumeration, unless a test
// gives a device of its own. A source that throws stands for a failed enumeration.
using AddressSource = std::function<QList<QHostAddress>()>;
void setInterfaceAddressSourceForTesting(AddressSource source); // nullptr: the real one

} // namespace platform
