// The six C functions of the stand-in agent core. Every returned text is allocated with malloc
// and must be handed back through FreeCString.
#include "agent_core_state.h"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#define AGENT_API extern "C" __attribute__((visibility("default")))

namespace {

using Json = nlohmann::ordered_json;

char* copyOut(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

char* answer(const Json& json) {
    // The core never emits invalid UTF-8, whatever its inputs held.
    return copyOut(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

char* error(const std::string& reason) {
    return answer(Json{{"error", reason}});
}

// Checks one member's presence and type; empty on success, otherwise the reason.
std::string check(const Json& config, const char* key, Json::value_t type) {
    const auto it = config.find(key);
    if (it == config.end())
        return std::string("configuration lacks \"") + key + "\"";
    if (it->type() != type)
        return std::string("configuration \"") + key + "\" has the wrong type";
    return {};
}

} // namespace

AGENT_API char* StartAgent(char* configJson) {
    if (!configJson)
        return error("no configuration given");
    Json config;
    try {
        config = Json::parse(configJson);
    } catch (const Json::exception&) {
        return error("the configuration is not valid JSON");
    }
    if (!config.is_object())
        return error("the configuration is not a JSON object");
    for (const auto& [key, type] :
         {std::pair{"server", Json::value_t::string}, std::pair{"token", Json::value_t::string},
          std::pair{"node_id", Json::value_t::string},
          std::pair{"connect_ip", Json::value_t::array},
          std::pair{"debug", Json::value_t::boolean}}) {
        if (std::string reason = check(config, key, type); !reason.empty())
            return error(reason);
    }
    agent_core::Settings settings;
    settings.server = config["server"].get<std::string>();
    settings.token = config["token"].get<std::string>();
    settings.nodeId = config["node_id"].get<std::string>();
    settings.debug = config["debug"].get<bool>();
    for (const Json& ip : config["connect_ip"]) {
        if (!ip.is_string())
            return error("configuration \"connect_ip\" holds something other than text");
        settings.connectIp.push_back(ip.get<std::string>());
    }
    if (settings.server.empty())
        return error("no server configured");
    if (settings.token.empty())
        return error("no node token configured");
    if (std::string reason = agent_core::Agent::instance().start(std::move(settings));
        !reason.empty())
        return error(reason);
    return answer(Json{{"status", "starting"}});
}

AGENT_API char* StopAgent() {
    agent_core::Agent::instance().stop();
    return answer(Json{{"status", "stopped"}});
}

AGENT_API char* GetStatus() {
    auto& agent = agent_core::Agent::instance();
    return answer(Json{{"running", agent.running()}, {"connected", agent.connected()}});
}

AGENT_API char* GetLogs(int offset) {
    auto [lines, next] = agent_core::Agent::instance().logsAfter(offset);
    return answer(Json{{"logs", lines}, {"offset", next}});
}

AGENT_API char* GetVersion() {
    return copyOut(NARVEX_VERSION);
}

AGENT_API void FreeCString(char* text) {
    std::free(text);
}
