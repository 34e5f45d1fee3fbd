// A sign-in flow (account request plus node group, with the jar and token written to the store)
// against a loopback server, against the floor of the same two HTTP exchanges made with a bare
// client; what a fresh client per request costs; and what one answer's many cookies cost the jar.
#include "fixture_server.h"
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "services/api_service.h"
#include "test_integrations.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

FixtureServer* g_server = nullptr;

QCoro::Task<> exchange(QNetworkAccessManager& manager, const char* path, QByteArray body) {
    QNetworkRequest request(g_server->url(QString::fromLatin1(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request, body);
    co_await reply;
    benchmark::DoNotOptimize(reply->readAll());
    reply->deleteLater();
}

QCoro::Task<> bareFlow(QNetworkAccessManager* shared) {
    std::unique_ptr<QNetworkAccessManager> first, second;
    QNetworkAccessManager* a = shared;
    QNetworkAccessManager* b = shared;
    if (!shared) {
        first = std::make_unique<QNetworkAccessManager>();
        second = std::make_unique<QNetworkAccessManager>();
        a = first.get();
        b = second.get();
    }
    co_await exchange(*a, "/api/auth/sign-in/email", R"({"email":"a@b.c","password":"pw"})");
    co_await exchange(*b, "/api/node/group/local", QByteArray());
}

void BM_SignInFlow(benchmark::State& state) {
    testing_support::integrations().servers =
        platform::ServerUrls{g_server->baseUrl(), g_server->baseUrl() + "/update/"};
    ApiService api(testing_support::integrations());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(api.loginAndConfigure("a@b.c", "pw")));
}
BENCHMARK(BM_SignInFlow)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BareTwoExchanges_SharedClient(benchmark::State& state) {
    QNetworkAccessManager manager;
    for (auto _ : state)
        QCoro::waitFor(bareFlow(&manager));
}
BENCHMARK(BM_BareTwoExchanges_SharedClient)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BareTwoExchanges_FreshClient(benchmark::State& state) {
    for (auto _ : state)
        QCoro::waitFor(bareFlow(nullptr));
}
BENCHMARK(BM_BareTwoExchanges_FreshClient)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// One answer setting n distinct cookies: the jar keeps only its first kMaxCookies, so each name
// is looked for among at most that many and the time per cookie stays flat as n grows.
void BM_CookieJarTake(benchmark::State& state) {
    platform::HttpResponse response;
    for (int64_t i = 0; i < state.range(0); ++i)
        response.headers.emplace_back("Set-Cookie", "c" + QByteArray::number(i) + "=v; Path=/");
    for (auto _ : state) {
        CookieJar jar;
        jar.take(response);
        benchmark::DoNotOptimize(jar.entries().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CookieJarTake)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    testing_support::integrations().store =
        std::make_unique<platform::SettingsStore>(home.filePath("store.ini"));
    FixtureServer server;
    server.on(
        "POST", "/api/auth/sign-in/email",
        FixtureServer::json(200, R"({"user":{}})", {"Set-Cookie: sid=abc; Path=/; HttpOnly"}));
    server.on("POST", "/api/node/group/local", FixtureServer::json(200, R"({"token":"t"})"));
    g_server = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
