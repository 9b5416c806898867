#pragma once

#include <QPalette>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The terminal's find bar: a search field with previous/next buttons, a match
// count and a close button. It only collects the user's intent; the terminal
// widget searches its text and reports the outcome with setMatchStatus().
// The bar arranges itself for its width: field, count and buttons on one
// row; where they do not fit, the field on a row of its own above the count
// and the buttons; narrower still, the count on a row of its own too (cut
// short with an ellipsis where even that row is too narrow). They never
// overlap. Its height follows (heightForWidth()).
// Return (and Enter) finds the next match, Shift+Return the previous one,
// Escape closes. No key typed into the bar goes on to the terminal under it:
// the bar takes every key its field and buttons leave (a line edit passes
// Return on after acting on it, and the terminal would send it to the shell).
class TerminalFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalFindBar(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // Gives the field the keyboard focus with its text selected.
    void focusField();

    // Shows "n of m" for a current match (current from 1), the number of
    // matches when none is current, "No matches" for a search that found
    // nothing, and clears the label when `total` is negative (no search yet).
    void setMatchStatus(int current, int total);
    QString matchStatusText() const;

    // Colours the bar after the terminal it sits on: a band a little off the
    // terminal's background with its text colour, so every control stays
    // readable on light and dark themes alike.
    void setTerminalColors(const QColor& foreground, const QColor& background);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void searchTextChanged(const QString& text);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the controls go at a width: the rows used and each control's
    // rectangle.
    struct Arrangement
    {
        int height = 0;
        QRect field;
        QRect status;
        QRect previous;
        QRect next;
        QRect close;
    };
    Arrangement arrangementFor(int width) const;
    // Places the controls for the bar's width, its height following.
    void arrange();
    int statusTextWidth() const;

    QString m_statusText;
    QLineEdit* m_field = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
};

// `base` with the colours of controls drawn over a terminal (the find bar,
// the target of a link): a band a little off the terminal's background with
// its text colour.
QPalette terminalControlsPalette(QPalette base, const QColor& foreground, const QColor& background);
