#include "services/cookie_jar.h"

#include <QByteArrayView>
#include <QStringList>

namespace {
bool isTokenChar(QChar c) {
    if (c.unicode() > 127)
        return false;
    const char ch = char(c.unicode());
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           QByteArrayView("!#$%&'*+-.^_|~`").contains(ch);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanksRight(QString text) {
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}
} // namespace

void CookieJar::set(const QString& name, const QString& value) {
    if (name.size() + value.size() > kMaxCookieSize)
        return;
    // At most kMaxCookies to look through, however many lines an answer has.
    for (auto& entry : m_cookies) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    if (m_cookies.size() >= kMaxCookies)
        return;
    m_cookies.emplace_back(name, value);
}

void CookieJar::merge(const QString& header) {
    if (header.isEmpty())
        return;
    for (const QString& piece : header.split(QStringLiteral("; "))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        set(piece.left(eq), piece.mid(eq + 1));
    }
}

QString CookieJar::header() const {
    QStringList pairs;
    for (const auto& [name, value] : m_cookies)
        pairs.append(name + QLatin1Char('=') + value);
    return pairs.join(QStringLiteral("; "));
}

std::vector<QString> CookieJar::splitSetCookie(const QString& folded) {
    std::vector<QString> lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (folded[i] != QLatin1Char(','))
            continue;
        // A new line starts only where a cookie name and "=" follow; the comma of a date does not.
        qsizetype next = i + 1;
        while (next < folded.size() && isBlank(folded[next]))
            ++next;
        qsizetype nameEnd = next;
        while (nameEnd < folded.size() && isTokenChar(folded[nameEnd]))
            ++nameEnd;
        if (nameEnd == next || nameEnd >= folded.size() || folded[nameEnd] != QLatin1Char('='))
            continue;
        lines.push_back(trimBlanksRight(folded.mid(lineStart, i - lineStart)));
        lineStart = next;
        i = next - 1;
    }
    lines.push_back(folded.mid(lineStart));
    return lines;
}

bool CookieJar::take(const platform::HttpResponse& response) {
    bool took = false;
    for (const QByteArray& value : response.headerValues("set-cookie")) {
        for (const QString& line : splitSetCookie(QString::fromLatin1(value))) {
            const QString pair = line.left(line.indexOf(QLatin1Char(';')));
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            set(pair.left(eq), pair.mid(eq + 1));
            took = true;
        }
    }
    return took;
}
