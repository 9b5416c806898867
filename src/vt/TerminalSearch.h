#pragma once

#include "vt/VtTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace vt {

class TerminalEmulator;

// Finding text in a terminal's lines, scroll-back and screen alike, the way
// the user reads them (LogicalLineText): the rows of a line that wraps are
// joined, a wide character is one character over two columns, and case is
// ignored unless asked for. It also keeps the find bar's state: the text searched for,
// every match of it in order, and which one is current. No widget: the view
// draws the matches, scrolls to them and shows the count.
class TerminalSearch
{
public:
    // A match: `length` cells from (row, column), running on into the next
    // rows when its line wraps.
    struct Match
    {
        int row = 0;
        int column = 0;
        int length = 0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    // Matches kept at most: a search for one common letter stops there.
    static constexpr int maxMatches = 10000;

    // Every match of `needle`, first to last, found in one pass over the
    // lines. Matches may overlap; each starts in a later cell than the one
    // before it. At most `limit` of them.
    static QList<Match> findAll(const TerminalEmulator& terminal, const QString& needle,
                                bool caseSensitive = false, int limit = maxMatches);
    // The next match of `needle` from `from` (forward: at or after it;
    // backward: ending before it), wrapping around the buffer once.
    // nullopt when there is none.
    static std::optional<TextRange> find(const TerminalEmulator& terminal, const QString& needle,
                                         TextPosition from, bool forward, bool caseSensitive = false);

    // ---- The find bar's matches --------------------------------------------
    const QString& text() const { return m_text; }
    const QList<Match>& matches() const { return m_matches; }
    int count() const { return int(m_matches.size()); }
    bool isEmpty() const { return m_matches.isEmpty(); }
    // Index of the current match, or -1.
    int currentIndex() const { return m_current; }
    std::optional<Match> current() const;

    // Output changed the lines since the matches were found.
    bool isStale() const { return m_stale; }
    void markStale() { m_stale = true; }

    // Finds every match of `text` anew. The current index stays while it is
    // in range.
    void search(const TerminalEmulator& terminal, const QString& text);
    // The same, and no match is current: a new text was typed.
    void restart(const TerminalEmulator& terminal, const QString& text);
    // Finds the matches again after new output; the current match stays
    // current when it is still found.
    void refresh(const TerminalEmulator& terminal, const QString& text);
    // Makes the next (direction +1) or previous (-1) match current, going
    // round at either end, after finding the matches again when the text or
    // the lines changed. With no match current yet, "previous" starts from
    // the latest output and "next" from the first match at or below
    // `topRow`. Returns false when the text does not occur.
    bool step(const TerminalEmulator& terminal, const QString& text, int direction, int topRow);
    // Forgets the matches (the find bar closed, or the lines were cleared).
    void clear();
    // Lines were removed from the top of the scroll-back: every row moves up
    // by `count`, and matches on the removed lines go.
    void dropRows(int count);

private:
    QString m_text;
    QList<Match> m_matches;
    bool m_stale = false;
    int m_current = -1;
};

} // namespace vt
