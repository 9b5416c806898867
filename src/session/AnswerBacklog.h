#pragma once

#include <QtGlobal>

#include <deque>

// Tells which of the input bytes that wait to be written to a shell are the
// terminal's answers to the program's queries (device attributes, cursor
// position, settings, colours: whatever the terminal answers while it reads
// the program's output), so that a program that asks and never reads cannot
// make them pile up. Input is one ordered stream: the owner reports each
// piece as it joins (answer or not) and, with each question, how many bytes
// of the whole stream still wait; the oldest bytes are written first.
class AnswerBacklog
{
public:
    // The most answer bytes that may wait at once: what a terminal line
    // discipline holds of input nobody reads (4 KiB). Answers are for the
    // program that asked; one that never reads them gets no more, and
    // whatever still waits when it ends reaches the next reader (the
    // shell), so what may wait is kept as small as a real terminal's.
    static constexpr qint64 limitBytes = 4096;

    // A piece of `size` bytes joined the stream; an answer when `answer`.
    void append(qint64 size, bool answer);
    // The answer bytes among the last `waiting` bytes of the stream.
    qint64 waitingAnswerBytes(qint64 waiting);
    // Whether an answer of `size` bytes may join while `waiting` bytes wait.
    bool admits(qint64 size, qint64 waiting) { return waitingAnswerBytes(waiting) + size <= limitBytes; }

    // A burst of the program's output lasts from the moment the terminal
    // has caught up with the output (or the user typed) until it catches up
    // again: a program that waits for its answers ends a burst with each
    // question, one that asks and goes on asking does not. Where a write
    // never waits for the program to read (a channel across the network),
    // the answers of one burst are held to the same limit: those are the
    // ones that reach whatever reads next when the program never does.
    bool admitsInBurst(qint64 size) const { return m_burstAnswerBytes + size <= limitBytes; }
    void endBurst() { m_burstAnswerBytes = 0; }

private:
    // Stream offsets [start, end) of consecutive answer bytes, oldest first.
    struct Run
    {
        qint64 start = 0;
        qint64 end = 0;
    };
    std::deque<Run> m_runs;
    qint64 m_runBytes = 0; // the length of all runs
    qint64 m_streamBytes = 0;
    qint64 m_burstAnswerBytes = 0;
};
