#pragma once

#include "model/TerminalTheme.h"
#include "vt/TerminalWidget.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The terminal of one session: a terminal widget with the session's fixed
// settings (80 × 24 until laid out, 3,000 lines of scroll-back, no bell, no
// clipboard access for programs), theme application, a paste that turns every
// line break into the CR a Return key sends and honours bracketed paste, a
// reset for a new connection that keeps the old text, and an export of the
// last lines as plain text. What happens in it is reported through the six
// callbacks; an event whose callback is not set is dropped.
class TerminalNSView : public TerminalWidget
{
    Q_OBJECT

public:
    static constexpr int scrollbackLines = 3000;
    static constexpr int initialColumns = 80;
    static constexpr int initialRows = 24;
    static constexpr double latestOutputThreshold = 0.999;
    static const char* const newConnectionLine; // "[New connection]"

    explicit TerminalNSView(QWidget* parent = nullptr);
    ~TerminalNSView() override;

    // Bytes to send to the session: typed keys, answers to queries, pastes.
    std::function<void(const QByteArray&)> onInput;
    // The grid size changed (columns, rows).
    std::function<void(int, int)> onSizeChange;
    // The selection changed: its text, or nothing when there is no selection.
    std::function<void(const std::optional<QString>&)> onSelectionChange;
    // The user pressed a mouse button in the view.
    std::function<void()> onFocus;
    // The view scrolled: true while it is not at the latest output.
    std::function<void(bool)> onScroll;
    // The program in the terminal set the window title.
    std::function<void(const QString&)> onTitleChange;

    const std::optional<TerminalTheme>& appliedTheme() const { return m_appliedTheme; }
    bool appliedReduceMotion() const { return m_appliedReduceMotion; }

    // Applies the theme's colours, font and cursor; does nothing when the theme
    // and the flag equal those applied last. With `reduceMotion` the cursor
    // never blinks.
    void applyTheme(const TerminalTheme& theme, bool reduceMotion);

    // The font a theme names: by family ("DejaVu Sans Mono") or by family
    // and style joined with a hyphen ("DejaVu Sans Mono-Bold"); the system's
    // monospaced font at the same size for any other name (such as
    // "System Mono"). A size of 0 or less counts as 13 points.
    static QFont themeFont(const QString& name, double pointSize);
    // The family themeFont() draws a name with: the name's family when it
    // is installed here, none when the system's monospaced font stands in.
    static std::optional<QString> installedFamily(const QString& name);

    // Resets the terminal for a new connection of the same session, keeping
    // the last 3,000 lines as plain text followed by "[New connection]".
    void resetForNewConnection();

    // The last `lines` lines of the active buffer (scroll-back and screen),
    // trailing blanks trimmed, joined with "\n". Zero or fewer gives "".
    // A line is a logical one: rows the terminal wrapped because the text
    // ran past the right edge come back joined, as the program wrote them.
    QString recentTerminalText(int lines) const;
    // The logical lines the selection touches, whole, joined like
    // recentTerminalText(); empty without a selection.
    QString selectionLines() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The last `count` logical lines that end before row `end`.
    QString logicalLinesBefore(int end, int count) const;

    std::optional<TerminalTheme> m_appliedTheme;
    bool m_appliedReduceMotion = false;
};
