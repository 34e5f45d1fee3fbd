// The login screen: its state object against a loopback console, and a few checks of the real
// view offscreen.
#include "app_harness.h"
#include "await.h"
#include "fake_agent_core.h"
#include "fixture_server.h"
#include "flood_server.h"
#include "kit/svg_document_item.h"
#include "pages/login_page.h"
#include "peak_growth.h"
#include "platform/http.h"
#include "platform/integrations.h"
#include "platform/json.h"
#include "platform/peak_memory.h"
#include "platform/secret_store.h"
#include "scripted_keychain.h"
#include "services/keys.h"
#include "services/texts.h"
#include "temp_store.h"
#include "test_integrations.h"

#include <QAccessible>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qt6keychain/keychain.h>

using testing_support::await;
using Logo = LoginPageState::Logo;

namespace {
// Runs one of the screen's actions as a tap does and waits until the request it started, if
// any, has ended.
bool runAction(LoginPageState& state, void (LoginPageState::*action)()) {
    (state.*action)();
    // qWaitFor tests the condition before it waits, so an action refused on the spot returns at
    // once. It gives false when the wait times out, which is why callers wrap the call in QVERIFY.
    return QTest::qWaitFor([&] { return !state.loading(); });
}

// These paths serve both as the routes set on the fixture and as the keys requestsTo() counts by,
// so each must match the request's path exactly.
const QByteArray kSite = "/api/system/config/site";
const QByteArray kSignIn = "/api/auth/sign-in/email";
const QByteArray kSignUp = "/api/auth/sign-up/email";
const QByteArray kSendCode = "/api/auth/email-otp/send-verification-otp";
const QByteArray kCodeSignIn = "/api/auth/sign-in/email-otp";
const QByteArray kGroup = "/api/node/group/local";

// Encodes into memory. The format is named explicitly because a buffer has no file name to take it
// from.
QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose header claims `width` x `height` with almost no pixels behind it: what a decoder
// believes at first is the size it would allocate.
QByteArray hugePngHead(quint32 width, quint32 height) {
    // CRC-32 worked bit by bit. `0u - (crc & 1u)` is all ones when the low bit is set and zero
    // otherwise, so the polynomial is mixed in only for a set bit. The quint8 cast keeps bytes
    // from 0x80 up from being sign-extended into the upper bits. For the empty IEND chunk the
    // result is ae 42 60 82.
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its integers with the high byte first, whatever the host's order. The shifts run
    // 24, 16, 8, 0, so 30000 (0x7530) comes out as 00 00 75 30.
    const auto be32 = [](quint32 value) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char(value >> (24 - 8 * i));
        return out;
    };
    // The length field counts the data alone, while the checksum covers the type and the data but
    // not the length. A decoder that checks either would refuse the file for the wrong reason if
    // they were mixed up.
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    // After the two sizes come bit depth 8, colour type 6 (RGBA) and three zero bytes. The
    // explicit count of 5 is needed because a QByteArray made from a plain literal would stop at
    // the first zero byte. At 30000 x 30000 and 4 bytes a pixel, this header promises 3.6 billion
    // bytes.
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // zlib: a stored block of 16 zero bytes, no more
    const QByteArray pixels = qCompress(QByteArray(16, 0)).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixels) +
           chunk("IEND", {});
}

// A server that takes requests and answers none of them until told to: an answer that arrives
// after the screen that asked for it has gone.
class HeldServer : public QObject {
public:
    // Connections are taken as they arrive and kept open, so a client sees its request accepted
    // and then waits until answerAll() is called.
    HeldServer() {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may find more than one connection queued, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_held.append(socket);
                // The request is read and dropped unparsed. held() therefore counts connections,
                // not requests, and every client gets the same answer whatever it asked for.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            }
        });
        // Port 0 lets the system choose a free port, so parallel runs do not collide. baseUrl()
        // reads the chosen one back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    // Answered sockets stay in the list, so this is the number of connections taken since the
    // start, not the number still waiting.
    int held() const { return int(m_held.size()); }
    // disconnectFromHost() lets the bytes already written go out before it closes, so the whole
    // answer is sent. The closing finishes later in the event loop, which is what allClosed() is
    // there to wait for.
    void answerAll(const QByteArray& answer) {
        for (QTcpSocket* socket : std::as_const(m_held)) {
            socket->write(answer);
            socket->flush();
            socket->disconnectFromHost();
        }
    }
    // This is true for an empty list as well, so wait for held() to reach the expected count
    // before relying on it.
    bool allClosed() const {
        return std::all_of(m_held.begin(), m_held.end(), [](const QTcpSocket* socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    }

private:
    QTcpServer m_server;
    // Not owned here: a socket from nextPendingConnection() is a child of the server and goes with
    // it.
    QList<QTcpSocket*> m_held;
};
// The busy indicator inside a control as a screen reader finds it, or null while it has none.
QQuickItem* busyIndicatorIn(QQuickItem* control) {
    for (QQuickItem* item : control->findChildren<QQuickItem*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        if (accessible && accessible->role() == QAccessible::ProgressBar && item->isVisible())
            return item;
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot, once for every row its `_data` partner adds, with init() and
// cleanup() around each row. Every row therefore starts with a new store, console and ApiService.
// The slots whose names begin with `view` load the real screen through AppHarness, and the others
// drive the state object or a single item directly.
class TestLoginPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void allowRegister_data();
    void allowRegister();
    void brandingDefaultsAndTexts_data();
    void brandingDefaultsAndTexts();
    void logo_data();
    void logo();
    void passwordValidation_data();
    void passwordValidation();
    void sendsTrimmedValuesOnceAndSucceedsOnce_data();
    void sendsTrimmedValuesOnceAndSucceedsOnce();
    void failureShowsTheMessageAndKeepsTheFields();
    void tabsAndModeClearTheErrorAndKeepTheFields();
    void codeCountdown();
    void failedSendStartsNoCountdown();
    void codeValidationAndSignInBeforeAnySend();
    void discardedScreenIgnoresLateAnswers();
    void keychainAnswers_data();
    void keychainAnswers();
    void hugeSignInAnswerFailsInTheErrorBox();
    void svgLogoDrawsNothingFromOutside_data();
    void svgLogoDrawsNothingFromOutside();
    void logoAddressFollowsTheConsoleScheme_data();
    void logoAddressFollowsTheConsoleScheme();

    void viewShowsTheStateAndSubmitsOnEnter();
    void viewHidesTheToggleWhenRegistrationIsClosed();
    void viewCodeFieldSubmitsOnceBeforeAnySend();
    void viewSignInThroughALoadBalancer();
    void notifiesByConcern_data();
    void notifiesByConcern();
    void viewUnreachableConsoleGivesTheDefaultBranding();
    void viewBitmapLogo_data();
    void viewBitmapLogo();
    void viewHugeBitmapAnswerFallsBack_data();
    void viewHugeBitmapAnswerFallsBack();
    void viewStalledSignInGivesTheFormBack();
    void viewLateAnswersAfterTheScreenIsGone_data();
    void viewLateAnswersAfterTheScreenIsGone();

private:
    // The state holds a bare pointer to m_api, so the caller must let it go before cleanup() runs.
    // A local variable in the test does this by itself.
    std::unique_ptr<LoginPageState> makeState();
    void serveSite(const QByteArray& json);
    size_t requestsTo(const QByteArray& path) const;

    // Members are destroyed in reverse order, which matches cleanup(): first the service, then the
    // console it talks to, then the store.
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<FixtureServer> m_console;
    std::unique_ptr<ApiService> m_api;
};

void TestLoginPage::init() {
    FakeAgentCore::get().reset();
    m_store = std::make_unique<TempStore>();
    m_console = std::make_unique<FixtureServer>();
    testing_support::integrations().servers =
        platform::ServerUrls{m_console->baseUrl(), m_console->baseUrl() + "/update/"};
    m_api = std::make_unique<ApiService>(testing_support::integrations());
    const QByteArray cookie = "Set-Cookie: sid=1; Path=/";
    m_console->on("POST", kSignIn, FixtureServer::json(200, "{}", {cookie}));
    m_console->on("POST", kSignUp, FixtureServer::json(200, "{}", {cookie}));
    m_console->on("POST", kCodeSignIn, FixtureServer::json(200, "{}", {cookie}));
    m_console->on("POST", kSendCode, FixtureServer::json(200, "{}"));
    m_console->on("POST", kGroup, FixtureServer::json(200, R"({"token":"node-token"})"));
    m_console->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", "1.2.3"));
}

// Tears down in the reverse order of init(), so the service goes while the console and the store
// it was working with still exist.
void TestLoginPage::cleanup() {
    m_api.reset();
    m_console.reset();
    m_store.reset();
}

std::unique_ptr<LoginPageState> TestLoginPage::makeState() {
    auto state = std::make_unique<LoginPageState>();
    state->setApiService(m_api.get());
    return state;
}

// init() sets no answer for this path, so a test that cares about the branding has to call this
// before the screen asks, or set another answer itself.
void TestLoginPage::serveSite(const QByteArray& json) {
    m_console->on("GET", kSite, FixtureServer::json(200, json));
}

// Counts by path alone, ignoring the method. The count starts at zero for each row because the
// fixture is new.
size_t TestLoginPage::requestsTo(const QByteArray& path) const {
    return size_t(std::count_if(m_console->requests().begin(), m_console->requests().end(),
                                [&](const auto& r) { return r.path == path; }));
}

// The value column is raw JSON, so the number 1 and the text "1" are different rows. In these rows
// false, 0 and every text other than exactly "1" or "true" close registration, while null, a list
// and any number but zero leave it open. "TRUE" closes it because the comparison heeds case.
void TestLoginPage::allowRegister_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("0.5") << QByteArray("0.5") << true;
    QTest::newRow("text 1") << QByteArray(R"("1")") << true;
    QTest::newRow("text true") << QByteArray(R"("true")") << true;
    QTest::newRow("null") << QByteArray("null") << true;
    QTest::newRow("a list") << QByteArray("[]") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("text 0") << QByteArray(R"("0")") << false;
    QTest::newRow("text false") << QByteArray(R"("false")") << false;
    QTest::newRow("text TRUE") << QByteArray(R"("TRUE")") << false;
    QTest::newRow("empty text") << QByteArray(R"("")") << false;
}

void TestLoginPage::allowRegister() {
    QFETCH(QByteArray, value);
    QFETCH(bool, allowed);
    // The row's text is pasted in unquoted. The row `text 0` gives {"ALLOW_REGISTER":"0"}, the row
    // `0` gives {"ALLOW_REGISTER":0}.
    serveSite(R"({"ALLOW_REGISTER":)" + value + "}");
    auto state = makeState();
    // Registration is offered until a configuration says otherwise. Without this check, the rows
    // expecting true would pass even if the default were wrong.
    QVERIFY(state->allowRegister());
    // The load is awaited to its end, so the next line reads the settled value and needs no retry.
    await(LoginPageState::TestSeam::loadSiteConfig(*state));
    QCOMPARE(state->allowRegister(), allowed);
}

void TestLoginPage::brandingDefaultsAndTexts_data() {
    QTest::addColumn<QByteArray>("site"); // empty: the console answers 404
    QTest::addColumn<QString>("title");
    // Empty: the view shows its own sub-title for the form (LoginPage.qml).
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("notice");

    QTest::newRow("console without branding") << QByteArray() << "Narvex"
                                              << ""
                                              << "";
    // An empty text is a value and is shown as it is. Only a missing, null or non-text name gives
    // "Narvex", as the first and fourth rows show.
    QTest::newRow("empty site name is kept")
        << QByteArray(R"({"SITE_NAME":"","NOTICE":"维护中"})") << ""
        << ""
        << "维护中";
    QTest::newRow("a description hides the sub-title")
        << QByteArray(R"({"SITE_NAME":"Acme","SITE_DESCRIPTION":"安全接入"})") << "Acme"
        << "安全接入"
        << "";
    QTest::newRow("null and non-text values take the defaults")
        << QByteArray(R"({"SITE_NAME":null,"SITE_DESCRIPTION":5,"NOTICE":["x"]})") << "Narvex"
        << ""
        << "";
    // The state hands these strings on character for character, with nothing stripped or escaped.
    QTest::newRow("markup stays text")
        << QByteArray(R"({"SITE_NAME":"<b>Acme</b>","NOTICE":"<img src=x>"})") << "<b>Acme</b>"
        << ""
        << "<img src=x>";
}

void TestLoginPage::brandingDefaultsAndTexts() {
    QFETCH(QByteArray, site);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, notice);
    if (site.isEmpty())
        m_console->on("GET", kSite, FixtureServer::json(404, "{}"));
    else
        serveSite(site);
    auto state = makeState();
    await(LoginPageState::TestSeam::loadSiteConfig(*state));
    QCOMPARE(state->siteName(), title);
    QCOMPARE(state->siteDescription(), description);
    QCOMPARE(state->notice(), notice);
    // The form's mode and tab leave the branding as it is.
    state->toggleMode();
    QCOMPARE(state->siteDescription(), description);
    state->selectTab("otp");
    QCOMPARE(state->siteDescription(), description);
}

void TestLoginPage::logo_data() {
    QTest::addColumn<QString>("path"); // appended to the fixture's address unless it has a scheme
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("whileFetching");
    QTest::addColumn<int>("finally");
    QTest::addColumn<bool>("fetched");

    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)";
    QTest::newRow("svg drawn from text")
        << "/logo.svg" << FixtureServer::response(200, "image/svg+xml", svg) << int(Logo::Blank)
        << int(Logo::Svg) << true;
    QTest::newRow("svg answering 404") << "/logo.svg" << FixtureServer::json(404, "{}")
                                       << int(Logo::Blank) << int(Logo::DefaultIcon) << true;
    QTest::newRow("svg answering a page without <svg")
        << "/logo.svg" << FixtureServer::response(200, "text/html", "<html>hi</html>")
        << int(Logo::Blank) << int(Logo::DefaultIcon) << true;
    // What a logo is comes from its answer, not its address.
    QTest::newRow(".SVG in capitals is drawn as SVG")
        << "/logo.SVG" << FixtureServer::response(200, "image/svg+xml", svg) << int(Logo::Blank)
        << int(Logo::Svg) << true;
    QTest::newRow("a query after .svg is drawn as SVG")
        << "/logo.svg?v=2" << FixtureServer::response(200, "image/svg+xml", svg) << int(Logo::Blank)
        << int(Logo::Svg) << true;
    QTest::newRow("an SVG behind a .png address, sent as a PNG, is drawn as SVG")
        << "/logo.png" << FixtureServer::response(200, "image/png", svg) << int(Logo::Blank)
        << int(Logo::Svg) << true;
    QTest::newRow("png is an image")
        << "/logo.png" << FixtureServer::response(200, "image/png", png(4, 4, Qt::red))
        << int(Logo::Blank) << int(Logo::NetworkImage) << true;
    QTest::newRow("a page behind a .png address")
        << "/logo.png" << FixtureServer::response(200, "text/html", "<html>hi</html>")
        << int(Logo::Blank) << int(Logo::DefaultIcon) << true;
    QTest::newRow("bytes of no picture format")
        << "/logo.png" << FixtureServer::response(200, "image/png", "not a picture")
        << int(Logo::Blank) << int(Logo::DefaultIcon) << true;
    QTest::newRow("a file: address is never read")
        << "file:///etc/hostname.svg" << QByteArray() << int(Logo::DefaultIcon)
        << int(Logo::DefaultIcon) << false;
    QTest::newRow("a qrc: address is never read")
        << "qrc:/Narvex/Main.qml" << QByteArray() << int(Logo::DefaultIcon)
        << int(Logo::DefaultIcon) << false;
    QTest::newRow("no logo") << "" << QByteArray() << int(Logo::DefaultIcon)
                             << int(Logo::DefaultIcon) << false;
}

void TestLoginPage::logo() {
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(int, whileFetching);
    QFETCH(int, finally);
    QFETCH(bool, fetched);

    // A path with a colon already carries a scheme and is used as it stands. An empty one stays
    // empty, and the rest get the fixture's address in front.
    const QString url = path.isEmpty() || path.contains(':') ? path : m_console->baseUrl() + path;
    serveSite(QByteArray(R"({"LOGO_URL":")") + url.toUtf8() + "\"}");
    if (!answer.isEmpty())
        m_console->on("GET", path.toUtf8(), answer);

    auto state = makeState();
    // brandingChanged also covers the name and the notice, so it can fire while the logo stays the
    // same. Only a change of the logo's form is recorded, starting from the form shown before
    // anything is loaded.
    QList<int> shown{int(state->logo())};
    connect(state.get(), &LoginPageState::brandingChanged, this, [&] {
        if (shown.back() != int(state->logo()))
            shown.append(int(state->logo()));
    });
    // The default icon until the configuration arrives, then the logo's form while it loads.
    QList<int> expected{int(Logo::DefaultIcon)};
    // Equal neighbours are folded here as they are in the recording. The SVG that answers 404
    // gives DefaultIcon, Blank, DefaultIcon; the PNG gives DefaultIcon, NetworkImage; the file:
    // address gives DefaultIcon alone.
    for (int kind : {whileFetching, finally}) {
        if (expected.back() != kind)
            expected.append(kind);
    }
    // The recorder is connected before this call, because shown() starts the loading and a form
    // that passed earlier would be missed.
    state->shown();
    // The last form can equal the first, so wait for the configuration, then the whole sequence.
    QTRY_COMPARE(requestsTo(kSite), size_t(1));
    // logoUrl() reports the configured address even when its scheme is refused. The refusal shows
    // in logo(), not here.
    QTRY_COMPARE(state->logoUrl(), url);
    QTRY_COMPARE(shown, expected);
    QTest::qWait(50); // the point: the sequence ends there, no further form follows
    QCOMPARE(shown, expected);
    // For the rows that fetch nothing this proves that no request went out, not merely that its
    // result was ignored.
    QCOMPARE(requestsTo(path.toUtf8()), size_t(fetched ? 1 : 0));
    if (finally == int(Logo::Svg))
        QVERIFY(state->svgContent().contains("<svg"));
}

// The rows fix the order of the checks. Email and password come first in both modes, and the name
// is looked at only when registering and only once those two are filled, so a wholly empty
// registration gets the general message.
void TestLoginPage::passwordValidation_data() {
    QTest::addColumn<bool>("registering");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("sign-in, all empty") << false << ""
                                        << ""
                                        << ""
                                        << "请填写所有必填项";
    QTest::newRow("registration, all empty: fields first") << true << ""
                                                           << ""
                                                           << ""
                                                           << "请填写所有必填项";
    QTest::newRow("password of blanks is empty") << false << "a@b.c"
                                                 << "   "
                                                 << ""
                                                 << "请填写所有必填项";
    QTest::newRow("registration, name of blanks") << true << "a@b.c"
                                                  << "pw"
                                                  << "  "
                                                  << "请输入姓名";
}

void TestLoginPage::passwordValidation() {
    QFETCH(bool, registering);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(QString, error);
    auto state = makeState();
    if (registering)
        state->toggleMode();
    state->setEmail(email);
    state->setPassword(password);
    state->setName(name);
    // A refused form sends nothing and is not loading when the action returns, so this comes back
    // at once.
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));
    QVERIFY(state->hasError());
    QCOMPARE(state->error(), error);
    QVERIFY(!state->loading());
    // The list is empty altogether because makeState() does not call shown(), so not even the site
    // configuration has been asked for.
    QVERIFY(m_console->requests().empty());
}

void TestLoginPage::sendsTrimmedValuesOnceAndSucceedsOnce_data() {
    QTest::addColumn<bool>("registering");
    QTest::newRow("sign-in") << false;
    QTest::newRow("registration") << true;
}

void TestLoginPage::sendsTrimmedValuesOnceAndSucceedsOnce() {
    QFETCH(bool, registering);
    auto state = makeState();
    // The spy is attached before the submit and counts to the end, so a second success would show
    // as 2.
    QSignalSpy success(state.get(), &LoginPageState::loginSuccess);
    if (registering)
        state->toggleMode();
    state->setEmail("  a@b.c ");
    state->setPassword("\t secret pw  ");
    // The name is filled in for both rows. In the sign-in row the body must still leave it out, so
    // a name typed before changing the mode is not sent.
    state->setName(" 张三 ");
    state->submitPassword();
    state->submitPassword(); // a second tap while the first runs
    // loading() must be true as soon as submitPassword() returns, since that is what turns the
    // second tap away.
    QVERIFY(state->loading());
    QTRY_COMPARE(success.count(), 1);
    QVERIFY(!state->loading());
    // The two modes differ only in this address and in the body; the node token request that
    // follows is the same for both.
    const QByteArray path = registering ? kSignUp : kSignIn;
    QCOMPARE(requestsTo(path), size_t(1));
    const QByteArray expected =
        registering
            ? QStringLiteral(R"({"email":"a@b.c","password":"secret pw","name":"张三"})").toUtf8()
            : QByteArray(R"({"email":"a@b.c","password":"secret pw"})");
    // The comparison is byte for byte, so it fixes the order of the keys as well. Blanks go from
    // the ends only: "\t secret pw  " becomes "secret pw" with its inner blank kept. The first
    // request is the sign-in, as nothing was asked before it.
    QCOMPARE(m_console->requests().front().body, expected);
    // Read directly with no retry, so the token has to be in the store by the time loginSuccess is
    // emitted.
    QCOMPARE(await(m_store->store().read("token")), std::optional<QString>("node-token"));
}

// Covers two sorts of failure: a refusal with a message of its own, which is shown word for word,
// and an answer that is no JSON, which gets a fixed sentence chosen by the kind of failure.
void TestLoginPage::failureShowsTheMessageAndKeepsTheFields() {
    m_console->on("POST", kSignIn, FixtureServer::json(401, R"({"message":"邮箱或密码错误"})"));
    auto state = makeState();
    QSignalSpy success(state.get(), &LoginPageState::loginSuccess);
    state->setEmail("a@b.c");
    state->setPassword("wrong");
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));
    QCOMPARE(state->error(), QStringLiteral("邮箱或密码错误"));
    QVERIFY(!state->loading());
    // The password is kept as well as the email, so the user can correct it and try again without
    // typing everything anew.
    QCOMPARE(state->email(), QStringLiteral("a@b.c"));
    QCOMPARE(state->password(), QStringLiteral("wrong"));
    QCOMPARE(success.count(), 0);

    // Not a console refusal: the sentence for its kind; the parser's text goes to the log.
    m_console->on("POST", kSignIn, FixtureServer::response(502, "text/html", "<html>down</html>"));
    // This has to come before the action that logs. Qt Test also fails the test if the expected
    // message does not turn up, so it checks the log line too. The body starts with `<`, so
    // parsing stops at byte 1.
    QTest::ignoreMessage(QtInfoMsg, "Sign-in request failed: invalid JSON at byte 1");
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));
    QVERIFY(state->hasError());
    QCOMPARE(state->error(), texts::failure(platform::FailureKind::AnswerNotJson));
}

void TestLoginPage::tabsAndModeClearTheErrorAndKeepTheFields() {
    auto state = makeState();
    state->setEmail("a@b.c");
    state->setName("N");
    // The password was left empty, which gives an error without any request.
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));
    QVERIFY(state->hasError());
    state->toggleMode();
    QVERIFY(!state->hasError());
    QVERIFY(state->isRegister());
    // The change of mode has just cleared the error, so a new one is needed to show that changing
    // the tab clears it too.
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));
    QVERIFY(state->hasError());
    state->selectTab("otp");
    QVERIFY(!state->hasError());
    QCOMPARE(state->tab(), QStringLiteral("otp"));
    QCOMPARE(state->email(), QStringLiteral("a@b.c"));
    QCOMPARE(state->name(), QStringLiteral("N"));
}

void TestLoginPage::codeCountdown() {
    auto state = makeState();
    state->setEmail(" a@b.c ");
    QCOMPARE(state->countdown(), 0);
    // The button waits for a code to be sent, whereas submitOtp() itself does not, as
    // codeValidationAndSignInBeforeAnySend() shows.
    QVERIFY(!state->otpSignInEnabled());
    QVERIFY(runAction(*state, &LoginPageState::sendOtp));
    // The address goes out without its surrounding blanks.
    QCOMPARE(m_console->requests().back().body,
             QByteArray(R"({"email":"a@b.c","type":"sign-in"})"));
    QVERIFY(state->otpSent());
    QVERIFY(state->otpSignInEnabled());
    // Read as soon as the send has ended, before the first tick can bring it to 59.
    QCOMPARE(state->countdown(), 60);
    QVERIFY(!state->sendEnabled());

    // One real tick of the timer, then the rest driven directly.
    QTRY_COMPARE_WITH_TIMEOUT(state->countdown(), 59, 2500);
    // Neither another tab nor another address ends the wait. It belongs to the screen, not to the
    // address the code was sent to.
    state->selectTab("otp");
    state->selectTab("password");
    state->setEmail("other@b.c");
    QVERIFY(state->countdownRunning());
    QVERIFY(state->otpSent());
    // Stops at 1 so that the last step can be checked by itself. The event loop does not run
    // inside this loop, so the real timer cannot slip in a tick of its own.
    while (state->countdown() > 1)
        LoginPageState::TestSeam::tickCountdown(*state);
    QCOMPARE(state->countdown(), 1);
    // The step from 1 to 0 must both stop the timer and allow sending again. If the timer kept
    // running, countdownRunning() would stay true below.
    LoginPageState::TestSeam::tickCountdown(*state);
    QCOMPARE(state->countdown(), 0);
    QVERIFY(state->sendEnabled());
    QVERIFY(!state->countdownRunning());
}

// The first attempt fails on the empty address and does not reach the console; the second is
// refused by the console. In neither case may the wait begin, or the user would be locked out of
// sending for a code that was not sent.
void TestLoginPage::failedSendStartsNoCountdown() {
    m_console->on("POST", kSendCode, FixtureServer::json(429, R"({"message":"请稍后再试"})"));
    auto state = makeState();
    QVERIFY(runAction(*state, &LoginPageState::sendOtp));
    QCOMPARE(state->error(), QStringLiteral("请输入邮箱"));
    QVERIFY(m_console->requests().empty());
    state->setEmail("a@b.c");
    QVERIFY(runAction(*state, &LoginPageState::sendOtp));
    QCOMPARE(state->error(), QStringLiteral("请稍后再试"));
    QCOMPARE(state->countdown(), 0);
    QVERIFY(!state->countdownRunning());
    QVERIFY(!state->otpSent());
    QVERIFY(!state->otpSignInEnabled());
    // Sending stays possible after the refusal, so the user can retry.
    QVERIFY(state->sendEnabled());
}

void TestLoginPage::codeValidationAndSignInBeforeAnySend() {
    auto state = makeState();
    QSignalSpy success(state.get(), &LoginPageState::loginSuccess);
    state->setEmail("a@b.c");
    // A code made of blanks counts as empty and is refused before any request.
    state->setOtp("   ");
    QVERIFY(runAction(*state, &LoginPageState::submitOtp));
    QCOMPARE(state->error(), QStringLiteral("请填写邮箱和验证码"));
    QVERIFY(m_console->requests().empty());
    // The submit key works before any send: the console judges the code.
    state->setOtp(" 123456 ");
    // otpSent() has no say in this: no code was requested here, yet the sign-in goes through with
    // the code trimmed.
    QVERIFY(runAction(*state, &LoginPageState::submitOtp));
    QCOMPARE(success.count(), 1);
    QCOMPARE(m_console->requests().front().body, QByteArray(R"({"email":"a@b.c","otp":"123456"})"));
}

void TestLoginPage::discardedScreenIgnoresLateAnswers() {
    int successes = 0;
    {
        auto state = makeState();
        connect(state.get(), &LoginPageState::loginSuccess, this, [&] { ++successes; });
        state->setEmail("a@b.c");
        state->setPassword("pw");
        state->submitPassword();
        QVERIFY(state->loading());
    }
    // The flow itself runs to its end; only the screen's part of it is dropped.
    QTRY_COMPARE(requestsTo(kGroup), size_t(1));
    QTRY_COMPARE(await(testing_support::integrations().keyValueStore().read("token")),
                 std::optional<QString>("node-token"));
    QCOMPARE(successes, 0);
    {
        auto state = makeState();
        state->setEmail("a@b.c");
        QVERIFY(runAction(*state, &LoginPageState::sendOtp));
        QVERIFY(state->countdownRunning());
    }
    QTest::qWait(1200); // a tick of a discarded countdown would crash here
}

namespace {
// Everything a file under `folder` holds, concatenated.
QByteArray allFiles(const QString& folder) {
    QByteArray all;
    // Hidden files are included, so a token written to a dot file would be found too. A file that
    // cannot be opened adds nothing.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
} // namespace

// The tokenIn column says where the secrets must end up. Only the two rows in which no keychain
// exists lead to the file. Each row in which one exists but refuses or fails leads nowhere, with
// the failure shown to the user.
void TestLoginPage::keychainAnswers_data() {
    QTest::addColumn<bool>("sessionBus");
    QTest::addColumn<int>("probeError"); // what the first question to the keychain gets
    QTest::addColumn<int>("writeError");
    QTest::addColumn<QString>("tokenIn"); // "file", "keychain" or "nowhere"
    using namespace QKeychain;
    QTest::newRow("no session bus: the owner-only file, signed in")
        << false << int(NoError) << int(NoError) << "file";
    QTest::newRow("no backend: the owner-only file, signed in")
        << true << int(NoBackendAvailable) << int(NoError) << "file";
    // EntryNotFound counts as a good answer: the service works and just holds nothing under that
    // key yet.
    QTest::newRow("a keychain that answers: the keychain, signed in")
        << true << int(EntryNotFound) << int(NoError) << "keychain";
    QTest::newRow("access denied: nowhere, the error box says so")
        << true << int(AccessDenied) << int(AccessDenied) << "nowhere";
    QTest::newRow("a locked collection, its unlock declined: nowhere, the error box says so")
        << true << int(AccessDeniedByUser) << int(AccessDeniedByUser) << "nowhere";
    QTest::newRow("any other error (a service that times out): nowhere, the error box says so")
        << true << int(OtherError) << int(OtherError) << "nowhere";
    // The first question goes well and the write fails afterwards. Having chosen the keychain, the
    // store must not turn to the file at that point.
    QTest::newRow("a keychain that answers and then fails: nowhere, the error box says so")
        << true << int(EntryNotFound) << int(OtherError) << "nowhere";
}

// What the keychain answers decides where the node token and the session cookie go, and what the
// user sees; no answer but "there is none" ever sends them to the file. The keychain's jobs are
// stood in for (a real secret service gives none of these errors on demand); the file is real.
void TestLoginPage::keychainAnswers() {
    QFETCH(bool, sessionBus);
    QFETCH(int, probeError);
    QFETCH(int, writeError);
    QFETCH(QString, tokenIn);
    using platform::KeychainBackend;
    ScriptedKeychain keychain;
    keychain.error = [probeError, writeError](KeychainBackend::Operation operation) {
        return operation == KeychainBackend::Operation::Write ? writeError : probeError;
    };
    testing_support::integrations().store = std::make_unique<platform::SecureKeyValueStore>(
        std::make_unique<platform::SettingsStore>(m_store->path() + "/secure.ini"),
        std::make_unique<KeychainBackend>("narvex-test", keychain.system(sessionBus)),
        QSet<QString>{QLatin1String(stored::kToken), QLatin1String(stored::kAuthCookies)});
    if (tokenIn == "file")
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("No secret store on this system.*"));

    auto state = makeState();
    QSignalSpy success(state.get(), &LoginPageState::loginSuccess);
    state->setEmail("a@b.c");
    state->setPassword("secret pw");
    QVERIFY(runAction(*state, &LoginPageState::submitPassword));

    const QByteArray files = allFiles(m_store->path());
    QCOMPARE(files.contains("node-token"), tokenIn == "file");
    QCOMPARE(files.contains("sid=1"), tokenIn == "file");
    QCOMPARE(keychain.values->value(stored::kToken),
             tokenIn == "keychain" ? "node-token" : QString());
    if (tokenIn == "nowhere") {
        QCOMPARE(state->error(), texts::failure(platform::FailureKind::SecretStore));
        QCOMPARE(success.count(), 0);
        QVERIFY(keychain.values->isEmpty());
    } else {
        QCOMPARE(state->error(), QString());
        QCOMPARE(success.count(), 1);
    }
}

// A 256 MiB sign-in answer took the app to 1.4 GiB before it failed to parse: it now ends at the
// console JSON limit with a text in the error box, and the process never holds it.
void TestLoginPage::hugeSignInAnswerFailsInTheErrorBox() {
    QFile refs(QStringLiteral("/proc/self/clear_refs")); // a new peak from here, where allowed
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    refs.close();
    const qint64 before = platform::peakResidentKb().toLongLong();
    FloodServer console(256LL * 1024 * 1024, FloodServer::Length::Undeclared);
    testing_support::integrations().servers =
        platform::ServerUrls{console.baseUrl(), console.baseUrl()};
    ApiService api(testing_support::integrations());
    LoginPageState state;
    state.setApiService(&api);
    state.setEmail("a@b.c");
    state.setPassword("secret pw");
    QVERIFY(runAction(state, &LoginPageState::submitPassword));
    QCOMPARE(state.error(), texts::failure(platform::FailureKind::AnswerTooLarge));
    QCOMPARE(state.email(), QStringLiteral("a@b.c"));
    const qint64 growthKb = platform::peakResidentKb().toLongLong() - before;
    QString growth;
    QVERIFY2(testing_support::peakGrowthWithin(growthKb, 16 * 1024, &growth), qPrintable(growth));
}

// The markers %1, %3 and %4 stand for the picture's path, its base64 text and the stylesheet's
// path, which are known only when the test runs and are filled in there.
void TestLoginPage::svgLogoDrawsNothingFromOutside_data() {
    QTest::addColumn<QString>("body"); // inside <svg>; %1 is a red picture's path
    QTest::addColumn<bool>("drawn");
    // %2 is the slot for the reference. arg() fills the lowest marker in the template and does not
    // look inside what it inserts, so image.arg("%1") yields xlink:href='%1' with the %1 left for
    // later.
    const QString image = QStringLiteral("<image width='20' height='20' xlink:href='%2'/>");
    QTest::newRow("a shape of its own") << "<rect width='20' height='20' fill='red'/>" << true;
    QTest::newRow("a reference inside the document")
        << "<defs><rect id='r' width='20' height='20' fill='red'/></defs><use xlink:href='#r'/>"
        << true;
    QTest::newRow("an inline bitmap") << image.arg("data:image/png;base64,%3") << true;
    // Qt 6.4's renderer draws these from the disk; they must draw nothing.
    QTest::newRow("an image from a local path") << image.arg("%1") << false;
    QTest::newRow("an image from a file URL") << image.arg("file://%1") << false;
    QTest::newRow("an image from the app's resources") << image.arg(":/Narvex/Kit/x.png") << false;
    QTest::newRow("an image from an address") << image.arg("http://127.0.0.1:1/x.png") << false;
    QTest::newRow("an inline SVG, whose own references go unchecked")
        << image.arg("data:image/svg+xml;base64,AAAA") << false;
    // The renderer reads the stylesheet an instruction names from the disk.
    QTest::newRow("a stylesheet from a local path")
        << "<?xml-stylesheet type='text/css' href='%4'?><rect width='20' height='20'/>" << false;
}

// A logo is drawn from its own text alone: a console must not make the login screen show the
// user's own files (or anything else outside the document).
void TestLoginPage::svgLogoDrawsNothingFromOutside() {
    QFETCH(QString, body);
    QFETCH(bool, drawn);
    QTemporaryDir dir;
    const QString red = dir.filePath("red.png");
    const QByteArray redPng = png(20, 20, Qt::red);
    {
        // The block closes the file, and so writes it out, before anything is drawn. A reference
        // that was followed would find a complete picture.
        QFile file(red);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(redPng);
    }
    const QString css = dir.filePath("red.css");
    {
        QFile file(css);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("rect { fill: red; }");
    }
    // The markers are filled with replace() and not arg(), as each row uses only some of them:
    // replace() passes over a marker that is absent, while arg() would put the value into
    // whichever marker is lowest.
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' "
                       "xmlns:xlink='http://www.w3.org/1999/xlink' width='20' height='20'>") +
        QString(body)
            .replace("%1", red)
            .replace("%3", QString::fromLatin1(redPng.toBase64()))
            .replace("%4", css) +
        QStringLiteral("</svg>");
    SvgDocumentItem item;
    item.setSize(QSizeF(20, 20));
    item.setSvg(svg);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // paint() is called directly on an image, so neither a window nor a scene is needed.
    item.paint(&painter);
    painter.end();
    // A QColor made from a pixel value ignores its alpha, so transparency is compared separately.
    // The pixel must be red when drawn and fully transparent when not. A black, unstyled rectangle
    // fails the second comparison, since its alpha is not zero.
    QCOMPARE(QColor(canvas.pixel(10, 10)) == QColor(Qt::red), drawn);
    QCOMPARE(qAlpha(canvas.pixel(10, 10)) == 0, !drawn);
}

// The one combination refused is an http logo on an https console, for bitmap and SVG alike. An
// http console may show either.
void TestLoginPage::logoAddressFollowsTheConsoleScheme_data() {
    QTest::addColumn<QString>("console");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("shown");
    QTest::newRow("http console, http logo") << "http://127.0.0.1:1"
                                             << "http://127.0.0.1:2/l.png" << true;
    QTest::newRow("http console, https logo") << "http://127.0.0.1:1"
                                              << "https://127.0.0.1:2/l.png" << true;
    QTest::newRow("https console, https logo") << "https://127.0.0.1:1"
                                               << "https://127.0.0.1:2/l.png" << true;
    QTest::newRow("https console, http logo: not fetched") << "https://127.0.0.1:1"
                                                           << "http://127.0.0.1:2/l.png" << false;
    QTest::newRow("https console, http SVG logo: not fetched")
        << "https://127.0.0.1:1"
        << "http://127.0.0.1:2/l.svg" << false;
}

void TestLoginPage::logoAddressFollowsTheConsoleScheme() {
    QFETCH(QString, console);
    QFETCH(QString, logo);
    QFETCH(bool, shown);
    testing_support::integrations().servers = platform::ServerUrls{console, console + "/update/"};
    ApiService api(testing_support::integrations());
    LoginPageState state;
    state.setApiService(&api);
    LoginPageState::TestSeam::setSiteConfig(
        state, platform::parseJson(QStringLiteral(R"({"LOGO_URL":"%1"})").arg(logo)));
    QCOMPARE(state.logo() != Logo::DefaultIcon, shown);
}

void TestLoginPage::viewShowsTheStateAndSubmitsOnEnter() {
    // Set before the screen loads, as the screen asks for its configuration once it is shown.
    serveSite(R"({"SITE_NAME":"Acme","NOTICE":"维护通知"})");
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("loginPage"));
    // Only the title needs a retry. The notice comes in the same configuration, so it is there as
    // soon as the title is.
    QTRY_COMPARE(harness.find("siteTitle")->property("text").toString(), QStringLiteral("Acme"));
    QCOMPARE(harness.find("noticeBox")->property("text").toString(), QStringLiteral("维护通知"));
    QCOMPARE(harness.find("siteSubtitle")->property("text").toString(),
             QStringLiteral("登录以继续"));
    // The name field does not exist outside registration mode, so find() gives null for it.
    QVERIFY(!harness.find("nameField"));

    harness.tap(harness.find("modeToggle"));
    QTRY_VERIFY(harness.find("nameField"));
    QCOMPARE(harness.find("siteSubtitle")->property("text").toString(), QStringLiteral("创建账户"));
    QCOMPARE(harness.find("submitButton")->property("text").toString(), QStringLiteral("注册"));
    // Tapping with empty fields brings up the error box, and the change of mode that follows must
    // take it away.
    harness.tap(harness.find("submitButton"));
    QTRY_VERIFY(harness.find("errorBox"));
    QCOMPARE(harness.find("errorBox")->property("text").toString(),
             QStringLiteral("请填写所有必填项"));
    harness.tap(harness.find("modeToggle"));
    QTRY_VERIFY(!harness.find("errorBox"));

    harness.type(harness.find("emailField"), "a@b.c");
    harness.type(harness.find("passwordField"), "pw");
    harness.pressEnter(harness.find("passwordField"));
    QTRY_COMPARE(requestsTo(kSignIn), size_t(1));
    QVERIFY(harness.waitForPage("homePage"));
}

void TestLoginPage::viewHidesTheToggleWhenRegistrationIsClosed() {
    serveSite(R"({"ALLOW_REGISTER":false})");
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("loginPage"));
    // The toggle is there until the configuration arrives, so its absence has to be waited for.
    QTRY_VERIFY(!harness.find("modeToggle"));
    harness.tap(harness.find("tab_otp"));
    QTRY_VERIFY(harness.find("sendButton"));
    QCOMPARE(harness.find("sendButton")->property("text").toString(), QStringLiteral("发送"));
    // The button stays off because no code has been sent from this screen.
    QVERIFY(!harness.find("otpSubmitButton")->isEnabled());
    QCOMPARE(harness.find("siteSubtitle")->property("text").toString(),
             QStringLiteral("验证码登录"));
}

// The expected names stand in the order of the table in notifiesByConcern(), because the lists are
// compared with their order. Both a missing signal and an extra one fail the row.
void TestLoginPage::notifiesByConcern_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("notified");
    QTest::newRow("a keystroke") << "type" << QStringList{"texts"};
    QTest::newRow("another tab") << "tab" << QStringList{"form", "busy", "availability"};
    QTest::newRow("registration mode") << "mode" << QStringList{"form", "busy", "availability"};
    QTest::newRow("the site configuration") << "site" << QStringList{"branding"};
    QTest::newRow("a countdown tick") << "tick" << QStringList{"countdown", "availability"};
}

void TestLoginPage::notifiesByConcern() {
    // A keystroke must not re-evaluate the branding, the countdown or the buttons' states.
    QFETCH(QString, action);
    QFETCH(QStringList, notified);
    auto state = makeState();
    const std::pair<const char*, void (LoginPageState::*)()> all[] = {
        {"texts", &LoginPageState::textsChanged},
        {"form", &LoginPageState::formChanged},
        {"busy", &LoginPageState::busyChanged},
        {"branding", &LoginPageState::brandingChanged},
        {"countdown", &LoginPageState::countdownChanged},
        {"availability", &LoginPageState::availabilityChanged}};
    // A QSignalSpy can be neither copied nor moved, so the vector, which moves its elements as it
    // grows, holds pointers to them.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (const auto& [name, signal] : all)
        spies.emplace_back(name, std::make_unique<QSignalSpy>(state.get(), signal));
    if (action == "type")
        state->setEmail("a");
    else if (action == "tab")
        state->selectTab("otp");
    else if (action == "mode")
        state->toggleMode();
    else if (action == "site")
        LoginPageState::TestSeam::setSiteConfig(
            *state, platform::parseJson(QStringLiteral(R"({"SITE_NAME":"Acme"})")));
    else
        LoginPageState::TestSeam::tickCountdown(*state);
    QStringList fired;
    for (const auto& [name, spy] : spies) {
        // Only whether a signal fired is recorded, so firing twice for one action is not a
        // failure.
        if (spy->count() > 0)
            fired << name;
    }
    QCOMPARE(fired, notified);
}

void TestLoginPage::viewSignInThroughALoadBalancer() {
    // A load balancer answers the sign-in and the node group request with a 307 that sets a
    // cookie of its own; the user reaches home, and only the jar's cookie reaches the console.
    m_console->on(
        "POST", kSignIn,
        FixtureServer::response(307, {}, {}, {"Location: /lb/sign-in", "Set-Cookie: lb=1"}));
    // A 307 makes the client repeat the POST at the new address. The session cookie is set here,
    // by the console behind the balancer.
    m_console->on("POST", "/lb/sign-in", FixtureServer::json(200, "{}", {"Set-Cookie: sid=abc"}));
    m_console->on(
        "POST", kGroup,
        FixtureServer::response(307, {}, {}, {"Location: /lb/group", "Set-Cookie: lb=2"}));
    m_console->on("POST", "/lb/group", FixtureServer::json(200, R"({"token":"node-token"})"));
    AppHarness harness;
    QVERIFY(harness.submitPasswordForm("a@b.c", "pw"));
    QVERIFY(harness.waitForPage("homePage"));
    QMap<QByteArray, QByteArray> cookieOf;
    for (const auto& request : m_console->requests())
        cookieOf[request.path] = request.hasHeader("Cookie") ? request.header("Cookie") : "<none>";
    QCOMPARE(cookieOf.value(kSignIn), QByteArray("<none>"));
    QCOMPARE(cookieOf.value("/lb/sign-in"), QByteArray("<none>"));
    // Exactly sid=abc, from the answer at /lb/sign-in. If the balancer's lb=1 or lb=2 were kept,
    // it would appear in this comparison or the next.
    QCOMPARE(cookieOf.value(kGroup), QByteArray("sid=abc"));
    QCOMPARE(cookieOf.value("/lb/group"), QByteArray("sid=abc"));

    // A proxy's refusal is a status like any other, not a transport failure nor a prompt.
    harness.tap(harness.find("logoutButton"));
    QVERIFY(harness.waitForPage("loginPage"));
    // The body is empty and so offers no message, which is why the text shown is the general one
    // with the status number.
    m_console->on("POST", kSignIn,
                  FixtureServer::response(407, "application/json", {},
                                          {"Proxy-Authenticate: Basic realm=\"proxy\""}));
    harness.type(harness.find("emailField"), "a@b.c");
    harness.type(harness.find("passwordField"), "pw");
    harness.pressEnter(harness.find("passwordField"));
    QVERIFY(harness.waitForItem("errorBox"));
    QCOMPARE(harness.find("errorBox")->property("text").toString(),
             QStringLiteral("登录失败 (407)"));
}

void TestLoginPage::viewCodeFieldSubmitsOnceBeforeAnySend() {
    AppHarness harness;
    QVERIFY(harness.openCodeForm("a@b.c"));
    harness.type(harness.find("otpField"), "123456");
    QVERIFY(!harness.find("otpSubmitButton")->isEnabled()); // no code sent from this screen yet
    // The submit key signs in all the same; a second press while the request runs does nothing.
    harness.pressEnter(harness.find("otpField"));
    // Only one sign-in request may come of the two presses, which the count below checks.
    harness.pressEnter(harness.find("otpField"));
    QVERIFY(harness.waitForPage("homePage"));
    QCOMPARE(requestsTo(kCodeSignIn), size_t(1));
    QCOMPARE(requestsTo(kSendCode), size_t(0));
}

void TestLoginPage::viewUnreachableConsoleGivesTheDefaultBranding() {
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    testing_support::integrations().servers = platform::ServerUrls{closed, closed + "/update/"};
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("loginPage"));
    // The screen asked once its first frame was shown; a refusal of our own, asked later on the
    // same loop, comes back after the screen's has.
    QVERIFY(QTest::qWaitForWindowExposed(harness.window()));
    QVERIFY(!testing_support::errorOf(platform::httpGet(QUrl(closed + "/x"))).isEmpty());
    // The screen stays as it was: the default name and icon, and registration offered.
    QCOMPARE(harness.find("siteTitle")->property("text").toString(), QStringLiteral("Narvex"));
    QVERIFY(harness.find("logoDefault"));
    QVERIFY(harness.find("modeToggle"));
    QVERIFY(!harness.find("noticeBox"));
}

// The failing rows stop at different places: the status, the decoding, the silence limit, the size
// in bytes and the size in pixels. All must end in the same fallback.
void TestLoginPage::viewBitmapLogo_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("loads");
    QTest::newRow("a wide picture gets rounded corners where it is drawn")
        << FixtureServer::response(200, "image/png", png(128, 64, QColor("#ff0000"))) << true;
    QTest::newRow("a picture that fails falls back to the default icon")
        << FixtureServer::response(404, "text/html", "<html>gone</html>") << false;
    QTest::newRow("bytes that are no picture fall back too")
        << FixtureServer::response(200, "image/png", "not a picture") << false;
    QTest::newRow("a picture that never comes falls back once nothing moves")
        << FixtureServer::never() << false;
    // One byte over the limit, the smallest answer that has to be refused.
    QTest::newRow("an answer past the bitmap limit falls back")
        << FixtureServer::response(200, "image/png",
                                   QByteArray(platform::kBitmapLogoLimit + 1, 'x'))
        << false;
    // The answer itself is tiny, so the limit on bytes cannot catch it. Only the size claimed in
    // the header gives it away.
    QTest::newRow("a picture that says it is 30000x30000 falls back")
        << FixtureServer::response(200, "image/png", hugePngHead(30000, 30000)) << false;
}

void TestLoginPage::viewBitmapLogo() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, loads);
    platform::setStallLimitForTesting(std::chrono::milliseconds(500));
    const auto restore = qScopeGuard([] { platform::setStallLimitForTesting(std::nullopt); });
    m_console->on("GET", "/logo.png", answer);
    serveSite(QByteArray(R"({"LOGO_URL":")") + m_console->baseUrl().toUtf8() + "/logo.png\"}");
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("loginPage"));
    if (!loads) {
        // Refused before it reaches the view (no answer, no picture format, past its limit), or
        // refused by the decoder: the default icon either way, once the logo has been asked for.
        QTRY_COMPARE(requestsTo("/logo.png"), size_t(1));
        QVERIFY(QTest::qWaitFor(
            [&] { return harness.find("logoDefault") || harness.find("imageFallback"); }));
        return;
    }
    QVERIFY(harness.waitForItem("logoImage"));
    QQuickItem* logo = harness.find("logoImage");
    QTRY_VERIFY(harness.find("logoMask"));
    QQuickItem* mask = harness.find("logoMask");
    QTRY_VERIFY(mask->height() > 0);
    // 128x64 fitted into the 64x64 box: drawn 64x32, centred; its corners are the page's.
    QCOMPARE(mask->width(), 64.0);
    QCOMPARE(mask->height(), 32.0);
    const QRectF drawn = mask->mapRectToScene(QRectF(0, 0, mask->width(), mask->height()));
    const auto colourAt = [&](QPointF point) {
        return QColor(harness.window()->grabWindow().pixel(point.toPoint()));
    };
    QTRY_COMPARE(colourAt(drawn.center()), QColor("#ff0000"));
    QCOMPARE(colourAt(drawn.topLeft() + QPointF(1, 1)), QColor("#ffffff"));
    QCOMPARE(colourAt(drawn.bottomRight() - QPointF(2, 2)), QColor("#ffffff"));
    QCOMPARE(colourAt(QPointF(drawn.center().x(), drawn.top() + 1)), QColor("#ff0000"));
    // Decoded at the size it is drawn (its box), not at the size the server sent.
    QQuickItem* image = logo->childItems().value(0);
    QVERIFY(image && image->inherits("QQuickImage"));
    QCOMPARE(image->property("sourceSize").toSize(), QSize(64, 64));
}

// With a length announced the answer can be refused from its header; without one the bytes must be
// counted. Both have to end in the same way.
void TestLoginPage::viewHugeBitmapAnswerFallsBack_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("256 MiB with its Content-Length") << int(FloodServer::Length::Declared);
    QTest::newRow("256 MiB without a Content-Length") << int(FloodServer::Length::Undeclared);
}

// A logo answer past the bitmap limit ends as it arrives, and the logo falls back.
void TestLoginPage::viewHugeBitmapAnswerFallsBack() {
    QFETCH(int, length);
    FloodServer logoServer(256LL * 1024 * 1024, FloodServer::Length(length), "image/png");
    serveSite(QByteArray(R"({"LOGO_URL":")") + logoServer.baseUrl().toUtf8() + "/logo.png\"}");
    AppHarness harness;
    QVERIFY(harness.load());
    QVERIFY(harness.waitForPage("loginPage"));
    QFile refs(QStringLiteral("/proc/self/clear_refs")); // a new peak from here, where allowed
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    refs.close();
    const qint64 before = platform::peakResidentKb().toLongLong();
    QTRY_VERIFY(logoServer.sent() > 0);
    QVERIFY(harness.waitForItem("logoDefault")); // blank while it came, then refused
    const qint64 growthKb = platform::peakResidentKb().toLongLong() - before;
    QVERIFY(logoServer.sent() < 64LL * 1024 * 1024);
    QString growth;
    QVERIFY2(testing_support::peakGrowthWithin(growthKb, 16 * 1024, &growth), qPrintable(growth));
}

void TestLoginPage::viewStalledSignInGivesTheFormBack() {
    // A console that takes the sign-in and never answers; the limit lowered from its 30 s.
    platform::setStallLimitForTesting(std::chrono::milliseconds(500));
    const auto restore = qScopeGuard([] { platform::setStallLimitForTesting(std::nullopt); });
    m_console->on("POST", kSignIn, FixtureServer::never());
    AppHarness harness;
    QVERIFY(harness.submitPasswordForm("a@b.c", "pw"));
    QQuickItem* submit = harness.find("submitButton");
    QTRY_VERIFY(submit->property("busy").toBool());
    // Busy, the button shows a spinner, read as the wait it is; a button not busy has none.
    QQuickItem* spinner = busyIndicatorIn(submit);
    QVERIFY(spinner);
    QCOMPARE(QAccessible::queryAccessibleInterface(spinner)->text(QAccessible::Name),
             QStringLiteral("加载中"));
    QVERIFY(harness.waitForItem("errorBox"));
    QCOMPARE(harness.find("errorBox")->property("text").toString(),
             texts::failure(platform::FailureKind::Stalled));
    QVERIFY(!submit->property("busy").toBool());
    QTRY_VERIFY(!busyIndicatorIn(submit));
    QVERIFY(!busyIndicatorIn(harness.find("modeToggle")));
    QVERIFY(harness.find("submitButton")->isEnabled());
    QCOMPARE(harness.find("emailField")->property("text").toString(), QStringLiteral("a@b.c"));
    QCOMPARE(requestsTo(kSignIn), size_t(1)); // not repeated
    QCOMPARE(harness.currentPageName(), QStringLiteral("loginPage"));
    QCOMPARE(await(m_store->store().read("token")), std::nullopt);
}

void TestLoginPage::viewLateAnswersAfterTheScreenIsGone_data() {
    QTest::addColumn<bool>("logo");
    QTest::newRow("the site configuration") << false;
    QTest::newRow("the SVG logo") << true;
}

void TestLoginPage::viewLateAnswersAfterTheScreenIsGone() {
    // The screen goes while its requests are out; their answers must find nothing to touch (the
    // sanitizer build turns a touch into a failure).
    QFETCH(bool, logo);
    HeldServer held;
    if (logo)
        serveSite(QByteArray(R"({"LOGO_URL":")") + held.baseUrl().toUtf8() + "/logo.svg\"}");
    else
        testing_support::integrations().servers =
            platform::ServerUrls{held.baseUrl(), held.baseUrl() + "/update/"};
    {
        AppHarness harness;
        QVERIFY(harness.load());
        QVERIFY(harness.waitForPage("loginPage"));
        QTRY_COMPARE(held.held(), 1);
    }
    held.answerAll(logo ? FixtureServer::response(200, "image/svg+xml",
                                                  "<svg xmlns='http://www.w3.org/2000/svg'/>")
                        : FixtureServer::json(200, R"({"SITE_NAME":"Late"})"));
    QTRY_VERIFY(held.allClosed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// at the end, after the declaration.
QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
