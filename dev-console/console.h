#pragma once

#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dev_console {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string siteFile;
    std::string latestVersion;
    std::string stateFile; // accounts survive a restart when set
    bool quiet = false;
};

// An in-memory console: accounts, sessions, e-mail codes, node groups and check-ins, plus the
// update server's files below /update/.
class Console {
public:
    explicit Console(Options options);
    void install(httplib::Server& server);

private:
    struct Account {
        std::string name;
        std::string salt;
        std::string passwordHash; // empty for accounts made by a code sign-in
        std::string nodeToken;    // empty until the node group exists
    };
    struct Code {
        std::string email;
        std::string code;
    };

    void signUp(const httplib::Request& req, httplib::Response& res);
    void signIn(const httplib::Request& req, httplib::Response& res);
    void sendOtp(const httplib::Request& req, httplib::Response& res);
    void signInOtp(const httplib::Request& req, httplib::Response& res);
    void signOut(const httplib::Request& req, httplib::Response& res);
    void site(const httplib::Request& req, httplib::Response& res);
    void nodeGroup(const httplib::Request& req, httplib::Response& res);
    void checkIn(const httplib::Request& req, httplib::Response& res);
    void outbox(const httplib::Request& req, httplib::Response& res);
    void requestLog(const httplib::Request& req, httplib::Response& res);

    void loadState();
    void saveState() const; // with m_mutex held

    // Starts a session for the account: two cookies, one with an Expires date.
    void startSession(const std::string& email, httplib::Response& res);
    std::optional<std::string> sessionAccount(const httplib::Request& req) const;
    void print(const std::string& line) const;

    Options m_options;
    mutable std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;     // by e-mail
    std::map<std::string, std::string> m_sessions; // session token -> e-mail
    std::map<std::string, std::string> m_codes;    // e-mail -> pending code
    std::vector<Code> m_outbox;
    std::vector<std::string> m_served; // "METHOD path" of every answered request
};

} // namespace dev_console
