#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A scripted agent core compiled into a test executable: it exports the six C functions, answers
// with the texts set here (nullopt answers a null pointer) and records what it receives. Answers
// live in a static arena, not on the heap, so a bridge that wrongly free()s one aborts at once.
struct FakeAgentCore {
    static FakeAgentCore& get();
    void reset();

    std::optional<std::string> startAnswer;
    std::optional<std::string> stopAnswer;
    std::optional<std::string> statusAnswer;
    // By default it hands out `queuedLogs` (then empties them) with the offset moved past them.
    std::function<std::optional<std::string>(std::int32_t)> logsAnswer;
    std::vector<std::string> queuedLogs;
    std::optional<std::string> versionAnswer;
    // How long GetStatus takes to answer, to stand for a slow core.
    int statusDelayMs = 0;
    // Runs inside StopAgent, before it answers.
    std::function<void()> onStop;

    std::vector<std::string> startArguments;
    int stopCalls = 0;
    int statusCalls = 0;
    std::vector<std::int32_t> logOffsets;
    // When each GetStatus and GetLogs call came, to tell the two polling periods apart.
    std::vector<std::chrono::steady_clock::time_point> statusTimes;
    std::vector<std::chrono::steady_clock::time_point> logTimes;
    int versionCalls = 0;

    // Every pointer handed out, with how often FreeCString received it.
    std::map<const char*, int> releases;
    int foreignReleases = 0; // FreeCString with a pointer this core never handed out

    char* handOut(const std::optional<std::string>& text);
    bool eachReleasedExactlyOnce() const;
};
