// The agent core's answers through the real bridge and service. Input: a selector byte, then
// the answer text that a scripted core hands back (status, logs or version).
#include "platform/integrations.h"
#include "platform/key_value_store.h"
#include "services/agent_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
std::string g_answer;
std::map<const char*, int> g_released;

char* handOut() {
    char* out = static_cast<char*>(std::malloc(g_answer.size() + 1));
    std::memcpy(out, g_answer.c_str(), g_answer.size() + 1);
    g_released[out] = 0;
    return out;
}
} // namespace

#define CORE_API extern "C" __attribute__((visibility("default")))
CORE_API char* StartAgent(char*) {
    return handOut();
}
CORE_API char* StopAgent() {
    return handOut();
}
CORE_API char* GetStatus() {
    return handOut();
}
CORE_API char* GetLogs(int32_t) {
    return handOut();
}
CORE_API char* GetVersion() {
    return handOut();
}
CORE_API void FreeCString(char* text) {
    if (++g_released[text] != 1)
        std::abort(); // released twice
    std::free(text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir home;
    static platform::Integrations integrations;
    static AgentService* agent = [] {
        integrations.store = std::make_unique<platform::SettingsStore>(home.filePath("store.ini"));
        return new AgentService(integrations);
    }();
    if (size == 0)
        return 0;
    // A C string ends at its first zero byte: that is all the core can hand over.
    g_answer.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    g_answer = g_answer.c_str();
    g_released.clear();
    try {
        switch (data[0] % 3) {
        case 0:
            AgentService::TestSeam::pollStatus(*agent);
            break;
        case 1:
            AgentService::TestSeam::pollLogs(*agent);
            break;
        default:
            (void)agent->version();
        }
    } catch (const std::exception&) {
    }
    for (const auto& [pointer, count] : g_released) {
        if (count != 1)
            std::abort(); // every answer goes back exactly once
    }
    if (agent->logs().size() > AgentService::kMaxLogLines)
        std::abort();
    return 0;
}
