/*
 * Checks the platform JSON helpers from both ends: parseJson turns text into values, writeJson
 * turns them back, and the require and isInteger helpers examine what was parsed. Qt Test runs
 * each private slot, and a slot with a _data partner runs once per row of that table. No slot
 * leaves state behind for another. Rejected input has to surface as std::runtime_error, whether
 * the text or a member is at fault.
 */
#include "platform/json.h"

#include <QTest>

using namespace platform;

class TestJson : public QObject {
    Q_OBJECT
private slots:
    void writesCompactInMemberOrder();
    void roundTripsUnicode();
    void parseErrorsAreRuntimeErrors_data();
    void parseErrorsAreRuntimeErrors();
    void checks();
    void integersAreNotFractions_data();
    void integersAreNotFractions();
    void deepNestingDoesNotCrash();
};

void TestJson::writesCompactInMemberOrder() {
    Json body = Json::object();
    body["email"] = "a@b.c";
    body["password"] = "p w";
    body["name"] = "N";
    body["debug"] = false;
    // Added last but first alphabetically, so a writer that sorted its keys would fail the
    // comparison.
    body["connect_ip"] = Json::array({"10.0.0.2"});
    QCOMPARE(
        writeJson(body),
        QStringLiteral(
            R"({"email":"a@b.c","password":"p w","name":"N","debug":false,"connect_ip":["10.0.0.2"]})"));
}

void TestJson::roundTripsUnicode() {
    const QString text = QStringLiteral(R"({"message":"验证码错误 🙂"})");
    const Json parsed = parseJson(text);
    QCOMPARE(requireString(parsed, "message"), QStringLiteral("验证码错误 🙂"));
    QCOMPARE(writeJson(parsed), text);
}

void TestJson::parseErrorsAreRuntimeErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("html page") << QStringLiteral("<html><body>502</body></html>");
    QTest::newRow("blanks only") << QStringLiteral("   ");
    QTest::newRow("empty") << QString();
    // A complete value comes first, so the parser must also reject what follows it.
    QTest::newRow("trailing garbage") << QStringLiteral("{} x");
    // Found by fuzzing: an out-of-range number is not a parse_error in nlohmann.
    QTest::newRow("number out of range") << QStringLiteral("1122222e1222220");
}

void TestJson::parseErrorsAreRuntimeErrors() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseJson(text));
}

void TestJson::checks() {
    const Json value = parseJson(QStringLiteral(R"({"token":5,"ok":"yes","nil":null})"));
    // Compares addresses: the helper must hand back its own argument, not a copy.
    QCOMPARE(&requireObject(value, "answer"), &value);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, requireObject(Json::array(), "answer"));
    QCOMPARE(requireString(value, "ok"), QStringLiteral("yes"));
    // The number 5 must not be converted to the string "5".
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, requireString(value, "token"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, requireString(value, "nil"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, requireString(value, "absent"));
}

void TestJson::integersAreNotFractions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("integer");
    QTest::newRow("5") << QStringLiteral("5") << true;
    QTest::newRow("-3") << QStringLiteral("-3") << true;
    // This is 2^32, one more than an unsigned 32-bit integer can hold.
    QTest::newRow("beyond 32 bits") << QStringLiteral("4294967296") << true;
    // Equal to 5 in value, but the decimal point makes it a floating-point number; the exponent in
    // the next row does the same.
    QTest::newRow("5.0") << QStringLiteral("5.0") << false;
    QTest::newRow("5e0") << QStringLiteral("5e0") << false;
    QTest::newRow("text") << QStringLiteral(R"("5")") << false;
}

void TestJson::integersAreNotFractions() {
    QFETCH(QString, text);
    QFETCH(bool, integer);
    QCOMPARE(isInteger(parseJson(text)), integer);
}

void TestJson::deepNestingDoesNotCrash() {
    // Well-formed text, 10000 arrays deep, so recursion per level could exhaust the stack.
    const QString deep = QString(10000, QLatin1Char('[')) + QString(10000, QLatin1Char(']'));
    const Json value = parseJson(deep);
    QVERIFY(value.is_array());
}

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
