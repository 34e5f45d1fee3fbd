#include "services/agent_log.h"

#include "services/agent_service.h"
#include "services/api_service.h"
#include "services/tessal_ffi.h"

#include "platform/response_text.h"

#include <QSet>
#include <algorithm>

const QString LogRedactor::kMask = QStringLiteral("••••");

namespace {

// Characters that draw nothing (or only turn the text around) and can sit inside a secret
// without changing how it reads.
bool isInvisible(char16_t c) {
    return c == 0x00ad || c == 0x034f || c == 0x061c || c == 0x180e ||
           (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x206f) || c == 0xfeff;
}

// A spelling of the text to search, each of its characters tied to the span of the original
// it stands for, so that a secret found in it is masked where it stands in the original.
struct View {
    QString text;
    std::vector<qsizetype> from; // where each character's span starts in the original
    std::vector<qsizetype> to;   // and where it ends
    void add(QChar c, qsizetype start, qsizetype end) {
        text += c;
        from.push_back(start);
        to.push_back(end);
    }
};

View asView(const QString& original) {
    View view;
    for (qsizetype i = 0; i < original.size(); ++i)
        view.add(original[i], i, i + 1);
    return view;
}

View withoutInvisibles(const QString& original) {
    View view;
    for (qsizetype i = 0; i < original.size(); ++i) {
        if (!isInvisible(original[i].unicode()))
            view.add(original[i], i, i + 1);
    }
    return view;
}

View caseFolded(const View& in) {
    View view = in;
    QString& t = view.text;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            // Folded as one character, as QString folds it; it stays two code units.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(t[i], t[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                t[i] = QChar(QChar::highSurrogate(folded));
                t[i + 1] = QChar(QChar::lowSurrogate(folded));
            }
            ++i;
        } else {
            t[i] = t[i].toCaseFolded();
        }
    }
    return view;
}

// "\u0041" and "%41" read as the character they stand for; everything else as it is.
View decoded(const View& in, bool percent) {
    View view;
    const QString& t = in.text;
    for (qsizetype i = 0; i < t.size();) {
        if (!percent && t[i] == u'\\' && i + 5 < t.size() &&
            (t[i + 1] == u'u' || t[i + 1] == u'U')) {
            int value = 0;
            bool ok = true;
            for (int k = 2; k < 6 && ok; ++k) {
                const int d = platform::hexDigitValue(t[i + k].unicode());
                ok = d >= 0;
                value = value * 16 + d;
            }
            if (ok) {
                view.add(QChar(char16_t(value)), in.from[size_t(i)], in.to[size_t(i + 5)]);
                i += 6;
                continue;
            }
        }
        if (percent && t[i] == u'%' && i + 2 < t.size() &&
            platform::hexDigitValue(t[i + 1].unicode()) >= 0 &&
            platform::hexDigitValue(t[i + 2].unicode()) >= 0) {
            const int value = platform::hexDigitValue(t[i + 1].unicode()) * 16 +
                              platform::hexDigitValue(t[i + 2].unicode());
            // Only what is plain ASCII once decoded: a secret's bytes beyond it are its own.
            if (value < 0x80) {
                view.add(QChar(char16_t(value)), in.from[size_t(i)], in.to[size_t(i + 2)]);
                i += 3;
                continue;
            }
        }
        view.add(t[i], in.from[size_t(i)], in.to[size_t(i)]);
        ++i;
    }
    return view;
}

// What a secret's base64 must hold wherever it stands in the encoded bytes: for each of the
// three alignments, the characters that depend on the secret's bytes alone.
std::vector<QString> base64Cores(const QString& secret) {
    std::vector<QString> cores;
    const QByteArray bytes = secret.toUtf8();
    for (int shift = 0; shift < 3; ++shift) {
        const QByteArray encoded =
            (QByteArray(shift, '\0') + bytes)
                .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
        // The first characters mix in the filler; the last may mix in what follows.
        const qsizetype skip = shift == 0 ? 0 : (shift == 1 ? 2 : 3);
        const qsizetype whole = (shift + bytes.size()) / 3 * 4;
        if (whole - skip < 8)
            continue; // too little left to tell from chance
        const QString core = QString::fromLatin1(encoded.mid(skip, whole - skip));
        cores.push_back(core);
        QString urlSafe = core;
        urlSafe.replace(u'+', u'-').replace(u'/', u'_');
        if (urlSafe != core)
            cores.push_back(urlSafe);
    }
    return cores;
}

} // namespace

LogRedactor& LogRedactor::shared() {
    static LogRedactor redactor;
    return redactor;
}

bool LogRedactor::isSecretCookieValue(const QString& value) {
    if (value.size() < kMinCookieSecretLength)
        return false;
    QSet<QChar> distinct;
    for (const QChar c : value)
        distinct.insert(c);
    return distinct.size() >= kMinCookieSecretDistinct;
}

bool LogRedactor::remember(const QString& secret) {
    if (secret.size() < kMinSecretLength)
        return false;
    if (std::find(m_secrets.begin(), m_secrets.end(), secret) != m_secrets.end())
        return false;
    const auto at = std::find_if(m_secrets.begin(), m_secrets.end(), [&](const QString& known) {
        return known.size() < secret.size();
    });
    m_secrets.insert(at, secret);
    return true;
}

bool LogRedactor::rememberCookieValue(const QString& value) {
    return isSecretCookieValue(value) && remember(value);
}

QString LogRedactor::redact(QString text) const {
    if (m_secrets.empty() || text.isEmpty())
        return text;
    const View whole = asView(text);
    const View plain = withoutInvisibles(text);
    const View folded = caseFolded(plain);
    const View views[] = {folded, caseFolded(decoded(plain, false)),
                          caseFolded(decoded(plain, true))};
    // A secret that holds invisible characters itself is also looked for as it stands.
    const View wholeViews[] = {whole, caseFolded(whole)};
    // Spans of the original to mask, found in any spelling.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const auto find = [&spans](const View& view, const QString& needle) {
        if (needle.isEmpty())
            return;
        for (qsizetype at = view.text.indexOf(needle); at >= 0;
             at = view.text.indexOf(needle, at + 1))
            spans.emplace_back(view.from[size_t(at)], view.to[size_t(at + needle.size() - 1)]);
    };
    // A line cut short may end in the first characters of a secret: those are masked too, as
    // far as they go (from a few characters on, where they stop being a common word's start).
    const bool cutShort = text.endsWith(TessalFFI::kCutMark);
    const auto findAtCut = [&spans, cutShort](const View& view, const QString& needle) {
        constexpr qsizetype kShortestShownPart = 4;
        const qsizetype mark = TessalFFI::kCutMark.size();
        if (!cutShort || view.text.size() <= mark || !view.text.endsWith(TessalFFI::kCutMark))
            return;
        const QStringView before = QStringView(view.text).chopped(mark);
        for (qsizetype k = std::min(needle.size() - 1, before.size()); k >= kShortestShownPart;
             --k) {
            if (before.endsWith(QStringView(needle).left(k))) {
                spans.emplace_back(view.from[size_t(before.size() - k)],
                                   view.to[size_t(before.size() - 1)]);
                return;
            }
        }
    };
    for (const QString& secret : m_secrets) {
        findAtCut(wholeViews[0], secret);
        findAtCut(wholeViews[1], caseFolded(asView(secret)).text);
        for (const View& view : views)
            findAtCut(view, caseFolded(withoutInvisibles(secret)).text);
        find(wholeViews[0], secret);
        find(wholeViews[1], caseFolded(asView(secret)).text);
        const QString foldedBare = caseFolded(withoutInvisibles(secret)).text;
        for (const View& view : views)
            find(view, foldedBare);
        // Base64 is told apart by case: it is searched as written, invisibles aside.
        for (const QString& core : base64Cores(secret))
            find(plain, core);
    }
    if (spans.empty())
        return text;
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    for (auto it = merged.rbegin(); it != merged.rend(); ++it)
        text.replace(it->first, it->second - it->first, kMask);
    return text;
}

AgentLog::AgentLog(AgentService* agent, ApiService* api, QObject* parent)
    : QObject(parent), m_agent(agent), m_api(api) {
    learnSecrets();
    m_seen = m_agent->logsAppended();
    m_sessionStart = m_seen;
    connect(m_agent, &AgentService::changed, this, &AgentLog::agentChanged);
    if (m_api)
        connect(m_api, &ApiService::cookiesChanged, this, &AgentLog::learnSecrets);
}

void AgentLog::startSession() {
    if (m_sessionStart == m_agent->logsAppended())
        return;
    m_sessionStart = m_agent->logsAppended();
    // Readers see the held lines go as if dropped from the front.
    emit changed();
}

int AgentLog::count() const {
    const std::uint64_t sinceStart = m_agent->logsAppended() - m_sessionStart;
    return static_cast<int>(std::min<std::uint64_t>(m_agent->logs().size(), sinceStart));
}

std::uint64_t AgentLog::appended() const {
    return m_agent->logsAppended();
}

QString AgentLog::line(int index) const {
    const size_t firstHeld = m_agent->logs().size() - static_cast<size_t>(count());
    return m_redactor.redact(m_agent->logs()[firstHeld + static_cast<size_t>(index)]);
}

void AgentLog::learnSecrets() {
    bool learned = m_redactor.remember(m_agent->config().token);
    if (m_api) {
        for (const auto& [name, value] : m_api->cookies().entries())
            learned = m_redactor.rememberCookieValue(value) || learned;
    }
    if (learned)
        emit redactionChanged();
}

void AgentLog::agentChanged() {
    // A new configuration may carry a new token; learn it before any line is shown.
    learnSecrets();
    if (m_agent->logsAppended() == m_seen)
        return;
    m_seen = m_agent->logsAppended();
    emit changed();
}

#include "moc_agent_log.cpp"
