#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace detail {

// What a driven task left behind. Shared, because a task that times out may still finish after
// runTask has returned.
template<typename T>
struct TaskOutcome {
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    QPointer<QEventLoop> loop;
};

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->result = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->loop)
        outcome->loop->quit();
}

inline QCoro::Task<bool> withValue(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace detail

// Runs a task to its end inside a test, failing after timeoutMs. Rethrows what the task threw.
template<typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    QEventLoop loop;
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    outcome->loop = &loop;
    detail::drive(std::move(task), outcome);
    if (!outcome->finished) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->finished)
        throw std::runtime_error("task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->result);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 5000)
{
    runTask<bool>(detail::withValue(std::move(task)), timeoutMs);
}
