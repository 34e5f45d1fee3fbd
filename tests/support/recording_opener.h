#pragma once

#include "platform/integrations.h"

#include <QList>
#include <QUrl>
#include <functional>

// Records the addresses the app asks to open outside itself; no browser starts.
class RecordingOpener final : public platform::UrlOpener {
public:
    void open(const QUrl& url) override {
        if (onOpen)
            onOpen(url);
        opened.append(url);
    }
    QList<QUrl> opened;
    std::function<void(const QUrl&)> onOpen;
};
