// Peak memory of the app's log polls under a core that answers 100 MB on every poll (1000 lines
// of 100 KiB), and the time one such poll holds the interface thread. The goal: the process
// stays under 300 MiB however many polls come, the core's own 100 MB answer included.
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "platform/peak_memory.h"
#include "services/agent_service.h"
#include "services/tessal_ffi.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kLines = 1000;
constexpr size_t kLineBytes = 100 * 1024;

char* copyOf(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// A new answer for every poll, as a core writing that much would make, written straight into
// the buffer handed over, so that the figure is the app's and not a second copy of the core's.
char* floodLogs(std::int32_t offset) {
    const size_t size = kLines * (kLineBytes + 16) + 64;
    char* out = static_cast<char*>(std::malloc(size));
    char* at = out;
    at += std::sprintf(at, "{\"logs\":[");
    for (int i = 0; i < kLines; ++i) {
        at += std::sprintf(at, i ? ",\"%d" : "\"%d", offset + i);
        std::memset(at, 'x', kLineBytes);
        at += kLineBytes;
        *at++ = '"';
    }
    std::sprintf(at, "],\"offset\":%d}", offset + kLines);
    return out;
}

char* running() {
    return copyOf(R"({"status":"ok","running":true,"connected":true})");
}
char* version() {
    return copyOf("1.0.0");
}
char* startAgent(char*) {
    return running();
}
void release(char* text) {
    std::free(text);
}

void* lookup(const char* name) {
    const std::string n(name);
    if (n == "StartAgent")
        return reinterpret_cast<void*>(&startAgent);
    if (n == "StopAgent" || n == "GetStatus")
        return reinterpret_cast<void*>(&running);
    if (n == "GetLogs")
        return reinterpret_cast<void*>(&floodLogs);
    if (n == "GetVersion")
        return reinterpret_cast<void*>(&version);
    if (n == "FreeCString")
        return reinterpret_cast<void*>(&release);
    return nullptr;
}

AgentService* g_service = nullptr;

void BM_PollOf100MB(benchmark::State& state) {
    for (auto _ : state)
        AgentService::TestSeam::pollLogs(*g_service);
    const double peakMib = platform::peakResidentKb().toDouble() / 1024.0;
    state.counters["peak_MiB"] = peakMib;
    state.counters["lines_kept"] = double(g_service->logs().size());
    state.SetLabel(peakMib < 300 ? "peak under 300 MiB" : "PEAK OVER 300 MiB");
}
BENCHMARK(BM_PollOf100MB)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    platform::Integrations integrations;
    integrations.store = std::make_unique<platform::SettingsStore>(home.filePath("store.ini"));
    integrations.symbols = &lookup;
    AgentService service(integrations);
    g_service = &service;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
