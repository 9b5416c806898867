#include "platform/SerialWorker.h"

#include <QCoreApplication>
#include <QMetaObject>

SerialWorker::SerialWorker(const QString& name)
{
    m_thread.setObjectName(name);
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SerialWorker::~SerialWorker()
{
    // Queued behind every task already posted, so those still run.
    QThread* thread = &m_thread;
    if (QCoreApplication::instance()) {
        QMetaObject::invokeMethod(m_context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    } else {
        // A worker owned by a static outlives the application object; queued
        // events are no longer delivered then, so stop the loop directly.
        m_thread.quit();
    }
    m_thread.wait();
    delete m_context;
}

bool SerialWorker::isCurrentThread() const
{
    return QThread::currentThread() == &m_thread;
}

void SerialWorker::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}
