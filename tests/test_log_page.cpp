// The agent's log as a user reads it: the list model over the service's ring, masking of the
// node token and cookie values, the filter, copy and export, and the log screen itself (the real
// views offscreen, the scripted core feeding lines).
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixed_interfaces.h"
#include "fixture_server.h"
#include "loopback_console.h"
#include "narvex_app.h"
#include "pages/log_page.h"
#include "platform/integrations.h"
#include "platform/network_interfaces.h"
#include "recording_opener.h"
#include "services/agent_log.h"
#include "services/agent_service.h"
#include "services/api_service.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQuick/private/qquickitem_p.h>
#include <algorithm>
#include <sys/stat.h>

using testing_support::await;

namespace {

constexpr char kToken[] = "node-token-7f3a9c";
constexpr char kCookie[] = "cookie-value-51d2";
constexpr int kSignIn = -1;

std::vector<std::string> numbered(int from, int count, const std::string& prefix = "line ") {
    std::vector<std::string> lines;
    for (int i = from; i < from + count; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

// Hands `lines` to the agent through one log poll, as the timer would.
void feed(AgentService& agent, std::vector<std::string> lines) {
    FakeAgentCore::get().queuedLogs = std::move(lines);
    AgentService::TestSeam::pollLogs(agent);
}

QStringList rowsOf(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data(LogListModel::TextRole).toString();
    return rows;
}

QStringList ringOf(const AgentService& agent) {
    return QStringList(agent.logs().begin(), agent.logs().end());
}

// Records what a model announces, as "insert A-B", "remove A-B" and "reset".
class ModelEvents : public QObject {
public:
    explicit ModelEvents(QAbstractItemModel* model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int a, int b) {
                    events << QStringLiteral("insert %1-%2").arg(a).arg(b);
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int a, int b) {
                    events << QStringLiteral("remove %1-%2").arg(a).arg(b);
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { events << "reset"; });
    }
    QStringList events;
};

// The rows a screen reader is told are showing, by their text.
QStringList accessibleRows(QQuickItem* list) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    QStringList rows;
    for (QQuickItem* child : content->childItems()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::ListItem && !iface->state().invisible)
            rows << iface->text(QAccessible::Name);
    }
    rows.sort();
    return rows;
}

// The rows the eye sees: inside the list's viewport.
QStringList rowsInView(QQuickItem* list) {
    auto* content = list->property("contentItem").value<QQuickItem*>();
    QStringList rows;
    for (QQuickItem* child : content->childItems()) {
        if (!child->objectName().startsWith(QLatin1String("logLine")) || !child->isVisible() ||
            QQuickItemPrivate::get(child)->culled)
            continue;
        const QRectF r = child->mapRectToItem(list, QRectF(0, 0, child->width(), child->height()));
        if (r.bottom() > 0 && r.top() < list->height())
            rows << child->property("text").toString();
    }
    rows.sort();
    return rows;
}

} // namespace

class TestLogPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void redactor_data();
    void redactor();
    void everySpellingIsMasked_data();
    void everySpellingIsMasked();
    void cookieRule_data();
    void cookieRule();
    void modelFollowsTheRing_data();
    void modelFollowsTheRing();
    void secretsAreMaskedForTheWholeRun();
    void filter_data();
    void filter();

    void settingsRowCountsLive();
    void screenCopyAndExportNeverHoldASecret();
    void exportFailureIsAnErrorToast();
    void exportWritesNoTerminalControls();
    void screenReaderSeesOnlyShownRows();
    void followsTheNewestUntilScrolledUp_data();
    void followsTheNewestUntilScrolledUp();
    void emptyState_data();
    void emptyState();

private:
    bool openLog(AppHarness& harness);
    AgentService* agentOf(AppHarness& harness) { return harness.app()->agentService(); }

    QTemporaryDir m_home;
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
};

void TestLogPage::initTestCase() {
    // The documents folder lives under this home.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestLogPage::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = startLoopbackConsole();
    testing_support::integrations().interfaces = std::make_unique<FixedInterfaces>(
        [] { return QList<QHostAddress>{QHostAddress("10.0.0.2")}; });
    testing_support::integrations().urlOpener = std::make_unique<RecordingOpener>();
    QDir(m_home.filePath("Documents")).removeRecursively();
    QFile::remove(m_home.filePath("Documents"));
}

void TestLogPage::cleanup() {
    testing_support::integrations().urlOpener = nullptr;
    testing_support::integrations().interfaces = nullptr;
    m_console.reset();
    m_store.reset();
}

void TestLogPage::redactor_data() {
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a secret inside a line") << QStringList{"abcd1234"} << "auth abcd1234 ok"
                                            << "auth •••• ok";
    QTest::newRow("every occurrence") << QStringList{"abcd1234"} << "abcd1234/abcd1234"
                                      << "••••/••••";
    QTest::newRow("a secret holding another is masked whole, in either order")
        << QStringList{"abcd", "xxabcdyy"} << "[xxabcdyy] [abcd]"
        << "[••••] [••••]";
    QTest::newRow("another value is not the secret") << QStringList{"abcd1234"} << "abcd1235"
                                                     << "abcd1235";
    QTest::newRow("too short to mask") << QStringList{"abc", ""} << "abc abc"
                                       << "abc abc";
    QTest::newRow("markup stays text") << QStringList{"s3cr3t"} << "<b>s3cr3t</b>"
                                       << "<b>••••</b>";
    // A line the log cut short: the secret's first characters before the cut mark are its own.
    QTest::newRow("a line cut inside a secret")
        << QStringList{"Nt-7fQ2/xK9+pL4zR8"} << "token=Nt-7fQ2/x …"
        << "token=•••• …";
    QTest::newRow("a line cut inside a secret, upper-cased")
        << QStringList{"Nt-7fQ2/xK9+pL4zR8"} << "token=NT-7FQ …"
        << "token=•••• …";
    QTest::newRow("a line cut inside a percent-encoded secret")
        << QStringList{"Nt-7fQ2/xK9+pL4zR8"} << "token=Nt-7fQ2%2Fx …"
        << "token=•••• …";
    QTest::newRow("a cut line that ends in a secret's first three characters")
        << QStringList{"Nt-7fQ2/xK9+pL4zR8"} << "token=Nt- …"
        << "token=Nt- …";
    QTest::newRow("a line not cut ends in what starts a secret")
        << QStringList{"Nt-7fQ2/xK9+pL4zR8"} << "token=Nt-7fQ2"
        << "token=Nt-7fQ2";
}

void TestLogPage::redactor() {
    QFETCH(QStringList, secrets);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    LogRedactor redactor;
    for (const QString& secret : secrets)
        redactor.remember(secret);
    QCOMPARE(redactor.redact(text), shown);
}

void TestLogPage::everySpellingIsMasked_data() {
    QTest::addColumn<QString>("spelled"); // the token as it stands in the core's text
    // What may be left beside the mask: the encoding of another text before the token, and the
    // two edge characters of a base64 spelling, which carry a few bits of the token, never it.
    QTest::addColumn<int>("leftMax");
    const QString token = QStringLiteral("Nt-7fQ2/xK9+pL4zR8");
    QTest::newRow("as written") << token << 4;
    QTest::newRow("upper-cased") << token.toUpper() << 4;
    QTest::newRow("lower-cased") << token.toLower() << 4;
    QTest::newRow("percent-encoded") << QString::fromLatin1(QUrl::toPercentEncoding(token)) << 4;
    QTest::newRow("percent-encoded, every character")
        << QString::fromLatin1(QUrl::toPercentEncoding(token, {}, token.toLatin1())) << 4;
    QString escaped;
    for (const QChar c : token)
        escaped += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    QTest::newRow("JSON-\\u-escaped") << escaped << 4;
    QTest::newRow("JSON-\\u-escaped in part") << QStringLiteral("Nt\\u002d7fQ2/xK9+pL4zR8") << 4;
    QTest::newRow("base64") << QString::fromLatin1(token.toUtf8().toBase64()) << 4;
    QTest::newRow("base64 after another text")
        << QString::fromLatin1(("node:" + token.toUtf8()).toBase64()) << 12;
    QTest::newRow("base64 two bytes in")
        << QString::fromLatin1(("ab" + token.toUtf8()).toBase64()) << 12;
    QTest::newRow("base64, URL alphabet")
        << QString::fromLatin1(token.toUtf8().toBase64(QByteArray::Base64UrlEncoding)) << 4;
    QTest::newRow("a zero-width space inside") << QString(token).insert(5, QChar(0x200b)) << 4;
    QTest::newRow("a soft hyphen and a direction mark inside")
        << QString(token).insert(3, QChar(0x00ad)).insert(9, QChar(0x200e)) << 4;
    QTest::newRow("a byte-order mark inside") << QString(token).insert(1, QChar(0xfeff)) << 4;
    QTest::newRow("upper-cased and split") << token.toUpper().insert(7, QChar(0x2060)) << 4;
}

// The one redaction finds the token however the core's text spells it.
void TestLogPage::everySpellingIsMasked() {
    QFETCH(QString, spelled);
    QFETCH(int, leftMax);
    LogRedactor redactor;
    QVERIFY(redactor.remember(QStringLiteral("Nt-7fQ2/xK9+pL4zR8")));
    const QString shown =
        redactor.redact(QStringLiteral("node token ") + spelled + QStringLiteral(" rejected"));
    QVERIFY2(shown.startsWith(QStringLiteral("node token ")) &&
                 shown.endsWith(QStringLiteral(" rejected")),
             qPrintable(shown));
    QVERIFY2(shown.contains(LogRedactor::kMask), qPrintable(shown));
    const QString left = shown.mid(11, shown.size() - 11 - 9).remove(LogRedactor::kMask);
    QVERIFY2(left.size() <= leftMax, qPrintable(shown));
    QCOMPARE(redactor.redact(shown), shown); // nothing of the token is left to find
}

void TestLogPage::cookieRule_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("secret");
    QTest::newRow("true") << "true" << false;
    QTest::newRow("2024") << "2024" << false;
    QTest::newRow("error") << "error" << false;
    QTest::newRow("a language") << "zh-CN" << false;
    QTest::newRow("a padded run") << "000000000000000" << false;
    QTest::newRow("a date stamp") << "2024-01-02" << false;
    QTest::newRow("a 32-character session id") << "q8Zr3kLm0PxV7sNa2YtB5cWd9FhJ4uGe" << true;
    QTest::newRow("a signed session") << "abc123.SIGNATUREsig" << true;
}

// Only what can be a secret is masked: short and common cookie values stay readable, in a
// core's lines as everywhere else.
void TestLogPage::cookieRule() {
    QFETCH(QString, value);
    QFETCH(bool, secret);
    QCOMPARE(LogRedactor::isSecretCookieValue(value), secret);
    LogRedactor redactor;
    QCOMPARE(redactor.rememberCookieValue(value), secret);
    const QString line = QStringLiteral("2024-01-02 error: connected=true, cookie ") + value;
    const QString shown = redactor.redact(line);
    QVERIFY(shown.startsWith(QStringLiteral("2024-01-02 error: connected=true, cookie ")));
    QCOMPARE(shown.endsWith(value), !secret);
}

void TestLogPage::modelFollowsTheRing_data() {
    QTest::addColumn<QList<int>>("batches");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("first lines") << QList<int>{3} << QStringList{"insert 0-2"};
    QTest::newRow("two polls append")
        << QList<int>{3, 2} << QStringList{"insert 0-2", "insert 3-4"};
    QTest::newRow("the 1001st line drops the oldest")
        << QList<int>{1000, 1} << QStringList{"insert 0-999", "remove 0-0", "insert 999-999"};
    QTest::newRow("a poll that overflows part of the list")
        << QList<int>{990, 20} << QStringList{"insert 0-989", "remove 0-9", "insert 980-999"};
    QTest::newRow("a poll with more lines than the ring holds replaces all rows")
        << QList<int>{10, 1500} << QStringList{"insert 0-9", "remove 0-9", "insert 0-999"};
    QTest::newRow("a poll without lines announces nothing")
        << QList<int>{5, 0} << QStringList{"insert 0-4"};
    // kSignIn: a sign-in starts a new session; the lines before it are no longer shown.
    QTest::newRow("a sign-in hides the lines before it")
        << QList<int>{3, kSignIn, 2} << QStringList{"insert 0-2", "remove 0-2", "insert 0-1"};
    QTest::newRow("a sign-in with nothing held announces nothing")
        << QList<int>{kSignIn, 2} << QStringList{"insert 0-1"};
    QTest::newRow("a sign-in on a full ring, then one line")
        << QList<int>{1000, kSignIn, 1}
        << QStringList{"insert 0-999", "remove 0-999", "insert 0-0"};
    QTest::newRow("a sign-in, then more lines than the ring holds")
        << QList<int>{5, kSignIn, 1500} << QStringList{"insert 0-4", "remove 0-4", "insert 0-999"};
}

void TestLogPage::modelFollowsTheRing() {
    QFETCH(QList<int>, batches);
    QFETCH(QStringList, events);
    AgentService agent(testing_support::integrations());
    AgentLog log(&agent, nullptr);
    LogListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setLog(&log);
    ModelEvents seen(&model);

    // The lines of the ring that arrived since the session started.
    int next = 0;
    int sessionStart = 0;
    const auto sessionLines = [&] {
        const QStringList ring = ringOf(agent);
        return ring.mid(std::max<qsizetype>(0, ring.size() - (next - sessionStart)));
    };
    for (int count : batches) {
        if (count == kSignIn) {
            log.startSession();
            sessionStart = next;
        } else {
            feed(agent, numbered(next, count));
            next += count;
        }
        QCOMPARE(rowsOf(model), sessionLines());
        QCOMPARE(log.count(), int(sessionLines().size()));
    }
    QCOMPARE(seen.events, events);
    QCOMPARE(int(ringOf(agent).size()), std::min(next, 1000)); // the service keeps them all

    // A model attached to a log that already holds lines starts with the session's.
    LogListModel late;
    late.setLog(&log);
    QCOMPARE(rowsOf(late), sessionLines());
}

void TestLogPage::secretsAreMaskedForTheWholeRun() {
    await(m_store->store().write("token", kToken));
    AgentService agent(testing_support::integrations());
    ApiService api(testing_support::integrations());
    AgentLog log(&agent, &api);
    LogListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setLog(&log);
    QTRY_COMPARE(agent.config().token, QString(kToken));

    // A cookie the jar takes after the line was shown masks the shown line too.
    feed(agent, {std::string("cookie ") + kCookie, std::string("token ") + kToken, "plain"});
    QCOMPARE(rowsOf(model), (QStringList{QString("cookie ") + kCookie, "token ••••", "plain"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    await(m_store->store().write("auth_cookies", QStringLiteral("sid=") + kCookie));
    await(api.init());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(rowsOf(model), (QStringList{"cookie ••••", "token ••••", "plain"}));

    // Signed out: the jar and the stored token are gone, the lines that hold them are not.
    await(api.clearAuth());
    await(agent.reloadConfig());
    QVERIFY(agent.config().token.isEmpty());
    feed(agent, {std::string("late ") + kToken + " " + kCookie});
    QCOMPARE(rowsOf(model).last(), QStringLiteral("late •••• ••••"));
    QCOMPARE(log.line(log.count() - 1), QStringLiteral("late •••• ••••"));
}

void TestLogPage::filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    const QStringList all{"Check-in succeeded", "traffic 1", "check-in FAILED: timeout",
                          "a.*b literal", "token ••••"};
    QTest::newRow("no filter shows everything") << "" << all;
    QTest::newRow("case is ignored")
        << "CHECK-IN" << QStringList{"Check-in succeeded", "check-in FAILED: timeout"};
    QTest::newRow("pattern characters are plain") << ".*" << QStringList{"a.*b literal"};
    QTest::newRow("nothing matches") << "nope" << QStringList{};
    QTest::newRow("a masked secret cannot be found by its value") << "7f3a9c" << QStringList{};
}

void TestLogPage::filter() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    await(m_store->store().write("token", kToken));
    AgentService agent(testing_support::integrations());
    AgentLog log(&agent, nullptr);
    QTRY_COMPARE(agent.config().token, QString(kToken));
    LogPageState state;
    QAbstractItemModelTester tester(state.lines(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    state.setLog(&log);
    feed(agent, {"Check-in succeeded", "traffic 1", "check-in FAILED: timeout", "a.*b literal",
                 std::string("token ") + kToken});

    QSignalSpy counted(&state, &LogPageState::shownCountChanged);
    state.setFilter(filter);
    QCOMPARE(state.shownLines(), shown);
    QCOMPARE(state.shownCount(), shown.size());
    QCOMPARE(counted.size(), shown.size() == 5 ? 0 : 1);

    // Lines that arrive later pass the same filter.
    feed(agent, {"check-in succeeded again", "other"});
    QCOMPARE(state.shownLines().contains("check-in succeeded again"),
             QString("check-in succeeded again").contains(filter, Qt::CaseInsensitive));
    QCOMPARE(state.shownLines().contains("other"), filter.isEmpty());
}

// A signed-in app on its home screen with a cookie in the jar; the log screen pushed over the
// settings screen.
bool TestLogPage::openLog(AppHarness& harness) {
    await(m_store->store().write("token", kToken));
    await(m_store->store().write("auth_cookies", QStringLiteral("sid=") + kCookie));
    if (!harness.load() || !harness.waitForPage("homePage"))
        return false;
    if (!QTest::qWaitFor([&] { return agentOf(harness)->config().token == kToken; }))
        return false;
    harness.tap(harness.find("settingsButton"));
    if (!harness.waitForPushed("configPage"))
        return false;
    harness.tap(harness.find("logRow"));
    return harness.waitForPushed("logPage");
}

void TestLogPage::settingsRowCountsLive() {
    AppHarness harness;
    await(m_store->store().write("token", kToken));
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("homePage"));
    harness.tap(harness.find("settingsButton"));
    QVERIFY(harness.waitForPushed("configPage"));
    QQuickItem* row = harness.find("logRow");
    QCOMPARE(row->property("title").toString(), QStringLiteral("运行日志"));
    QCOMPARE(row->property("subtitle").toString(), QStringLiteral("共 0 行"));
    QCOMPARE(harness.find("diagnosticsCard")->property("title").toString(), QStringLiteral("诊断"));
    // The specified card keeps its three rows, and the new card stands below it.
    QVERIFY(harness.find("diagnosticsCard")->y() > harness.find("aboutCard")->y());

    feed(*agentOf(harness), numbered(0, 3));
    QCOMPARE(row->property("subtitle").toString(), QStringLiteral("共 3 行"));
    feed(*agentOf(harness), numbered(3, 1200));
    QCOMPARE(row->property("subtitle").toString(), QStringLiteral("共 1000 行"));
}

void TestLogPage::screenCopyAndExportNeverHoldASecret() {
    AppHarness harness;
    QVERIFY(openLog(harness));
    AgentService* agent = agentOf(harness);
    const QStringList lines{QStringLiteral("agent starting with token ") + kToken,
                            QStringLiteral("cookie sid=") + kCookie + "; path=/",
                            "<b>not bold</b> & <i>not markup</i>", "check-in succeeded: connected"};
    std::vector<std::string> raw;
    for (const QString& line : lines)
        raw.push_back(line.toStdString());
    feed(*agent, raw);
    const QStringList expected{"agent starting with token ••••", "cookie sid=••••; path=/",
                               "<b>not bold</b> & <i>not markup</i>",
                               "check-in succeeded: connected"};

    QTRY_VERIFY(harness.find("logLine3"));
    for (int i = 0; i < expected.size(); ++i) {
        QQuickItem* line = harness.find(QStringLiteral("logLine%1").arg(i));
        QCOMPARE(line->property("text").toString(), expected[i]);
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::PlainText));
        // A screen reader reads each line as a list item with its text.
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(line);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), expected[i]);
    }

    harness.tap(harness.find("copyLogButton"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected.join('\n'));
    QTRY_COMPARE(harness.find("toastText")->property("text").toString(),
                 QStringLiteral("已复制 4 行"));

    // Filtered, both copy and export take only the lines shown.
    harness.type(harness.find("logFilter"), "CHECK");
    QTRY_VERIFY(!harness.find("logLine1"));
    harness.tap(harness.find("copyLogButton"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected[3]);
    QTRY_COMPARE(harness.find("toastText")->property("text").toString(),
                 QStringLiteral("已复制 1 行"));
    harness.find("logFilter")->forceActiveFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(harness.window(), Qt::Key_Backspace);
    QTRY_VERIFY(harness.find("logLine3"));

    harness.tap(harness.find("exportLogButton"));
    QTRY_VERIFY(harness.find("toastText")->property("text").toString().startsWith("已导出到 "));
    const QString path = harness.find("toastText")
                             ->property("text")
                             .toString()
                             .mid(QStringLiteral("已导出到 ").size());
    QVERIFY2(QRegularExpression(QRegularExpression::escape(m_home.filePath("Documents")) +
                                R"(/narvex-log-\d{8}-\d{6}\.txt)")
                 .match(path)
                 .hasMatch(),
             qPrintable(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), expected.join('\n') + '\n');
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // A second export in the same second never replaces the first.
    harness.tap(harness.find("exportLogButton"));
    QTRY_VERIFY(harness.find("toastText")->property("text").toString() != "已导出到 " + path);
    QCOMPARE(QDir(m_home.filePath("Documents")).entryList(QDir::Files).size(), 2);
    for (const QString& name : QDir(m_home.filePath("Documents")).entryList(QDir::Files)) {
        QFile exported(QDir(m_home.filePath("Documents")).filePath(name));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        QVERIFY(!bytes.contains(kToken));
        QVERIFY(!bytes.contains(kCookie));
    }
}

void TestLogPage::exportFailureIsAnErrorToast() {
    // The documents folder's place is taken by a file: nothing can be written there.
    QFile blocker(m_home.filePath("Documents"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppHarness harness;
    QVERIFY(openLog(harness));
    feed(*agentOf(harness), {"one line"});
    QTRY_VERIFY(harness.find("exportLogButton")->isEnabled());
    // The folder's name and the system's reason go to the debug log; the toast says it in Chinese.
    QTest::ignoreMessage(
        QtInfoMsg, QRegularExpression("^Log export failed: .*" +
                                      QRegularExpression::escape(m_home.filePath("Documents"))));
    harness.tap(harness.find("exportLogButton"));
    QTRY_VERIFY(harness.find("toastText"));
    const QString text = harness.find("toastText")->property("text").toString();
    QCOMPARE(text, texts::exportFailed(texts::failure(platform::FailureKind::FileExport)));
    QVERIFY(harness.find("toast")->property("color").value<QColor>() != QColor("#0F172A"));
}

// Someone `cat`s the file in a terminal: an escape sequence from the core must not rewrite it.
void TestLogPage::exportWritesNoTerminalControls() {
    AppHarness harness;
    QVERIFY(openLog(harness));
    feed(*agentOf(harness), {"\x1b[2J\x1b]0;owned\x07"
                             "cleared",
                             "tab\there\rback\x7f",
                             "csi \xc2\x9b"
                             "31m red"});
    QTRY_VERIFY(harness.find("exportLogButton")->isEnabled());
    harness.tap(harness.find("exportLogButton"));
    QTRY_VERIFY(harness.find("toastText")->property("text").toString().startsWith("已导出到 "));
    QFile file(harness.find("toastText")
                   ->property("text")
                   .toString()
                   .mid(QStringLiteral("已导出到 ").size()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(text, QStringLiteral("␛[2J␛]0;owned␇cleared\ntab\there␍back␡\ncsi \uFFFD31m red\n"));
}

// Rows a filter removes, and rows the ring drops, stop showing for a screen reader as they do
// for the eye (the list keeps them for reuse; tests/a11y checks the same on the bus).
void TestLogPage::screenReaderSeesOnlyShownRows() {
    AppHarness harness;
    QVERIFY(openLog(harness));
    AgentService* agent = agentOf(harness);
    auto* list = harness.find("logList");
    feed(*agent, numbered(0, 1000));
    QVERIFY(harness.waitForItem("logLine999"));
    // Every row in view is heard, and every row heard is a line the list now shows (rows
    // kept just outside the view for scrolling may be heard too).
    QString filterText;
    const auto same = [&] {
        const QStringList heard = accessibleRows(list);
        if (heard.isEmpty())
            return false;
        for (const QString& row : rowsInView(list)) {
            if (!heard.contains(row))
                return false;
        }
        const QStringList ring = ringOf(*agent);
        for (const QString& row : heard) {
            if (!ring.contains(row) || !row.contains(filterText, Qt::CaseInsensitive))
                return false;
        }
        return true;
    };
    QTRY_VERIFY2(same(), qPrintable(accessibleRows(list).join(", ")));
    QQuickItem* filter = harness.find("logFilter");
    for (const char* text : {"line 99", "line 5", "line 12"}) {
        filterText = QString::fromLatin1(text);
        filter->setProperty("text", filterText);
        QTRY_VERIFY2(same(),
                     qPrintable(QStringLiteral("%1: heard %2, seen %3")
                                    .arg(QLatin1String(text), accessibleRows(list).join(", "),
                                         rowsInView(list).join(", "))));
    }
    // Back to every line, at the oldest: the ring drops the rows in view.
    filterText.clear();
    filter->setProperty("text", QString());
    list->setProperty("following", false);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QTRY_VERIFY(accessibleRows(list).contains(QStringLiteral("line 0")));
    feed(*agent, numbered(1000, 30));
    QTRY_VERIFY2(
        !accessibleRows(list).contains(QStringLiteral("line 0")) && same(),
        qPrintable(QStringLiteral("heard %1, seen %2")
                       .arg(accessibleRows(list).join(", "), rowsInView(list).join(", "))));
}

void TestLogPage::followsTheNewestUntilScrolledUp_data() {
    QTest::addColumn<AppHarness::Pointer>("pointer");
    QTest::newRow("mouse") << AppHarness::Pointer::Mouse;
    QTest::newRow("touch") << AppHarness::Pointer::Touch;
}

void TestLogPage::followsTheNewestUntilScrolledUp() {
    QFETCH(AppHarness::Pointer, pointer);
    AppHarness harness;
    harness.setPointer(pointer);
    QVERIFY(openLog(harness));
    AgentService* agent = agentOf(harness);
    auto* list = qobject_cast<QQuickItem*>(harness.find("logList"));
    QVERIFY(list);
    const auto atEnd = [&] { return list->property("atYEnd").toBool(); };

    // Rows found by where they lie, not by a point on the screen: a point can fall into the gap
    // between two rows, and where the gaps fall depends on the face's line height.
    const auto rowsInView = [&] {
        QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
        QList<QQuickItem*> rows;
        for (QQuickItem* row : content->childItems()) {
            // A row in the reuse pool is culled, not gone.
            if (!row->isVisible() || QQuickItemPrivate::get(row)->culled ||
                !row->objectName().startsWith(QLatin1String("logLine")))
                continue;
            const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            if (r.bottom() > 0 && r.top() < list->height())
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end(),
                  [](const QQuickItem* a, const QQuickItem* b) { return a->y() < b->y(); });
        return rows;
    };
    // The row that covers the middle of the list, or the first one below it.
    const auto lineAtProbe = [&] {
        for (QQuickItem* row : rowsInView()) {
            if (row->mapToItem(list, QPointF(0, row->height())).y() > list->height() / 2)
                return row->property("text").toString();
        }
        return QString();
    };
    const auto lastLineInView = [&] {
        const QList<QQuickItem*> rows = rowsInView();
        return rows.isEmpty() ? QString() : rows.last()->property("text").toString();
    };

    feed(*agent, numbered(0, 300, "a line long enough to wrap on a phone, number "));
    QTRY_COMPARE(lastLineInView(),
                 QStringLiteral("a line long enough to wrap on a phone, number 299"));
    feed(*agent, numbered(300, 20));
    QTRY_COMPARE(lastLineInView(), QStringLiteral("line 319"));
    QVERIFY(atEnd());
    QVERIFY(!harness.find("latestButton"));

    // The reader drags the list down, towards older lines.
    QQuickWindow* window = harness.window();
    const QPoint from(window->width() / 2, window->height() / 2);
    // Held still before letting go: a drag, not a fling.
    harness.drag(from, from + QPoint(0, 300), 10, 20, 300);
    QTRY_VERIFY(!list->property("moving").toBool());
    QVERIFY(!atEnd());
    QVERIFY(harness.waitForItem("latestButton"));

    // New lines, and the oldest dropped at the front, leave the reader's place alone.
    const QString before = lineAtProbe();
    QVERIFY(!before.isEmpty());
    feed(*agent, numbered(320, 50));
    QTest::qWait(50); // what is being checked is that the list does not move on its own
    QCOMPARE(lineAtProbe(), before);
    feed(*agent, numbered(370, 650)); // the list is full: the 20 oldest go
    QTest::qWait(50);
    QCOMPARE(lineAtProbe(), before);
    QVERIFY(!atEnd());

    harness.tap(harness.find("latestButton"));
    QTRY_VERIFY(atEnd());
    QTRY_VERIFY(!harness.find("latestButton"));
    QCOMPARE(lastLineInView(), QStringLiteral("line 1019"));
    // The list is full now: each new line drops the oldest, and the view still follows.
    for (int next = 1020; next < 1025; ++next) {
        feed(*agent, numbered(next, 1));
        QTRY_COMPARE(lastLineInView(), QStringLiteral("line %1").arg(next));
    }
    QVERIFY(atEnd());
}

void TestLogPage::emptyState_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("empty");
    QTest::newRow("no lines yet") << 0 << "" << true;
    QTest::newRow("lines, none matching") << 3 << "zzz" << true;
    QTest::newRow("lines") << 3 << "" << false;
}

void TestLogPage::emptyState() {
    QFETCH(int, lines);
    QFETCH(QString, filter);
    QFETCH(bool, empty);
    AppHarness harness;
    QVERIFY(openLog(harness));
    QCOMPARE(harness.currentPage()->property("title").toString(), QStringLiteral("运行日志"));
    feed(*agentOf(harness), numbered(0, lines));
    if (!filter.isEmpty())
        harness.type(harness.find("logFilter"), filter);
    QTRY_COMPARE(harness.find("logEmpty") != nullptr, empty);
    if (empty)
        QCOMPARE(harness.find("logEmpty")->property("text").toString(), QStringLiteral("暂无日志"));
    // Nothing to copy or export: the controls say so.
    QCOMPARE(harness.find("copyLogButton")->isEnabled(), !empty);
    QCOMPARE(harness.find("exportLogButton")->isEnabled(), !empty);
}

QTEST_MAIN(TestLogPage)
#include "test_log_page.moc"
