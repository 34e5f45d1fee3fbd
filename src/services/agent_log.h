#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class AgentService;
class ApiService;

// Masks secrets inside text that comes from outside: every text of the agent core's or the
// console's that the app shows, announces, copies or exports passes through the one shared()
// redactor. It remembers every secret it is given for the life of the run: lines logged while a
// token or cookie was in use keep holding it after sign-out has forgotten it.
//
// A secret is found however it is spelled: as written, in another case, percent-encoded,
// JSON-\u-escaped (wholly or in part), base64-encoded (standard or URL alphabet, at any
// alignment), and with invisible characters (zero-width, direction and other format
// characters, the soft hyphen) inside it.
class LogRedactor {
public:
    // What a secret reads as once masked.
    static const QString kMask;
    // Shorter values are not worth guessing at and would mask every digit of a log line.
    static constexpr qsizetype kMinSecretLength = 4;
    // The cookie rule: a console sets cookies that are no secret at all ("consent=true",
    // "lang=en", "region=2024"), and masking those would let it hide any word it likes from the
    // diagnostics. A cookie value is taken for a secret only when it is as long as a session
    // identifier gets (kMinCookieSecretLength or more) and not a run of a few characters
    // (kMinCookieSecretDistinct different ones or more).
    static constexpr qsizetype kMinCookieSecretLength = 12;
    static constexpr qsizetype kMinCookieSecretDistinct = 5;
    static bool isSecretCookieValue(const QString& value);

    // The redactor every shown text passes through, fed by the app's AgentLog.
    static LogRedactor& shared();

    // True when `secret` is new and long enough to mask.
    bool remember(const QString& secret);
    // True when `value` is new and a secret by the cookie rule.
    bool rememberCookieValue(const QString& value);
    QString redact(QString text) const;
    bool isEmpty() const { return m_secrets.empty(); }

private:
    // Longest first, so that a secret that contains another is masked whole.
    std::vector<QString> m_secrets;
};

// The agent's log as a screen may see it: the agent service's newest lines that arrived in the
// current session (since the app started, or since the last sign-in), with the node token and the
// console's cookie values masked. It follows both services for the life of the app.
class AgentLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)

public:
    // `api` may be null: then only the agent's token is masked.
    AgentLog(AgentService* agent, ApiService* api, QObject* parent = nullptr);

    // Starts a new session (a sign-in): the lines held so far are no longer shown, so that an
    // account never sees the lines of the one before. The agent service keeps them.
    void startSession();

    // Lines of the session still held.
    int count() const;
    // Lines ever appended; with `count` a reader tells what arrived and what was dropped.
    std::uint64_t appended() const;
    // The position of the oldest line held: lines appended before it have been dropped.
    std::uint64_t first() const { return appended() - static_cast<std::uint64_t>(count()); }
    // The line at `index`, oldest first, masked.
    QString line(int index) const;
    QString redact(const QString& text) const { return m_redactor.redact(text); }

signals:
    // Lines arrived (and the oldest may have gone).
    void changed();
    // A new secret is known: every line already shown must be masked anew.
    void redactionChanged();

private:
    void learnSecrets();
    void agentChanged();

    AgentService* m_agent;
    ApiService* m_api;
    LogRedactor& m_redactor = LogRedactor::shared();
    std::uint64_t m_seen = 0;
    // The agent service's line count when the session started.
    std::uint64_t m_sessionStart = 0;
};
