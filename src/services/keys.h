#pragma once

// The outside world's spellings, each written once: the names the app's state is stored under
// (data already on users' devices relies on them) and the members of the console's site
// configuration.
namespace stored {
inline constexpr const char* kToken = "token";
inline constexpr const char* kAuthCookies = "auth_cookies";
inline constexpr const char* kNodeId = "node_id";
} // namespace stored

namespace site {
inline constexpr const char* kName = "SITE_NAME";
inline constexpr const char* kDescription = "SITE_DESCRIPTION";
inline constexpr const char* kNotice = "NOTICE";
inline constexpr const char* kLogoUrl = "LOGO_URL";
inline constexpr const char* kAllowRegister = "ALLOW_REGISTER";
} // namespace site
