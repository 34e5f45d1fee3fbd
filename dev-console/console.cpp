#include "console.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sstream>
#include <sys/stat.h>

namespace dev_console {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSessionCookie = "narvex.session_token";
constexpr int kHashIterations = 20000;

const char* kLogoSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)"
    R"(<rect width="64" height="64" rx="14" fill="#334155"/>)"
    R"(<path d="M18 46V18l28 28V18" fill="none" stroke="#F8FAFC" stroke-width="6" )"
    R"(stroke-linecap="round" stroke-linejoin="round"/></svg>)";

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string randomHex(size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), int(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return toHex(buffer);
}

std::string randomCode() {
    unsigned char b[4];
    RAND_bytes(b, 4);
    const unsigned value =
        (unsigned(b[0]) << 24 | unsigned(b[1]) << 16 | unsigned(b[2]) << 8 | b[3]);
    char code[7];
    std::snprintf(code, sizeof code, "%06u", value % 1000000);
    return code;
}

std::string hashPassword(const std::string& password, const std::string& salt) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                      kHashIterations, EVP_sha256(), sizeof out, out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

bool sameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string httpDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buffer;
}

void refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(Json{{"message", message}}.dump(), "application/json");
}

void answer(httplib::Response& res, const Json& body) {
    res.status = 200;
    res.set_content(body.dump(), "application/json");
}

// The request's JSON object with the named text members, or nullopt after a refusal.
std::optional<Json> textBody(const httplib::Request& req, httplib::Response& res,
                             std::initializer_list<const char*> keys) {
    Json body;
    try {
        body = Json::parse(req.body);
    } catch (const Json::exception&) {
        refuse(res, 400, "请求格式错误");
        return std::nullopt;
    }
    if (!body.is_object()) {
        refuse(res, 400, "请求格式错误");
        return std::nullopt;
    }
    for (const char* key : keys) {
        if (!body.contains(key) || !body[key].is_string()) {
            refuse(res, 400, std::string("缺少字段 ") + key);
            return std::nullopt;
        }
    }
    return body;
}

std::string cookieValue(const std::string& header, const std::string& name) {
    std::stringstream stream(header);
    std::string piece;
    while (std::getline(stream, piece, ';')) {
        const size_t start = piece.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        piece = piece.substr(start);
        if (piece.rfind(name + "=", 0) == 0)
            return piece.substr(name.size() + 1);
    }
    return {};
}

} // namespace

Console::Console(Options options) : m_options(std::move(options)) {
    loadState();
}

void Console::loadState() {
    if (m_options.stateFile.empty())
        return;
    std::ifstream file(m_options.stateFile);
    if (!file)
        return;
    try {
        const Json state = Json::parse(file);
        for (const auto& [email, account] : state.at("accounts").items()) {
            m_accounts[email] = Account{account.at("name"), account.at("salt"),
                                        fromHex(account.at("hash")), account.at("node_token")};
        }
    } catch (const Json::exception& e) {
        std::cerr << "dev console: ignoring unreadable state file: " << e.what() << std::endl;
    }
}

void Console::saveState() const {
    if (m_options.stateFile.empty())
        return;
    Json accounts = Json::object();
    for (const auto& [email, account] : m_accounts) {
        accounts[email] = {{"name", account.name},
                           {"salt", account.salt},
                           {"hash", toHex(account.passwordHash)},
                           {"node_token", account.nodeToken}};
    }
    const std::string temp = m_options.stateFile + ".tmp";
    {
        // Node tokens are credentials: the file is its owner's alone.
        const mode_t old = umask(077);
        std::ofstream file(temp, std::ios::trunc);
        umask(old);
        file << Json{{"accounts", accounts}}.dump(2);
    }
    std::rename(temp.c_str(), m_options.stateFile.c_str());
}

void Console::print(const std::string& line) const {
    if (!m_options.quiet)
        std::cout << line << std::endl;
}

void Console::install(httplib::Server& server) {
    auto bind = [this](void (Console::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            (this->*handler)(req, res);
        };
    };
    server.Post("/api/auth/sign-up/email", bind(&Console::signUp));
    server.Post("/api/auth/sign-in/email", bind(&Console::signIn));
    server.Post("/api/auth/email-otp/send-verification-otp", bind(&Console::sendOtp));
    server.Post("/api/auth/sign-in/email-otp", bind(&Console::signInOtp));
    server.Post("/api/auth/sign-out", bind(&Console::signOut));
    server.Get("/api/system/config/site", bind(&Console::site));
    server.Post("/api/node/group/local", bind(&Console::nodeGroup));
    server.Post("/api/node/checkin", bind(&Console::checkIn));
    server.Get("/api/dev/outbox", bind(&Console::outbox));
    server.Get("/api/dev/requests", bind(&Console::requestLog));
    server.Get("/logo.svg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kLogoSvg, "image/svg+xml");
    });
    server.Get("/update/VERSION", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(m_options.latestVersion + "\n", "text/plain; charset=utf-8");
    });
    server.Get("/update/app/narvex-ios.ipa", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("stand-in app package\n", "application/octet-stream");
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>Narvex</title><h1>Narvex 开发控制台</h1>",
                        "text/html; charset=utf-8");
    });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        {
            std::lock_guard lock(m_mutex);
            m_served.push_back(req.method + " " + req.path);
        }
        print(req.method + " " + req.path + " " + std::to_string(res.status));
    });
}

void Console::startSession(const std::string& email, httplib::Response& res) {
    const std::string session = randomHex(24);
    m_sessions[session] = email;
    const auto expires = std::chrono::system_clock::now() + std::chrono::hours(24 * 7);
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session +
                                     "; Path=/; Expires=" + httpDate(expires) +
                                     "; HttpOnly; SameSite=Lax");
    res.set_header("Set-Cookie", "narvex.session_data=" + randomHex(8) +
                                     "; Path=/; Max-Age=300; HttpOnly; SameSite=Lax");
}

std::optional<std::string> Console::sessionAccount(const httplib::Request& req) const {
    const std::string session = cookieValue(req.get_header_value("Cookie"), kSessionCookie);
    const auto it = m_sessions.find(session);
    if (session.empty() || it == m_sessions.end())
        return std::nullopt;
    return it->second;
}

void Console::signUp(const httplib::Request& req, httplib::Response& res) {
    const auto body = textBody(req, res, {"email", "password", "name"});
    if (!body)
        return;
    const std::string email = (*body)["email"];
    const std::string password = (*body)["password"];
    std::lock_guard lock(m_mutex);
    if (email.find('@') == std::string::npos)
        return refuse(res, 400, "邮箱格式不正确");
    if (password.size() < 8)
        return refuse(res, 400, "密码至少需要 8 位");
    if (m_accounts.count(email))
        return refuse(res, 422, "该邮箱已注册");
    Account account;
    account.name = (*body)["name"];
    account.salt = randomHex(16);
    account.passwordHash = hashPassword(password, account.salt);
    m_accounts[email] = account;
    saveState();
    startSession(email, res);
    answer(res, Json{{"user", {{"email", email}, {"name", account.name}}}});
}

void Console::signIn(const httplib::Request& req, httplib::Response& res) {
    const auto body = textBody(req, res, {"email", "password"});
    if (!body)
        return;
    const std::string email = (*body)["email"];
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(email);
    if (it == m_accounts.end() || it->second.passwordHash.empty() ||
        !sameSecret(it->second.passwordHash,
                    hashPassword((*body)["password"].get<std::string>(), it->second.salt)))
        return refuse(res, 401, "邮箱或密码错误");
    startSession(email, res);
    answer(res, Json{{"user", {{"email", email}, {"name", it->second.name}}}});
}

void Console::sendOtp(const httplib::Request& req, httplib::Response& res) {
    const auto body = textBody(req, res, {"email", "type"});
    if (!body)
        return;
    const std::string email = (*body)["email"];
    if (email.find('@') == std::string::npos)
        return refuse(res, 400, "邮箱格式不正确");
    const std::string code = randomCode();
    {
        std::lock_guard lock(m_mutex);
        m_codes[email] = code;
        m_outbox.push_back({email, code});
    }
    print("e-mail code for " + email + ": " + code);
    answer(res, Json{{"success", true}});
}

void Console::signInOtp(const httplib::Request& req, httplib::Response& res) {
    const auto body = textBody(req, res, {"email", "otp"});
    if (!body)
        return;
    const std::string email = (*body)["email"];
    std::lock_guard lock(m_mutex);
    const auto it = m_codes.find(email);
    if (it == m_codes.end() || !sameSecret(it->second, (*body)["otp"].get<std::string>()))
        return refuse(res, 401, "验证码错误或已过期");
    m_codes.erase(it);
    // A code sign-in with a new address opens an account, as the console does.
    auto& account = m_accounts[email];
    if (account.name.empty())
        account.name = email.substr(0, email.find('@'));
    saveState();
    startSession(email, res);
    answer(res, Json{{"user", {{"email", email}, {"name", account.name}}}});
}

void Console::signOut(const httplib::Request& req, httplib::Response& res) {
    const std::string session = cookieValue(req.get_header_value("Cookie"), kSessionCookie);
    std::lock_guard lock(m_mutex);
    if (!session.empty() && m_sessions.erase(session) > 0)
        print("session ended");
    // Ended or never known: either way the cookie now signs nobody in.
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0");
    answer(res, Json{{"success", true}});
}

void Console::site(const httplib::Request& req, httplib::Response& res) {
    // Read on every request so that edits to the file show at the next app start.
    std::ifstream file(m_options.siteFile);
    if (!file)
        return refuse(res, 500, "cannot read the site file");
    std::string text(std::istreambuf_iterator<char>(file), {});
    // "{base}" stands for this server's own address, so the logo works on any port.
    const std::string base = "http://" + req.get_header_value("Host");
    for (size_t at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at))
        text.replace(at, 6, base);
    res.set_content(text, "application/json");
}

void Console::nodeGroup(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m_mutex);
    const auto email = sessionAccount(req);
    if (!email)
        return refuse(res, 401, "未登录");
    Account& account = m_accounts[*email];
    if (account.nodeToken.empty()) {
        account.nodeToken = randomHex(24);
        saveState();
    }
    answer(res, Json{{"id", "local"}, {"name", "本地节点组"}, {"token", account.nodeToken}});
}

void Console::checkIn(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::lock_guard lock(m_mutex);
    if (auth.rfind(prefix, 0) == 0) {
        const std::string token = auth.substr(prefix.size());
        for (const auto& [email, account] : m_accounts) {
            if (!account.nodeToken.empty() && sameSecret(account.nodeToken, token))
                return answer(res, Json{{"ok", true}});
        }
    }
    refuse(res, 401, "未知节点");
}

bool isLoopback(const httplib::Request& req) {
    return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
}

void Console::requestLog(const httplib::Request& req, httplib::Response& res) {
    if (!isLoopback(req))
        return refuse(res, 403, "loopback only");
    std::lock_guard lock(m_mutex);
    answer(res, Json(m_served));
}

void Console::outbox(const httplib::Request& req, httplib::Response& res) {
    if (!isLoopback(req))
        return refuse(res, 403, "loopback only");
    std::lock_guard lock(m_mutex);
    Json codes = Json::array();
    for (const Code& code : m_outbox)
        codes.push_back({{"email", code.email}, {"code", code.code}});
    answer(res, codes);
}

} // namespace dev_console
