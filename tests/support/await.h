#pragma once

#include "platform/failure.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

template <typename T> struct AwaitState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value = co_await std::move(task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

// Runs the event loop until the task ends and hands back its result or rethrows its error. A
// watchdog turns a task that never ends into an error instead of a hung test.
template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 15000) {
    auto state = std::make_shared<AwaitState<T>>();
    runInto<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        const int rc = loop.exec();
        state->loop = nullptr;
        if (rc != 0)
            throw std::runtime_error("task did not finish in time");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The text of the error a task ends with, or an empty string when it succeeds.
template <typename T> QString errorOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The kind of failure a task ends with, or nullopt when it succeeds.
template <typename T> std::optional<platform::FailureKind> failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return platform::failureKindOf(e);
    }
    return std::nullopt;
}

} // namespace testing_support
