#pragma once

#include "platform/network_interfaces.h"

#include <functional>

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
