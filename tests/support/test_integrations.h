#pragma once

#include "platform/integrations.h"

namespace testing_support {

// This test program's own platform integrations, which it hands every service, root state and
// harness it makes: the build's servers, the system's interfaces and the process's symbols, and
// no store and no URL opener until a test gives them. A test replaces the parts it fakes.
inline platform::Integrations& integrations() {
    static platform::Integrations set;
    return set;
}

} // namespace testing_support
