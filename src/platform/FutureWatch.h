#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <utility>

// Continues a future on the thread of a context object, and only while that
// object lives: a sheet closed before its keyring or network work finishes
// simply never hears of it. (A continuation attached with
// QFuture::then(context, ...) must not outlive its context.)
class FutureWatch
{
public:
    // Calls handler(future) once the future has finished, succeeded,
    // failed or been cancelled; read its outcome with result() or
    // waitForFinished(), which rethrow its exception.
    template <typename T, typename Handler>
    static void onFinished(QObject* context, const QFuture<T>& future, Handler handler)
    {
        auto* watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, future, handler = std::move(handler)]() mutable {
                             watcher->deleteLater();
                             handler(future);
                         });
        watcher->setFuture(future);
    }

    // The exception a finished future failed with, or null.
    template <typename T>
    static std::exception_ptr failure(QFuture<T> future)
    {
        try {
            future.waitForFinished();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};
