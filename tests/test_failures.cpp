// Every kind of failure has one text for the user, in the user's language, and Qt's transport
// errors fall into those kinds.
#include "platform/failure.h"
#include "services/texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using platform::FailureKind;

// The data tables carry this enum in typed columns and QFETCH reads it back, both by way of Qt's
// metatype system.
Q_DECLARE_METATYPE(FailureKind)

class TestFailures : public QObject {
    Q_OBJECT
private slots:
    void textOfEachKind_data();
    void textOfEachKind();
    void kindsHaveTextsOfTheirOwn();
    void kindOfQtTransportErrors_data();
    void kindOfQtTransportErrors();
    void kindOfAnyError();
    void addressForLogKeepsNoCredential_data();
    void addressForLogKeepsNoCredential();
};

namespace {
// The kinds in declaration order; the last one bounds the walk over all of them.
constexpr int kKindCount = int(FailureKind::FileExport) + 1;
} // namespace

// The expected texts are spelled out here rather than taken from texts::failure(), so a changed
// wording fails until both places agree. Nothing in this table checks that each kind has a row;
// the walk in kindsHaveTextsOfTheirOwn() covers the whole range.
void TestFailures::textOfEachKind_data() {
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << FailureKind::Unknown << "操作失败，请稍后重试";
    QTest::newRow("no connection") << FailureKind::NoConnection << "网络连接失败，请检查网络后重试";
    QTest::newRow("host not found")
        << FailureKind::HostNotFound << "找不到服务器，请检查网络或服务器地址";
    QTest::newRow("connection refused")
        << FailureKind::ConnectionRefused << "服务器拒绝连接，请稍后重试";
    QTest::newRow("stalled") << FailureKind::Stalled << "服务器长时间没有响应，请稍后重试";
    QTest::newRow("TLS refused") << FailureKind::TlsRefused
                                 << "无法建立安全连接，服务器的证书未通过验证";
    QTest::newRow("redirect refused")
        << FailureKind::RedirectRefused << "服务器把请求转向了不安全的地址，已拒绝";
    QTest::newRow("too many redirects")
        << FailureKind::TooManyRedirects << "服务器转向次数过多，请稍后重试";
    QTest::newRow("answer unreadable") << FailureKind::AnswerUnreadable << "服务器的回复无法读取";
    QTest::newRow("answer not JSON")
        << FailureKind::AnswerNotJson << "服务器的回复不是应用能识别的内容，可能是网络需要先登录";
    QTest::newRow("answer not an object")
        << FailureKind::AnswerNotAnObject << "服务器的回复格式不正确";
    QTest::newRow("answer incomplete")
        << FailureKind::AnswerIncomplete << "服务器的回复缺少必要的内容";
    QTest::newRow("answer too large") << FailureKind::AnswerTooLarge << "服务器的回复过大，已放弃";
    QTest::newRow("update status") << FailureKind::UpdateStatus << "更新服务器暂时无法提供版本信息";
    QTest::newRow("not a version")
        << FailureKind::NotAVersion << "更新服务器提供的不是有效的版本号";
    QTest::newRow("secret store") << FailureKind::SecretStore << "无法使用系统钥匙串，请解锁后重试";
    QTest::newRow("local store") << FailureKind::LocalStore << "无法在本机保存数据，请检查存储空间";
    QTest::newRow("file export") << FailureKind::FileExport << "无法写入文件，请检查存储空间";
}

void TestFailures::textOfEachKind() {
    QFETCH(FailureKind, kind);
    QFETCH(QString, text);
    QCOMPARE(texts::failure(kind), text);
}

// Casts the numbers 0 to kKindCount - 1 to kinds, so it relies on the enum starting at 0 without
// gaps and on FileExport staying last. With a new last kind, kKindCount must name that one, or the
// walk ends before it.
void TestFailures::kindsHaveTextsOfTheirOwn() {
    // A kind added later without a text of its own would read as "unknown" to the user.
    QSet<QString> seen;
    // A Latin letter in a text counts as a piece left untranslated. Even the text for
    // AnswerNotJson therefore has to manage without the word JSON.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (int kind = 0; kind < kKindCount; ++kind) {
        const QString text = texts::failure(FailureKind(kind));
        // The kind's number goes into the message because the repeated text alone would not tell
        // which of the two kinds lacks its own.
        QVERIFY2(!seen.contains(text), qPrintable(QString::number(kind) + ": " + text));
        QVERIFY2(!text.contains(latin), qPrintable(text));
        seen.insert(text);
    }
}

// Several Qt errors may share one kind: a connection closed by the server, a temporary network
// failure and an unknown network error all become NoConnection.
void TestFailures::kindOfQtTransportErrors_data() {
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError
                             << FailureKind::ConnectionRefused;
    QTest::newRow("a name that does not resolve")
        << QNetworkReply::HostNotFoundError << FailureKind::HostNotFound;
    QTest::newRow("closed by the server")
        << QNetworkReply::RemoteHostClosedError << FailureKind::NoConnection;
    QTest::newRow("network down") << QNetworkReply::TemporaryNetworkFailureError
                                  << FailureKind::NoConnection;
    QTest::newRow("unknown network error")
        << QNetworkReply::UnknownNetworkError << FailureKind::NoConnection;
    // A refusing proxy is not reported as ConnectionRefused, whose text tells the user that the
    // server refused.
    QTest::newRow("proxy refused")
        << QNetworkReply::ProxyConnectionRefusedError << FailureKind::NoConnection;
    QTest::newRow("socket timeout") << QNetworkReply::TimeoutError << FailureKind::Stalled;
    QTest::newRow("TLS handshake")
        << QNetworkReply::SslHandshakeFailedError << FailureKind::TlsRefused;
    QTest::newRow("insecure redirect")
        << QNetworkReply::InsecureRedirectError << FailureKind::RedirectRefused;
    QTest::newRow("too many redirects")
        << QNetworkReply::TooManyRedirectsError << FailureKind::TooManyRedirects;
    QTest::newRow("not HTTP") << QNetworkReply::ProtocolFailure << FailureKind::AnswerUnreadable;
    // An error without a kind of its own ends as Unknown, which has the general "try again later"
    // text.
    QTest::newRow("a scheme Qt does not speak")
        << QNetworkReply::ProtocolUnknownError << FailureKind::Unknown;
}

void TestFailures::kindOfQtTransportErrors() {
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(FailureKind, kind);
    QCOMPARE(platform::failureKindOf(error), kind);
}

// A Failure keeps the kind it was thrown with, while another exception, such as a plain
// std::runtime_error, gives Unknown. logFailure() does two things at once: it writes the log line
// and returns the kind, so a caller can log and choose the user's text in one step.
void TestFailures::kindOfAnyError() {
    QCOMPARE(platform::failureKindOf(platform::Failure(FailureKind::SecretStore, "locked")),
             FailureKind::SecretStore);
    QCOMPARE(platform::failureKindOf(std::runtime_error("anything")), FailureKind::Unknown);
    // Must come before the call that logs. It also acts as a check: the test fails if no info
    // message with exactly this text appears, which is the action's name, " failed: " and the
    // detail.
    QTest::ignoreMessage(QtInfoMsg, "Update check failed: status 404");
    QCOMPARE(platform::logFailure("Update check",
                                  platform::Failure(FailureKind::UpdateStatus, "status 404")),
             FailureKind::UpdateStatus);
}

void TestFailures::addressForLogKeepsNoCredential_data() {
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << QUrl("https://console.example/api/x")
                           << "https://console.example/api/x";
    QTest::newRow("query") << QUrl("https://console.example/api/x?token=secret")
                           << "https://console.example/api/x";
    QTest::newRow("fragment and user")
        << QUrl("http://me:pw@127.0.0.1:8787/a#secret") << "http://127.0.0.1:8787/a";
}

void TestFailures::addressForLogKeepsNoCredential() {
    QFETCH(QUrl, url);
    QFETCH(QString, logged);
    QCOMPARE(platform::addressForLog(url), logged);
}

// Nothing here touches windows or the clipboard, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestFailures)
#include "test_failures.moc"
