#pragma once

// The outside world's spellings, each written once: the names the app's state is stored under
// (data already on users' devices relies on them) and the members of the console's site
// configuration.
namespace stored {
inline constexpr const char* token = "token";
inline constexpr const char* authCookies = "auth_cookies";
inline constexpr const char* nodeId = "node_id";
} // namespace stored

namespace site {
inline constexpr const char* name = "SITE_NAME";
inline constexpr const char* description = "SITE_DESCRIPTION";
inline constexpr const char* notice = "NOTICE";
inline constexpr const char* logoUrl = "LOGO_URL";
inline constexpr const char* allowRegister = "ALLOW_REGISTER";
} // namespace site
