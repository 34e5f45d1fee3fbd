#pragma once

#include "platform/key_value_store.h"

#include <QString>
#include <QUrl>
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

// The integrations are registered once before the app starts (tests register their own); the
// services reach them here rather than through the interface layer.
void registerKeyValueStore(std::unique_ptr<KeyValueStore> store);
void registerUrlOpener(std::unique_ptr<UrlOpener> opener);
// Throw std::logic_error when nothing was registered.
KeyValueStore& keyValueStore();
UrlOpener& urlOpener();

void copyToClipboard(const QString& text);

} // namespace platform
