#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace agent_core {

struct Settings {
    std::string server;
    std::string token;
    std::string nodeId;
    std::vector<std::string> connectIp;
    bool debug = false;
};

// The agent's run state, shared between the C functions (any thread) and the check-in thread.
class Agent {
public:
    static Agent& instance();
    // A process that ends with the agent running must not leave a joinable thread behind.
    ~Agent() { stop(); }

    // Empty on success, otherwise why the agent did not start.
    std::string start(Settings settings);
    void stop();
    bool running() const;
    bool connected() const;
    // Lines after `offset` (lines are numbered from 0 as they are written) and the next offset.
    std::pair<std::vector<std::string>, std::int64_t> logsAfter(std::int64_t offset) const;

    static constexpr int kCheckInSeconds = 2;
    static constexpr size_t kKeptLines = 5000;

private:
    void run(Settings settings);
    void log(std::string line);
    bool checkIn(const Settings& settings, std::string& failure);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_connected = false;
    std::deque<std::string> m_lines;
    std::int64_t m_firstOffset = 0; // the number of the oldest kept line
};

} // namespace agent_core
