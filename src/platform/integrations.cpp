#include "platform/integrations.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <stdexcept>

namespace platform {
namespace {
std::unique_ptr<KeyValueStore>& storeSlot() {
    static std::unique_ptr<KeyValueStore> store;
    return store;
}
std::unique_ptr<UrlOpener>& openerSlot() {
    static std::unique_ptr<UrlOpener> opener;
    return opener;
}
} // namespace

void SystemUrlOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void registerKeyValueStore(std::unique_ptr<KeyValueStore> store) {
    storeSlot() = std::move(store);
}

void registerUrlOpener(std::unique_ptr<UrlOpener> opener) {
    openerSlot() = std::move(opener);
}

KeyValueStore& keyValueStore() {
    if (!storeSlot())
        throw std::logic_error("no key-value store registered");
    return *storeSlot();
}

UrlOpener& urlOpener() {
    if (!openerSlot())
        throw std::logic_error("no URL opener registered");
    return *openerSlot();
}

void copyToClipboard(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace platform
