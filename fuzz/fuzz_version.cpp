// The published "VERSION" text. Input: the current version, a newline, then the body bytes of
// a plain-text answer.
#include "platform/response_text.h"
#include "services/update_service.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString current = QString::fromUtf8(newline < 0 ? QByteArray() : input.left(newline));
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    QString published;
    try {
        published = platform::decodeResponseText(body, "text/plain; charset=utf-8");
    } catch (const std::runtime_error&) {
        published = platform::decodeResponseText(body, "text/plain");
    }
    UpdateInfo info;
    try {
        info = UpdateService::fromVersionText(current, published,
                                              platform::ServerUrls::ofBuild().update);
    } catch (const std::runtime_error&) {
        // Refused only when the trimmed text cannot be a version: empty, too long, markup, more
        // than one line, or a control or format character.
        const QString trimmed = published.trimmed();
        const bool versionLike = !trimmed.isEmpty() &&
                                 trimmed.size() <= UpdateService::kMaxVersionLength &&
                                 !trimmed.contains(u'<') && !trimmed.contains(u'\n');
        const bool tricked = std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
            return UpdateService::isTrickCharacter(c);
        });
        if (versionLike && !tricked && !trimmed.contains(QChar(0x2028)) &&
            !trimmed.contains(QChar(0x2029)))
            std::abort();
        return 0;
    }
    if (info.latestVersion.isEmpty() || info.latestVersion.contains(u'<') ||
        info.latestVersion.contains(u'\n') ||
        info.latestVersion.size() > UpdateService::kMaxVersionLength)
        std::abort();
    if (info.latestVersion != info.latestVersion.trimmed())
        std::abort();
    for (const QChar c : info.latestVersion) {
        if (UpdateService::isTrickCharacter(c))
            std::abort(); // a version offered that reads as another
    }
    if (info.hasUpdate != (info.latestVersion != current))
        std::abort();
    if (info.hasUpdate == info.downloadUrl.isEmpty())
        std::abort();
    return 0;
}
