#include "fake_agent_core.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {
alignas(16) char g_arena[16 << 20];
size_t g_used = 0;
} // namespace

FakeAgentCore& FakeAgentCore::get() {
    static FakeAgentCore core;
    return core;
}

void FakeAgentCore::reset() {
    *this = FakeAgentCore();
    startAnswer = R"({"status":"starting"})";
    stopAnswer = R"({"status":"stopped"})";
    statusAnswer = R"({"running":true,"connected":false})";
    logsAnswer = [this](std::int32_t offset) {
        nlohmann::ordered_json answer;
        answer["logs"] = queuedLogs;
        answer["offset"] = offset + static_cast<std::int32_t>(queuedLogs.size());
        queuedLogs.clear();
        return std::optional<std::string>(answer.dump());
    };
    versionAnswer = "1.2.3";
    g_used = 0;
}

char* FakeAgentCore::handOut(const std::optional<std::string>& text) {
    if (!text)
        return nullptr;
    if (g_used + text->size() + 1 > sizeof g_arena)
        throw std::length_error("fake agent core arena is full");
    char* out = g_arena + g_used;
    std::memcpy(out, text->c_str(), text->size() + 1);
    g_used += text->size() + 1;
    releases[out] = 0;
    return out;
}

bool FakeAgentCore::eachReleasedExactlyOnce() const {
    if (foreignReleases != 0)
        return false;
    for (const auto& [pointer, count] : releases) {
        if (count != 1)
            return false;
    }
    return true;
}

#define FAKE_API extern "C" __attribute__((visibility("default")))

FAKE_API char* StartAgent(char* config) {
    auto& core = FakeAgentCore::get();
    core.startArguments.emplace_back(config);
    return core.handOut(core.startAnswer);
}

FAKE_API char* StopAgent() {
    auto& core = FakeAgentCore::get();
    ++core.stopCalls;
    if (core.onStop)
        core.onStop();
    return core.handOut(core.stopAnswer);
}

FAKE_API char* GetStatus() {
    auto& core = FakeAgentCore::get();
    ++core.statusCalls;
    core.statusTimes.push_back(std::chrono::steady_clock::now());
    if (core.statusDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(core.statusDelayMs));
    return core.handOut(core.statusAnswer);
}

FAKE_API char* GetLogs(std::int32_t offset) {
    auto& core = FakeAgentCore::get();
    core.logOffsets.push_back(offset);
    core.logTimes.push_back(std::chrono::steady_clock::now());
    return core.handOut(core.logsAnswer(offset));
}

FAKE_API char* GetVersion() {
    auto& core = FakeAgentCore::get();
    ++core.versionCalls;
    return core.handOut(core.versionAnswer);
}

FAKE_API void FreeCString(char* text) {
    auto& core = FakeAgentCore::get();
    const auto it = core.releases.find(text);
    if (it == core.releases.end())
        ++core.foreignReleases;
    else
        ++it->second;
}
