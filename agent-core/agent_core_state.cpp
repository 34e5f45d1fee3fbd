#include "agent_core_state.h"

#include "transport.h"

#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <nlohmann/json.hpp>

namespace agent_core {

namespace {

struct Transport {
    NarvexCheckInFn checkIn = nullptr;
    std::string failure;
};

// The module sits beside this library; it is looked up by full path so that neither the
// search path nor the working folder can put another file in its place.
Transport loadTransport() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&loadTransport), &self) == 0 || !self.dli_fname)
        return {nullptr, "cannot locate the agent core library"};
    std::string path = self.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           NARVEX_TRANSPORT_FILE;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        return {nullptr, std::string("no network transport: ") + (error ? error : path)};
    }
    auto* checkIn = reinterpret_cast<NarvexCheckInFn>(dlsym(handle, kNarvexCheckInSymbol));
    if (!checkIn)
        return {nullptr, "no network transport: the module lacks its entry point"};
    return {checkIn, {}};
}

const Transport& transport() {
    static const Transport loaded = loadTransport(); // kept loaded for the life of the process
    return loaded;
}

} // namespace

Agent& Agent::instance() {
    static Agent agent;
    return agent;
}

std::string Agent::start(Settings settings) {
    std::unique_lock lock(m_mutex);
    if (m_running)
        return "the agent is already running";
    // A thread from a stop that has not been joined yet (none in practice) goes first.
    if (m_thread.joinable()) {
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_running = true;
    m_stopRequested = false;
    m_connected = false;
    m_thread = std::thread(&Agent::run, this, std::move(settings));
    return {};
}

void Agent::stop() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_lines.emplace_back("agent stopped");
    m_running = false;
    m_connected = false;
}

bool Agent::running() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool Agent::connected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

std::pair<std::vector<std::string>, std::int64_t> Agent::logsAfter(std::int64_t offset) const {
    std::lock_guard lock(m_mutex);
    const std::int64_t end = m_firstOffset + std::int64_t(m_lines.size());
    std::vector<std::string> lines;
    for (std::int64_t i = std::max(offset, m_firstOffset); i < end; ++i)
        lines.push_back(m_lines[size_t(i - m_firstOffset)]);
    return {std::move(lines), end};
}

void Agent::log(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    if (m_lines.size() > kKeptLines) {
        m_lines.pop_front();
        ++m_firstOffset;
    }
}

bool Agent::checkIn(const Settings& settings, std::string& failure) {
    const Transport& network = transport();
    if (!network.checkIn) {
        failure = network.failure;
        return false;
    }
    const nlohmann::ordered_json body = {{"node_id", settings.nodeId},
                                         {"connect_ip", settings.connectIp}};
    std::array<char, 256> reason{};
    if (network.checkIn(settings.server.c_str(), settings.token.c_str(), body.dump().c_str(),
                        reason.data(), reason.size()) == 1)
        return true;
    failure = reason.data();
    return false;
}

void Agent::run(Settings settings) {
    log("agent starting as node " + settings.nodeId + " with server " + settings.server);
    // Test knob of the stand-in: NARVEX_STANDIN_LOG_BURST=N writes N lines every 100 ms, so
    // that soak tests see a busy core.
    const char* burstText = std::getenv("NARVEX_STANDIN_LOG_BURST");
    const int burst = burstText ? std::atoi(burstText) : 0;
    const auto tick = burst > 0 ? std::chrono::milliseconds(100)
                                : std::chrono::milliseconds(kCheckInSeconds * 1000);
    const int ticksPerCheckIn = burst > 0 ? kCheckInSeconds * 10 : 1;
    // Test knob: NARVEX_STANDIN_FLAP=1 fails every other check-in, so that the connection state
    // flips every check-in period (screen-reader stress tests).
    const bool flap = std::getenv("NARVEX_STANDIN_FLAP") != nullptr;
    long long lineNumber = 0;
    int checkIns = 0;
    bool wasConnected = false;
    for (int round = 0;; ++round) {
        if (round % ticksPerCheckIn != 0) {
            for (int i = 0; i < burst; ++i)
                log("traffic line " + std::to_string(++lineNumber));
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, tick, [this] { return m_stopRequested; }))
                return;
            continue;
        }
        std::string failure;
        bool ok = checkIn(settings, failure);
        if (flap && ok && ++checkIns % 2 == 0) {
            ok = false;
            failure = "flapping (test knob)";
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                return;
            m_connected = ok;
        }
        if (ok != wasConnected || !ok)
            log(ok ? "check-in succeeded: connected" : "check-in failed: " + failure);
        wasConnected = ok;

        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, tick, [this] { return m_stopRequested; }))
            return;
    }
}

} // namespace agent_core
