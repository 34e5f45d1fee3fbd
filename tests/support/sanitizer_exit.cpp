// Linked into every test program of the sanitizer build only.
//
// Qt Test's watchdog thread is told to stop as a test program's tests end, and frees its own
// bookkeeping as the thread exits. The program's exit can overtake that, and the leak check at
// exit then reads the half-finished thread's data (152 bytes, allocated inside Qt) as lost. A
// pause among the exit handlers, which run before the leak check, lets the thread finish.
//
// Seen with Qt 6.4.2's Qt Test and LeakSanitizer (g++ 12); no Qt bug report was found. Remove it
// when the sanitizer suite passes without it on the oldest Qt the tests are built with (listed
// with the other workarounds in docs/architecture.md).
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
const bool kPauseRegistered = [] {
    std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    return true;
}();
} // namespace
