#pragma once

#include <QException>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// One thread that runs submitted work one piece at a time, in submission
// order: the home of an actor's state. run() returns at once with a future
// of the work's result; an exception thrown by the work (a QException
// subclass keeps its type) travels in the future. Callers continue with
// .then(context, ...) on their own thread.
//
// The futures are fed by promises, not by a thread pool, so waiting for one
// from another worker never runs the work on the waiting thread.
class SerialWorker
{
public:
    explicit SerialWorker(const QString& name);
    // Lets the work already submitted finish, then stops the thread.
    ~SerialWorker();

    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // True on the worker's own thread.
    bool isCurrentThread() const;

    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work>>
    {
        using Result = std::invoke_result_t<Work>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                } else {
                    promise->addResult(work());
                }
            } catch (const QException& error) {
                promise->setException(error);
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    void post(std::function<void()> task);

    QThread m_thread;
    QObject* m_context = nullptr;
};
