#include "platform/error_report.h"

#include "platform/failure.h"

#include <QDebug>
#include <utility>

Q_LOGGING_CATEGORY(lcNarvex, "narvex")

namespace platform {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

void reportUncaughtError(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        // Whoever asked has gone on purpose (the app closing): nothing went wrong.
        if (isOwnerGone(e))
            qCDebug(lcNarvex).noquote() << "Passed over:" << e.what();
        else
            qCWarning(lcNarvex).noquote() << "Uncaught error:" << e.what();
    } catch (...) {
        qCWarning(lcNarvex) << "Uncaught error of unknown type";
    }
}

void fireAndForget(QCoro::Task<> task) {
    guarded(std::move(task));
}

} // namespace platform
