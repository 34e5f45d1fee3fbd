// The console's JSON answers: an account answer, the site configuration with its logo rules,
// and the node group. Input: the answer text.
#include "pages/login_page.h"
#include "platform/json.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Json answer;
    try {
        answer = platform::parseJsonUtf8(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Node group: the token is a text or the answer is refused.
    try {
        platform::requireObject(answer, "node group");
        const QString token = platform::requireString(answer, "token");
        if (token.toUtf8().isEmpty() != token.isEmpty())
            std::abort();
    } catch (const std::runtime_error&) {
    }
    // An account refusal's message: a text, null, absent, or a type error.
    if (answer.is_object()) {
        const auto message = answer.find("message");
        if (message != answer.end() && !message->is_null() && !message->is_string()) {
            // the client reports a type error here; nothing to check beyond not crashing
        }
    }
    // Site configuration: every derived value is defined, and the logo is never read from a
    // non-web address.
    if (answer.is_object()) {
        LoginPageState state;
        LoginPageState::TestSeam::setSiteConfig(state, answer);
        (void)state.siteName();
        (void)state.siteDescription();
        (void)state.notice();
        (void)state.allowRegister();
        const QString logo = state.logoUrl();
        const auto kind = state.logo();
        const QString scheme = QUrl(logo).scheme().toLower();
        if (kind != LoginPageState::Logo::DefaultIcon && scheme != "http" && scheme != "https")
            std::abort();
    }
    return 0;
}
