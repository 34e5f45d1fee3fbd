#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// What went wrong, as far as the user is concerned. Each kind has one text for the user (the
// app's texts header); the technical detail goes to the debug log only.
enum class FailureKind {
    // Anything the app did not foresee.
    Unknown,
    // The network is down, or the connection broke off.
    NoConnection,
    // The server's name does not resolve.
    HostNotFound,
    // Nothing listens at the server's address.
    ConnectionRefused,
    // No byte moved for the stall limit.
    Stalled,
    // The server's certificate, or the TLS handshake, was refused.
    TlsRefused,
    // A redirect to an address the app must not go to.
    RedirectRefused,
    TooManyRedirects,
    // The body cannot be decoded in its charset, or the answer is not HTTP.
    AnswerUnreadable,
    AnswerNotJson,
    // JSON, but not an object.
    AnswerNotAnObject,
    // An object without a member it must have, or with one of the wrong type.
    AnswerIncomplete,
    AnswerTooLarge,
    // The update server answered with a status that is not 2xx.
    UpdateStatus,
    // The update server's text cannot be a version.
    NotAVersion,
    // The platform's secret store refused (locked, or its unlock prompt declined).
    SecretStore,
    // The app's own settings file could not be written.
    LocalStore,
    // A file for the user could not be written.
    FileExport,
    // The agent core lacks one of the functions the bridge needs.
    AgentCoreIncomplete,
    // The agent core answered a null pointer.
    AgentCoreSilent,
    // The agent core's answer is not valid UTF-8, not JSON, or not an object of the shape asked.
    AgentCoreUnreadable,
    // The agent core answered a start or a stop without confirming it, and without words of its
    // own.
    AgentNotStarted,
    AgentNotStopped,
    // The agent core's version cannot be read: an update check has nothing to compare.
    VersionUnknown,
    // The two last have no sentence of their own. The console refused, in words of its own for
    // the user (Failure::userText), or else as any failure.
    ConsoleRefused,
    // The object that asked has gone while it waited (the app is closing): nobody is left to
    // tell, and the caller passes it over with a debug line.
    OwnerGone,
};

// An error whose kind is known. what() is the technical detail, for the debug log: it may name
// an address (never its query) and quote the platform's own error text, never a credential.
class Failure : public std::runtime_error {
public:
    Failure(FailureKind kind, const std::string& detail)
        : std::runtime_error(detail), m_kind(kind) {}
    Failure(FailureKind kind, const char* detail) : Failure(kind, std::string(detail)) {}
    Failure(FailureKind kind, const QString& detail) : Failure(kind, detail.toStdString()) {}

    // A refusal whose peer gave words for the user: `userText` is what the user reads, the
    // detail stays technical.
    Failure(FailureKind kind, QString userText, const std::string& detail)
        : std::runtime_error(detail), m_kind(kind), m_userText(std::move(userText)) {}

    FailureKind kind() const { return m_kind; }
    // The peer's own words for the user; empty when the kind's sentence tells it.
    const QString& userText() const { return m_userText; }

private:
    FailureKind m_kind;
    QString m_userText;
};

// The failure of an owner that has gone while it waited; `who` names it for the debug log.
inline Failure ownerGone(const char* who) {
    return Failure(FailureKind::OwnerGone, std::string(who) + " is gone");
}

// The kind of Qt's transport error; Unknown for an error that is none of the app's kinds.
FailureKind failureKindOf(QNetworkReply::NetworkError error);
// The kind of a socket's error, for the requests the app reads itself.
FailureKind failureKindOf(QAbstractSocket::SocketError error);

// The kind of any error: a Failure's own, Unknown for every other error.
FailureKind failureKindOf(const std::exception& error);
// Whether the error is an owner that has gone: told to nobody.
inline bool isOwnerGone(const std::exception& error) {
    return failureKindOf(error) == FailureKind::OwnerGone;
}

// An address as the log may show it: without its query, fragment or user information, which
// may carry a credential.
QString addressForLog(const QUrl& url);

// Writes the error's technical detail to the debug log, after `context` (what was being done),
// and returns its kind, so that the caller shows the kind's text instead. An owner that has
// gone is written as passed over, at the debug level.
FailureKind logFailure(const char* context, const std::exception& error);

} // namespace platform
