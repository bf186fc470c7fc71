// The tests' waits, each with a time limit: a task run to completion in a nested event loop, its exception
// rethrown (QCoro::waitFor of QCoro 0.8 never returns when the task throws); a condition waited for while
// events run; queued work run until nothing is left.
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace nuvrel::test {

// Runs queued resumptions and deleteLater()s until nothing is left.
inline void drain() {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs events until `done` holds; false when it still does not after `limitMs`. Assert on it, so that the
// failure names the condition: ASSERT_TRUE(waitFor([&] { return ...; })).
template <typename Pred> bool waitFor(Pred done, int limitMs = 60000) {
    return QTest::qWaitFor(done, limitMs);
}

template <typename T> T wait(QCoro::Task<T> task, int limitMs = 120000) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, int, std::optional<T>> result{};
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(t);
            else
                result.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto r = runner(std::move(task));
    if (!done) {
        QTimer::singleShot(limitMs, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!done) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

} // namespace nuvrel::test
