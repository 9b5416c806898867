#include "session/AnswerBacklog.h"

#include <algorithm>

void AnswerBacklog::append(qint64 size, bool answer)
{
    if (size <= 0)
        return;
    if (answer) {
        if (!m_runs.empty() && m_runs.back().end == m_streamBytes)
            m_runs.back().end += size;
        else
            m_runs.push_back(Run{m_streamBytes, m_streamBytes + size});
        m_runBytes += size;
        m_burstAnswerBytes += size;
    }
    m_streamBytes += size;
}

qint64 AnswerBacklog::waitingAnswerBytes(qint64 waiting)
{
    // Everything before this offset has been written (or dropped with a
    // closed connection): the stream is written in order.
    const qint64 done = std::clamp<qint64>(m_streamBytes - waiting, 0, m_streamBytes);
    while (!m_runs.empty() && m_runs.front().end <= done) {
        m_runBytes -= m_runs.front().end - m_runs.front().start;
        m_runs.pop_front();
    }
    if (m_runs.empty())
        return 0;
    return m_runBytes - std::max<qint64>(0, done - m_runs.front().start);
}
