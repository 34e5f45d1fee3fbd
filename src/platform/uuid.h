#pragma once

#include <QString>

namespace platform {

// A random UUID version 4 from the system's cryptographically secure source, as 36 lower-case
// characters in the 8-4-4-4-12 form.
QString newUuidV4();

} // namespace platform
