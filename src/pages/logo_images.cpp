#include "pages/logo_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace {
// The image loader decodes on a thread of its own: the published logo is shared under a lock.
QMutex g_lock;
QByteArray g_bytes;
QByteArray g_format;
int g_generation = 0;
// What one logo may take to decode, in MiB: far more than a logo needs, far less than a
// 30000x30000 picture's pixels.
constexpr int kDecodeLimitMb = 32;
} // namespace

LogoImageProvider::LogoImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QByteArray LogoImageProvider::bitmapFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}

bool LogoImageProvider::looksLikeMarkup(const QByteArray& contentType, const QByteArray& bytes) {
    const QByteArray type = contentType.split(';').front().trimmed().toLower();
    if (type.contains("svg") || type.contains("xml") || type == "text/html")
        return true;
    // The first byte that is not a byte-order mark or white space, in UTF-8 or UTF-16.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0xef || u == 0xbb || u == 0xbf || u == 0xfe || u == 0xff || u == 0 || c == ' ' ||
            c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

QString LogoImageProvider::publish(const QByteArray& bytes) {
    const QByteArray format = bitmapFormat(bytes);
    if (format.isEmpty())
        return {};
    QMutexLocker lock(&g_lock);
    g_bytes = bytes;
    g_format = format;
    return QStringLiteral("image://%1/%2").arg(QLatin1String(kProviderId)).arg(++g_generation);
}

QImage LogoImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QByteArray bytes;
    QByteArray format;
    {
        QMutexLocker lock(&g_lock);
        if (id != QString::number(g_generation))
            return {};
        bytes = g_bytes;
        format = g_format;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kDecodeLimitMb);
    const QSize full = reader.size();
    if (full.isValid() && requestedSize.width() > 0 && requestedSize.height() > 0)
        reader.setScaledSize(full.scaled(requestedSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (size)
        *size = image.size();
    return image;
}
