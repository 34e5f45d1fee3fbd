#include "fixed_interfaces.h"
#include "platform/error_report.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "platform/uuid.h"
#include "test_integrations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <stdexcept>

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void uuidIsVersion4();
    void interfacesListOnlyRoutableIpv4();
    void interfaceFilter_data();
    void interfaceFilter();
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
    for (const auto& entry : testing_support::integrations().localIpv4Addresses()) {
        QHostAddress address;
        QVERIFY2(address.setAddress(entry.address), qPrintable(entry.address));
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(!address.isLoopback());
        QVERIFY(!entry.isLoopback);
        QVERIFY(!address.isInSubnet(linkLocal, 16));
    }
}

void TestPlatform::interfaceFilter_data() {
    QTest::addColumn<QStringList>("enumerated"); // "<fails>" stands for a failed enumeration
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("loopback, link-local and IPv6 left out")
        << QStringList{"127.0.0.1", "169.254.1.1", "::1", "10.0.0.2"} << QStringList{"10.0.0.2"};
    QTest::newRow("order and duplicates kept")
        << QStringList{"192.168.1.4", "fe80::1", "10.0.0.2", "192.168.1.4", "127.8.8.8"}
        << QStringList{"192.168.1.4", "10.0.0.2", "192.168.1.4"};
    QTest::newRow("the edges of link-local")
        << QStringList{"169.253.255.255", "169.254.0.0", "169.254.255.255", "169.255.0.0"}
        << QStringList{"169.253.255.255", "169.255.0.0"};
    QTest::newRow("an IPv4-mapped IPv6 address is IPv6")
        << QStringList{"::ffff:10.0.0.9"} << QStringList{};
    QTest::newRow("enumeration failing") << QStringList{"<fails>"} << QStringList{};
}

void TestPlatform::interfaceFilter() {
    QFETCH(QStringList, enumerated);
    QFETCH(QStringList, listed);
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>([enumerated] {
        if (enumerated == QStringList{"<fails>"})
            throw std::runtime_error("no interfaces");
        QList<QHostAddress> addresses;
        for (const QString& text : enumerated)
            addresses.append(QHostAddress(text));
        return addresses;
    });
    auto restore = qScopeGuard([] { testing_support::integrations().interfaces = nullptr; });
    QStringList result;
    for (const auto& entry : testing_support::integrations().localIpv4Addresses()) {
        QVERIFY(!entry.isLoopback);
        result.append(entry.address);
    }
    QCOMPARE(result, listed);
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
    testing_support::integrations().urlOpener = nullptr;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, testing_support::integrations().opener());
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
