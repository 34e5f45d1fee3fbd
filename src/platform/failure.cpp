#include "platform/failure.h"

#include "platform/error_report.h"

#include <QDebug>

namespace platform {

FailureKind failureKindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return FailureKind::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return FailureKind::HostNotFound;
    case QNetworkReply::TimeoutError:
        return FailureKind::Stalled;
    case QNetworkReply::SslHandshakeFailedError:
        return FailureKind::TlsRefused;
    case QNetworkReply::InsecureRedirectError:
        return FailureKind::RedirectRefused;
    case QNetworkReply::TooManyRedirectsError:
        return FailureKind::TooManyRedirects;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return FailureKind::NoConnection;
    case QNetworkReply::ProtocolFailure:
        // The answer broke off or was not HTTP at all.
        return FailureKind::AnswerUnreadable;
    default:
        return FailureKind::Unknown;
    }
}

FailureKind failureKindOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return FailureKind::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return FailureKind::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return FailureKind::Stalled;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return FailureKind::TlsRefused;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return FailureKind::NoConnection;
    default:
        return FailureKind::Unknown;
    }
}

FailureKind failureKindOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->kind();
    return FailureKind::Unknown;
}

QString addressForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

FailureKind logFailure(const char* context, const std::exception& error) {
    if (isOwnerGone(error)) {
        qCDebug(lcNarvex).noquote() << context << "passed over:" << error.what();
        return FailureKind::OwnerGone;
    }
    qCInfo(lcNarvex).noquote() << context << "failed:" << error.what();
    return failureKindOf(error);
}

} // namespace platform
