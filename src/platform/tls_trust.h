#pragma once

namespace platform {

// Adds the CA certificates that a development build was given (NARVEX_EXTRA_CA_FILE) to the
// ones the app trusts for HTTPS, so it can reach a local console with a throwaway certificate.
// A build without them trusts only the system's CAs, and this does nothing.
void trustBuildCaCertificates();

} // namespace platform
