#pragma once

#include <QByteArray>
#include <QQuickImageProvider>
#include <QString>

// The login screen's bitmap logo, fetched by the app's own bounded request and handed to the
// view by an address of this provider's ("image://logo/N"): the engine's image loader never goes
// to the network, and never picks a decoder itself. What is SVG is decided by the answer's
// content and drawn by SvgDocument alone; a bitmap is decoded only by the decoder its first
// bytes name.
class LogoImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "logo";
    LogoImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Holds a bitmap's bytes and returns the address the view loads them by; the one before is
    // let go. Empty when the bytes are no bitmap format the app decodes.
    static QString publish(const QByteArray& bytes);
    // The decoder a bitmap's first bytes name ("png", "jpeg", "gif", "bmp", "webp"), or empty.
    static QByteArray bitmapFormat(const QByteArray& bytes);
    // Whether an answer is SVG (or any XML or markup) by its type or its first bytes, whatever
    // the address it came from.
    static bool looksLikeMarkup(const QByteArray& contentType, const QByteArray& bytes);
};
