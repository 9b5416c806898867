#pragma once

// Whether a session's suggestion chips show at set moments, told by timers:
// one started with a command that fails (due before the failure check can
// have run), two started when the chips appear (due shortly before and
// shortly after their countdown ends). The event loop serves timers in the
// order they fall due, so what each one sees does not depend on how busy the
// machine is. Header only: the support library links no session code.

#include "session/SessionAssistant.h"
#include "session/TerminalViewModel.h"

#include <QObject>
#include <QTimer>

class ChipsTimeline : public QObject
{
public:
    // How far either side of the end of the countdown the later timers fall.
    static constexpr int marginMs = 500;

    // Made right before the command that fails is run.
    explicit ChipsTimeline(TerminalViewModel& viewModel)
        : m_viewModel(viewModel)
    {
        look(SessionAssistant::failureCheckDelayMs * 4 / 5, &m_shownBeforeCheck);
        connect(&viewModel, &TerminalViewModel::isSuggestionChipsVisibleChanged, this, [this] {
            if (m_appeared || !m_viewModel.isSuggestionChipsVisible())
                return;
            m_appeared = true;
            look(SessionAssistant::suggestionChipsHideDelayMs - marginMs, &m_shownBeforeEnd);
            look(SessionAssistant::suggestionChipsHideDelayMs + marginMs, &m_shownAfterEnd);
        });
    }

    // Every timer has looked.
    bool done() const { return m_looked == 3; }
    bool shownBeforeCheck() const { return m_shownBeforeCheck; }
    bool shownBeforeEnd() const { return m_shownBeforeEnd; }
    bool shownAfterEnd() const { return m_shownAfterEnd; }

private:
    void look(int ms, bool* shown)
    {
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, shown] {
            *shown = m_viewModel.isSuggestionChipsVisible();
            ++m_looked;
        });
    }

    TerminalViewModel& m_viewModel;
    bool m_appeared = false;
    int m_looked = 0;
    bool m_shownBeforeCheck = false;
    bool m_shownBeforeEnd = false;
    bool m_shownAfterEnd = false;
};
