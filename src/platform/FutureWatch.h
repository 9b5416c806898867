#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>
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

    // The description() of a failure that is one of `Errors`, tried in
    // order; none for any other failure.
    template <typename Error, typename... Errors>
    static std::optional<QString> description(const std::exception_ptr& failure)
    {
        if (!failure)
            return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const Error& error) {
            return error.description();
        } catch (...) {
        }
        if constexpr (sizeof...(Errors) > 0)
            return description<Errors...>(failure);
        else
            return std::nullopt;
    }

    // The message of a failure that is a standard exception; none otherwise.
    static std::optional<QString> message(const std::exception_ptr& failure)
    {
        if (!failure)
            return std::nullopt;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
        }
        return std::nullopt;
    }
};
