#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "platform/uuid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <stdexcept>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void uuidIsVersion4();
    void interfacesListOnlyRoutableIpv4();
    void clipboardHoldsTheText();
    void uncaughtErrorsGoToTheLogOnly();
    void missingIntegrationIsAnError();
};

void TestPlatform::uuidIsVersion4() {
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = platform::newUuidV4();
        QVERIFY2(form.match(uuid).hasMatch(), qPrintable(uuid));
        seen.insert(uuid);
    }
    QCOMPARE(seen.size(), 200);
}

void TestPlatform::interfacesListOnlyRoutableIpv4() {
    const QHostAddress linkLocal(QStringLiteral("169.254.0.0"));
    for (const auto& entry : platform::localIpv4Addresses()) {
        QHostAddress address;
        QVERIFY2(address.setAddress(entry.address), qPrintable(entry.address));
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(!address.isLoopback());
        QVERIFY(!entry.isLoopback);
        QVERIFY(!address.isInSubnet(linkLocal, 16));
    }
}

void TestPlatform::clipboardHoldsTheText() {
    platform::copyToClipboard(QStringLiteral("10.1.2.3"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10.1.2.3"));
}

void TestPlatform::uncaughtErrorsGoToTheLogOnly() {
    QTest::ignoreMessage(QtWarningMsg, "Uncaught error: poll failed");
    platform::fireAndForget([]() -> QCoro::Task<> {
        throw std::runtime_error("poll failed");
        co_return;
    }());
}

void TestPlatform::missingIntegrationIsAnError() {
    platform::registerUrlOpener(nullptr);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, platform::urlOpener());
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
