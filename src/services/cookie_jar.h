#pragma once

#include "platform/http.h"

#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

// Cookie name to value in insertion order; setting a present name keeps its place.
class CookieJar {
public:
    // What the jar keeps, as RFC 6265 asks a client to hold at least: a console sets a few
    // session cookies, and every value kept is also searched for in each log line shown (a
    // secret masked), so a hostile answer of thousands must not all stay. Past the count a new
    // cookie is dropped and a known name is still updated; a value past the size is dropped
    // (a known name keeps its value).
    static constexpr size_t kMaxCookies = 50;
    static constexpr qsizetype kMaxCookieSize = 4096;

    void set(const QString& name, const QString& value);
    void clear() { m_cookies.clear(); }
    bool isEmpty() const { return m_cookies.empty(); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_cookies; }

    // The jar as a Cookie header's text ("a=1; b=2"), which is also how it is stored.
    QString header() const;
    // Merges stored header text into the jar as it is: a later piece with the same name wins,
    // nothing is trimmed, a piece without "=" is dropped.
    void merge(const QString& header);
    // Takes the cookies an answer's Set-Cookie headers set; whether it set any.
    bool take(const platform::HttpResponse& response);

    // Splits Set-Cookie text that a client folded into one value back into its lines.
    static std::vector<QString> splitSetCookie(const QString& folded);

private:
    std::vector<std::pair<QString, QString>> m_cookies;
};
