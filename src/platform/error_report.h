#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcNarvex)

namespace platform {

// The app's report of errors nobody caught: written to the debug log, never shown.
void reportUncaughtError(std::exception_ptr error);

// Runs a task nobody awaits; an error it raises ends up in the report above.
void fireAndForget(QCoro::Task<> task);

} // namespace platform
