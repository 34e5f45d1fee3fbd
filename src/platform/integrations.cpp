#include "platform/integrations.h"

#include "build_config.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <dlfcn.h>
#include <stdexcept>

namespace platform {

void SystemUrlOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

ServerUrls ServerUrls::ofBuild() {
    return {QStringLiteral(NARVEX_CONSOLE_URL), QStringLiteral(NARVEX_UPDATE_URL)};
}

SymbolLookup processSymbols() {
    void* self = dlopen(nullptr, RTLD_NOW);
    return [self](const char* name) { return dlsym(self, name); };
}

KeyValueStore& Integrations::keyValueStore() const {
    if (!store)
        throw std::logic_error("no key-value store given");
    return *store;
}

UrlOpener& Integrations::opener() const {
    if (!urlOpener)
        throw std::logic_error("no URL opener given");
    return *urlOpener;
}

QList<InterfaceAddress> Integrations::localIpv4Addresses() const {
    if (interfaces)
        return platform::localIpv4Addresses(*interfaces);
    SystemInterfaceEnumerator system;
    return platform::localIpv4Addresses(system);
}

void copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace platform
