// The stored cookie text and Set-Cookie lines (folded and not). Input: the stored text, a NUL
// byte, then Set-Cookie values separated by newlines.
#include "services/cookie_jar.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

namespace {
// The jar round-trips through its stored form when no name holds "=" and no part holds "; ".
bool representable(const CookieJar& jar) {
    for (const auto& [name, value] : jar.entries()) {
        if (name.contains('=') || name.contains(QLatin1String("; ")) ||
            value.contains(QLatin1String("; ")) || name.endsWith(';') || value.endsWith(';'))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString stored = QString::fromLatin1(nul < 0 ? input : input.left(nul));
    CookieJar jar;
    jar.merge(stored);

    if (nul >= 0) {
        platform::HttpResponse response;
        response.status = 200;
        for (const QByteArray& line : input.mid(nul + 1).split('\n'))
            response.headers.emplace_back("Set-Cookie", line);
        jar.take(response);
        for (const QByteArray& line : input.mid(nul + 1).split('\n')) {
            for (const QString& part : CookieJar::splitSetCookie(QString::fromLatin1(line)))
                if (part.isNull() && !line.isEmpty())
                    std::abort();
        }
    }

    if (representable(jar)) {
        CookieJar restored;
        restored.merge(jar.header());
        if (restored.header() != jar.header())
            std::abort();
        if (restored.entries() != jar.entries())
            std::abort();
    }
    return 0;
}
