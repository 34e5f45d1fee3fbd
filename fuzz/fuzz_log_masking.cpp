// The masking of the node token and cookie values in the agent's log lines, in every spelling.
// Input: up to four secrets of any bytes, then a line of any bytes with the secrets placed anywhere
// in it, each as often as the input says (read with FuzzedDataProvider: the counts and choices come
// from the end of the input, each text runs to a backslash followed by another byte).
#include "services/agent_log.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// The character a mask is made of (read at run time: the mask is another file's static).
QChar bullet() {
    return LogRedactor::kMask.front();
}

QString text(FuzzedDataProvider& in, size_t maxBytes = SIZE_MAX) {
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Overlapping occurrences count: a secret that shows at all must be found.
bool showsOutsideMasks(const QString& shown, const QString& secret, bool everyBulletIsMask) {
    for (qsizetype at = shown.indexOf(secret); at >= 0; at = shown.indexOf(secret, at + 1)) {
        if (!everyBulletIsMask || !QStringView(shown).mid(at, secret.size()).contains(bullet()))
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange<int>(1, 4);
    std::vector<QString> secrets;
    for (int i = 0; i < count; ++i)
        secrets.push_back(text(in, 64));
    // Built as text, not bytes, so that every placed secret stands in the line as given even
    // where the bytes before it end in half a character.
    QString line;
    while (in.remaining_bytes() > 0) {
        line += text(in);
        if (in.remaining_bytes() == 0)
            break;
        line += secrets[in.ConsumeIntegralInRange<size_t>(0, secrets.size() - 1)];
    }

    LogRedactor redactor;
    std::vector<QString> masked;
    for (const QString& secret : secrets) {
        const bool known = std::find(masked.begin(), masked.end(), secret) != masked.end();
        const bool learned = redactor.remember(secret);
        if (learned != (secret.size() >= LogRedactor::kMinSecretLength && !known))
            std::abort();
        if (learned)
            masked.push_back(secret);
    }
    const QString shown = redactor.redact(line);

    // A line that holds no secret in any spelling comes back as it is: one without a secret in
    // any case (invisible characters aside in both), and without the escapes, percent signs and
    // base64 that could spell one, is left alone.
    const auto bare = [](QString text) {
        text.removeIf([](QChar c) {
            return c.category() == QChar::Other_Format || c == QChar(0x034f) ||
                   c == QChar(0x180e) || c == QChar(0x00ad);
        });
        return text.toCaseFolded();
    };
    const QString bareLine = bare(line);
    const bool mayHoldSecret =
        line.contains(u'%') || line.contains(u'\\') ||
        std::any_of(masked.begin(), masked.end(), [&](const QString& secret) {
            return line.toCaseFolded().contains(secret.toCaseFolded()) ||
                   bareLine.contains(bare(secret)) || secret.size() >= 6;
        });
    if (!mayHoldSecret && shown != line)
        std::abort();

    // No secret shows outside the masks. What the redactor does not promise: where two secrets
    // overlap in the line, the one masked first takes the shared part and the rest of the other
    // stays visible (it no longer shows whole); and a secret that itself holds the mask's bullet
    // may be spelled by a mask and its neighbours, which shows nothing of the line. So a secret
    // may show only where its text takes in a bullet of a mask. Every bullet is a mask's when the
    // line brings none; otherwise only the secrets without a bullet can be judged, and those
    // must not show at all.
    const bool everyBulletIsMask = !line.contains(bullet());
    for (const QString& secret : masked) {
        if (!everyBulletIsMask && secret.contains(bullet()))
            continue;
        if (showsOutsideMasks(shown, secret, everyBulletIsMask) ||
            showsOutsideMasks(shown.toCaseFolded(), secret.toCaseFolded(), everyBulletIsMask))
            std::abort();
    }
    return 0;
}
