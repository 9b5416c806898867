#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Counts the time spent drawing: every paint and backing-store update the
// application delivers, outermost only.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Paint && type != QEvent::UpdateRequest) || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        paintNanos += timer.nsecsElapsed();
        --m_depth;
        return result;
    }

    qint64 paintNanos = 0;

private:
    int m_depth = 0;
};
