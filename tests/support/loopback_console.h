#pragma once

#include "fixture_server.h"
#include "platform/integrations.h"
#include "test_integrations.h"

#include <memory>

// A fixture server made the test integrations' console and update server at once, whose VERSION
// is `version`; the test adds the routes it needs.
inline std::unique_ptr<FixtureServer> startLoopbackConsole(const QByteArray& version = "1.2.3\n") {
    auto console = std::make_unique<FixtureServer>();
    testing_support::integrations().servers =
        platform::ServerUrls{console->baseUrl(), console->baseUrl() + "/update/"};
    console->on("GET", "/update/VERSION", FixtureServer::response(200, "text/plain", version));
    return console;
}
