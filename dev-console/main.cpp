// The local console and update server: narvex_dev_console [--port N] [--site FILE]
// [--latest-version TEXT] [--state FILE] [--tls-cert FILE --tls-key FILE] [--quiet]. Port 0
// picks a free port; the first line printed names the address it listens on. With a certificate
// and its key it serves HTTPS only.
#include "console.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

int usage() {
    std::cerr << "usage: narvex_dev_console [--port N] [--site FILE] [--latest-version TEXT] "
                 "[--state FILE] [--tls-cert FILE --tls-key FILE] [--quiet]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    dev_console::Options options;
    options.latestVersion = NARVEX_VERSION;
    options.siteFile = NARVEX_DEFAULT_SITE;
    std::string tlsCert;
    std::string tlsKey;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.port = std::stoi(argv[++i]);
        else if (arg == "--site" && hasValue)
            options.siteFile = argv[++i];
        else if (arg == "--latest-version" && hasValue)
            options.latestVersion = argv[++i];
        else if (arg == "--state" && hasValue)
            options.stateFile = argv[++i];
        else if (arg == "--tls-cert" && hasValue)
            tlsCert = argv[++i];
        else if (arg == "--tls-key" && hasValue)
            tlsKey = argv[++i];
        else if (arg == "--quiet")
            options.quiet = true;
        else
            return usage();
    }
    if (tlsCert.empty() != tlsKey.empty())
        return usage();

    // Ctrl-C and SIGTERM are taken by a thread of their own: stopping the server is not
    // something a signal handler may do.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<httplib::Server> tls;
    if (!tlsCert.empty()) {
        auto secure = std::make_unique<httplib::SSLServer>(tlsCert.c_str(), tlsKey.c_str());
        if (!secure->is_valid()) {
            std::cerr << "dev console: cannot use the certificate " << tlsCert << " with the key "
                      << tlsKey << "\n";
            return 1;
        }
        tls = std::move(secure);
    }
    httplib::Server plain;
    httplib::Server& server = tls ? *tls : plain;
    const char* scheme = tls ? "https" : "http";
    dev_console::Console console(options);
    console.install(server);
    // One request per connection, as the app makes them; a kept-alive connection would hold up
    // the stop for its whole timeout.
    server.set_keep_alive_max_count(1);
    // httplib's default SO_REUSEPORT would let a second console share the port silently and
    // split the sessions between the two; a taken port must fail instead.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_keep_alive_timeout(1);
    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    }).detach();

    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(options.host);
    else if (!server.bind_to_port(options.host, port))
        port = -1;
    if (port < 0) {
        std::cerr << "dev console: cannot listen on " << options.host << ":" << options.port
                  << "\n";
        return 1;
    }
    std::cout << "dev console listening on " << scheme << "://" << options.host << ":" << port
              << std::endl;
    server.listen_after_bind();
    std::cout << "dev console stopped" << std::endl;
    return 0;
}
