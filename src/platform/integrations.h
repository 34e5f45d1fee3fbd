#pragma once

#include "platform/key_value_store.h"
#include "platform/network_interfaces.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace platform {

// Opens a URL outside the app, in whatever application the platform picks; the outcome is not
// examined.
class UrlOpener {
public:
    UrlOpener() = default;
    virtual ~UrlOpener() = default;
    Q_DISABLE_COPY_MOVE(UrlOpener)
    virtual void open(const QUrl& url) = 0;
};

class SystemUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

// The two servers the app talks to: the console (no trailing "/") and the update server (ends
// in "/").
struct ServerUrls {
    QString console;
    QString update;
    // The pair fixed in the build (NARVEX_CONSOLE_URL, NARVEX_UPDATE_URL).
    static ServerUrls ofBuild();
};

// Resolves a C symbol by name; nullptr when the process has none.
using SymbolLookup = std::function<void*(const char* name)>;
// The process's own symbol table: the executable and every library loaded with it.
SymbolLookup processSymbols();

// The app's one way to the platform: made by the composition root (main(); a test makes its
// own) and handed to the services through their constructors, which keep a reference, so it
// outlives them. Each part is read where it is used, so a test may replace one between steps.
struct Integrations {
    Integrations() = default;
    Q_DISABLE_COPY_MOVE(Integrations)

    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<UrlOpener> urlOpener;
    // Without one, the system's own addresses.
    std::unique_ptr<InterfaceEnumerator> interfaces;
    ServerUrls servers = ServerUrls::ofBuild();
    // How the agent core's functions are found.
    SymbolLookup symbols = processSymbols();

    // Throw std::logic_error when there is none.
    KeyValueStore& keyValueStore() const;
    UrlOpener& opener() const;
    // The device's IPv4 addresses, as localIpv4Addresses() reads them from `interfaces`.
    QList<InterfaceAddress> localIpv4Addresses() const;
};

void copyToClipboard(const QString& text);

} // namespace platform
