// The cost on the interface thread of the agent polls, against a bare call of the same C
// functions plus parsing their JSON; and appending to a full log list against an empty one.
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "services/agent_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <nlohmann/json.hpp>

namespace {

AgentService* g_service = nullptr;

void BM_PollPair(benchmark::State& state) {
    for (auto _ : state) {
        AgentService::TestSeam::pollStatus(*g_service);
        AgentService::TestSeam::pollLogs(*g_service);
    }
}
BENCHMARK(BM_PollPair);

void BM_PollPairFloor(benchmark::State& state) {
    using NoArg = char* (*)();
    using Logs = char* (*)(int);
    using Free = void (*)(char*);
    auto status = reinterpret_cast<NoArg>(dlsym(RTLD_DEFAULT, "GetStatus"));
    auto logs = reinterpret_cast<Logs>(dlsym(RTLD_DEFAULT, "GetLogs"));
    auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "FreeCString"));
    for (auto _ : state) {
        char* s = status();
        auto a = nlohmann::json::parse(s);
        release(s);
        char* l = logs(0);
        auto b = nlohmann::json::parse(l);
        release(l);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_PollPairFloor);

// 1000 appends per iteration; the figure per line is the time divided by 1000.
void BM_Append1000(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const QString line = QStringLiteral("check-in succeeded: connected");
    LogRing ring(AgentService::kMaxLogLines);
    for (auto _ : state) {
        state.PauseTiming();
        ring = LogRing(AgentService::kMaxLogLines);
        if (full) {
            for (size_t i = 0; i < ring.capacity(); ++i)
                ring.append(line);
        }
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            ring.append(line);
        benchmark::DoNotOptimize(ring);
    }
    state.SetLabel(full ? "full list" : "empty list");
}
BENCHMARK(BM_Append1000)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    platform::Integrations integrations;
    integrations.store = std::make_unique<platform::SettingsStore>(home.filePath("store.ini"));
    AgentService service(integrations);
    g_service = &service;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
