#include "platform/response_text.h"

#include <QTest>

using platform::decodeResponseText;

class TestResponseText : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void rejects_data();
    void rejects();
};

void TestResponseText::decodes_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray chinese = QStringLiteral("登录失败").toUtf8();
    QTest::newRow("json without charset is UTF-8")
        << QByteArray("application/json") << chinese << QStringLiteral("登录失败");
    QTest::newRow("json media type in capitals")
        << QByteArray("Application/JSON") << chinese << QStringLiteral("登录失败");
    QTest::newRow("utf-8 in capitals")
        << QByteArray("text/plain; charset=UTF-8") << chinese << QStringLiteral("登录失败");
    QTest::newRow("csUTF8 alias") << QByteArray("text/html;charset=csUTF8") << chinese
                                  << QStringLiteral("登录失败");
    QTest::newRow("quoted charset")
        << QByteArray("text/plain; charset=\"utf-8\"") << chinese << QStringLiteral("登录失败");
    QTest::newRow("plain text without charset is Latin-1")
        << QByteArray("text/plain") << QByteArray("\xe7\x99\xbb") << QStringLiteral("ç\u0099»");
    QTest::newRow("missing content type is Latin-1")
        << QByteArray() << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("unknown charset is Latin-1") << QByteArray("text/plain; charset=windows-1252")
                                                << QByteArray("\x80") << QStringLiteral("\u0080");
    QTest::newRow("json with an explicit Latin-1 charset")
        << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("\xe9")
        << QStringLiteral("é");
    for (const char* alias : {"iso-8859-1", "ISO_8859-1:1987", "iso-ir-100", "latin1", "L1",
                              "IBM819", "cp819", "csISOLatin1"}) {
        QTest::newRow(qPrintable(QStringLiteral("Latin-1 alias %1").arg(alias)))
            << QByteArray("text/plain; charset=") + alias << QByteArray("\xe9")
            << QStringLiteral("é");
    }
    for (const char* alias :
         {"us-ascii", "US-ASCII", "iso-ir-6", "ANSI_X3.4-1968", "ANSI_X3.4-1986",
          "ISO_646.irv:1991", "ISO646-US", "us", "IBM367", "cp367", "csASCII"}) {
        QTest::newRow(qPrintable(QStringLiteral("ASCII alias %1").arg(alias)))
            << QByteArray("text/plain; charset=") + alias << QByteArray("ok")
            << QStringLiteral("ok");
    }
    // Not a registered name of US-ASCII: read as Latin-1, so a byte above 127 is no error.
    QTest::newRow("charset=ascii is Latin-1") << QByteArray("text/plain; charset=ascii")
                                              << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("empty body") << QByteArray("application/json") << QByteArray() << QString();
    QTest::newRow("byte-order mark is kept")
        << QByteArray("application/json") << QByteArray("\xef\xbb\xbf{}")
        << QStringLiteral("\ufeff{}");
}

void TestResponseText::decodes() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(decodeResponseText(body, contentType), expected);
}

void TestResponseText::rejects_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("truncated UTF-8 under json")
        << QByteArray("application/json") << QByteArray("{\"a\":\"\xe7\x99\"}");
    QTest::newRow("sequence cut off at the end")
        << QByteArray("application/json") << QByteArray("\"\xe7\x99");
    QTest::newRow("lone continuation byte")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\x80");
    QTest::newRow("overlong encoding") << QByteArray("application/json") << QByteArray("\xc0\xaf");
    QTest::newRow("encoded surrogate")
        << QByteArray("application/json") << QByteArray("\xed\xa0\x80");
    QTest::newRow("byte above 127 under US-ASCII")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xe9");
}

void TestResponseText::rejects() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, decodeResponseText(body, contentType));
}

QTEST_GUILESS_MAIN(TestResponseText)
#include "test_response_text.moc"
