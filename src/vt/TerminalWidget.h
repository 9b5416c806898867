#pragma once

#include "vt/TerminalEmulator.h"
#include "vt/TerminalFind.h"
#include "vt/TerminalLinks.h"
#include "vt/TerminalPainter.h"
#include "vt/TerminalPalette.h"
#include "vt/TerminalSelection.h"
#include "vt/VtTypes.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <memory>
#include <vector>

class TerminalFindBar;
class TerminalLinkHover;

// A general-purpose terminal widget. Its job is the view of one terminal:
// it feeds output to the engine (TerminalEmulator), schedules frames and
// draws the rows that changed, at most once per frame, and takes keyboard,
// mouse and focus input. It offers a scroll-back with a scroll bar and wheel
// scrolling, mouse selection (word on double-click, line on triple-click),
// copy (Ctrl+Shift+C), paste (Ctrl+Shift+V; the primary selection with a
// middle-click), a right-click menu, mouse and focus reporting to the
// programs that ask for them, a find bar (Ctrl+Shift+F; see TerminalFind)
// and links opened with Ctrl+click, their targets shown while Ctrl is held
// over them (see vt::TerminalLinks and TerminalLinkHover).
//
// Bytes the terminal sends (keys, answers to queries, pastes) leave through
// the inputBytes() signal. Programs cannot read or write the clipboard.
class TerminalWidget : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using LinkOpener = vt::TerminalLinks::Opener;
    // A find match: `length` cells from (row, column), running on into the
    // next rows when its line wraps.
    using FindMatch = vt::TerminalSearch::Match;

    explicit TerminalWidget(QWidget* parent = nullptr);
    TerminalWidget(int columns, int rows, int scrollbackLines, QWidget* parent = nullptr);
    ~TerminalWidget() override;

    // Output of the program in the terminal. Bytes may be split anywhere.
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }
    void feed(const char* data, qsizetype size);
    void feedText(const QString& text);

    int columns() const { return m_emulator->cols(); }
    int rows() const { return m_emulator->rows(); }
    int scrollbackLimit() const { return m_emulator->scrollbackCapacity(); }
    // Lines of scroll-back to keep; a smaller number drops the oldest.
    void setScrollbackLimit(int lines);
    // Lines kept in the scroll-back now (0 on the alternate screen).
    int scrollbackLineCount() const { return m_emulator->scrollbackLines(); }
    QString title() const { return m_emulator->title(); }

    // Settings.
    void setTerminalFont(const QFont& font);
    QFont terminalFont() const { return m_painter.font(); }
    QSizeF cellSize() const { return {m_painter.cellWidth(), m_painter.cellHeight()}; }
    void setDefaultColors(const QColor& foreground, const QColor& background);
    QColor defaultForeground() const { return m_painter.foreground(); }
    QColor defaultBackground() const { return m_painter.background(); }
    void setCursorColor(const QColor& color);
    QColor cursorColor() const { return m_painter.cursorColor(); }
    // May carry an alpha: the selection is drawn over the text's background.
    void setSelectionColor(const QColor& color);
    QColor selectionColor() const { return m_painter.selectionColor(); }
    // The cursor's shape and blinking, unless the program asks for another
    // shape; a program can ask for a steady cursor but never for a blinking
    // one when `blinks` is false.
    void setCursorStyle(CursorStyle shape, bool blinks);
    CursorStyle cursorShape() const;
    bool cursorBlinks() const;
    void setCursorVisible(bool visible);
    bool isCursorVisible() const { return m_emulator->isCursorVisible(); }
    void setBellEnabled(bool enabled) { m_bellEnabled = enabled; }
    const TerminalPalette& palette256() const { return m_painter.palette(); }

    // Modes the program has set.
    bool isBracketedPasteEnabled() const { return m_emulator->isBracketedPasteOn(); }
    bool isAlternateScreenActive() const { return m_emulator->isAlternateScreen(); }

    // Lines of the active buffer by absolute row: 0 is the oldest scroll-back
    // line, scrollbackLineCount() the top row of the screen.
    int lineCount() const { return m_emulator->totalLines(); }
    bool hasLine(int row) const { return m_emulator->hasLine(row); }
    // The line's text with trailing blanks trimmed; an empty cell is a space.
    QString lineText(int row) const { return m_emulator->lineText(row); }
    // The logical line a row belongs to: its rows joined where the text ran
    // past the right edge (a soft wrap). Its first row, and its text with
    // trailing blanks trimmed.
    int logicalLineStart(int row) const { return m_emulator->logicalLineStart(row); }
    int logicalLineEnd(int row) const { return m_emulator->logicalLineEnd(row); }
    QString logicalLineText(int row) const { return m_emulator->logicalLineText(row); }
    // The absolute row the cursor stands on.
    int cursorLine() const { return m_emulator->scrollbackLines() + m_emulator->cursorRow(); }
    // The text of the lines first..last joined with '\n', each trimmed like
    // lineText(), except that a line that wraps onto the next joins it whole,
    // with neither the line feed nor the trimming: fed back at the same
    // width, the text wraps where it did.
    QString linesText(int first, int last) const
    {
        return first > last ? QString()
                            : m_emulator->text(vt::TextRange{{first, 0}, {last, m_emulator->cols()}});
    }

    // Scrolling: 0 is the oldest scroll-back line, 1 the latest output.
    double scrollPosition() const;
    void scrollToPosition(double position);
    void scrollToBottom() { scrollToPosition(1.0); }
    // Absolute row shown at the top of the view.
    int topVisibleRow() const { return m_emulator->scrollbackLines() - m_scrollOffset; }

    // Selection.
    bool hasSelection() const { return m_selection.hasSelection(); }
    // The first and the last row the selection touches; -1 without one.
    int selectionFirstRow() const { return hasSelection() ? m_selection.firstRow() : -1; }
    int selectionLastRow() const { return hasSelection() ? m_selection.lastRow() : -1; }
    QString selectedText() const;
    void clearSelection();
    // Selects the text from one caret position to another (absolute rows).
    void setSelection(TerminalTextPoint from, TerminalTextPoint to);
    void selectAll();
    void copy();

    // Find.
    void showFindBar() { m_find->show(); }
    void hideFindBar() { m_find->hide(); }
    bool isFindBarVisible() const { return m_find && m_find->isVisible(); }
    TerminalFindBar* findBar() const { return m_find->bar(); }
    // Searches case-insensitively from the current match; wraps around.
    // Returns false when the text does not occur.
    bool findNext(const QString& text) { return m_find->step(text, +1); }
    bool findPrevious(const QString& text) { return m_find->step(text, -1); }
    int findMatchCount() const { return m_find->search().count(); }
    // The match found last, or nothing.
    std::optional<FindMatch> currentFindMatch() const { return m_find->search().current(); }

    // Discards the scroll-back; the screen stays.
    void clearScrollback();
    // Full reset: empty screen and scroll-back, modes and pen to defaults.
    void resetTerminal();

    // Links of the schemes http, https and mailto are handed to the opener
    // (QDesktopServices by default); anything else is not opened.
    void setLinkOpener(LinkOpener opener) { m_links.setOpener(std::move(opener)); }
    // Opens `linkText` when it parses as a URL of an allowed scheme (any
    // capitalisation). Returns whether it was opened.
    bool activateLink(const QString& linkText) { return m_links.activate(linkText); }
    static bool isOpenableLink(const QString& linkText, QUrl* url = nullptr)
    {
        return vt::TerminalLinks::isOpenable(linkText, url);
    }

    // Count of frames drawn; for benchmarks.
    quint64 paintedFrames() const { return m_paintedFrames; }

    QSize sizeHint() const override;

public Q_SLOTS:
    // Sends the clipboard's text to the program as a paste.
    void paste() { pasteFrom(QClipboard::Clipboard); }
    // The same with the primary selection (a middle-click).
    void pasteSelection() { pasteFrom(QClipboard::Selection); }

Q_SIGNALS:
    void inputBytes(const QByteArray& bytes);
    void sizeChanged(int columns, int rows);
    void titleChanged(const QString& title);
    void selectionChanged();
    void scrollPositionChanged(double position);
    void bellRung();

protected:
    // Sends bytes as if the user had typed them.
    void sendInput(const QByteArray& bytes)
    {
        if (!bytes.isEmpty())
            Q_EMIT inputBytes(bytes);
    }
    // Sends the text of the clipboard or the primary selection as a paste
    // (TerminalKeyEncoder::paste()), after clearing the selection and
    // scrolling to the latest output; no text changes nothing.
    virtual void pasteFrom(QClipboard::Mode mode);
    // The right-click menu (see TerminalContextMenu), unless the program
    // takes the mouse.
    void contextMenuEvent(QContextMenuEvent* event) override;

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The find bar brings the view up to date and scrolls it to a match.
    friend class TerminalFind;
    // Ctrl over a link shows its target: the link under the pointer.
    friend class TerminalLinkHover;

    void init(int columns, int rows, int scrollbackLines);
    qint64 frameInterval() const;
    void scheduleFrame();
    void absorbDamage();
    void renderFrame();
    void markScreenRowsDirty(int first, int last);
    void updateGridSize();
    void syncScrollBar();
    void setScrollOffset(int offset);
    void notifyScrollPosition();
    void restartCursorBlink();
    void updateCursorBlinkTimer();
    void repaintRows(int firstAbsoluteRow, int lastAbsoluteRow);
    void onLinesDropped(int count);

    QRectF cellRect(int viewRow, int column, int width = 1) const { return m_painter.cellRect(viewRow, column, width); }
    TerminalTextPoint pointAt(const QPointF& pos, bool caret) const;
    void finishSelectionChange() { Q_EMIT selectionChanged(); }
    QString textBetween(TerminalTextPoint from, TerminalTextPoint to) const;

    bool mouseReportingActive(Qt::KeyboardModifiers modifiers) const;
    void reportMouse(QMouseEvent* event, bool pressed, bool released);
    QString linkAt(const QPointF& pos) const;

    void revealRow(int row);

    void collectHighlights(int row, int cols);
    void paintCursor(QPainter& painter);
    int drawnCursorViewRow() const;
    size_t rowDigest(int viewRow, const vt::TerminalLine& line, bool reverseScreen) const;
    size_t currentRowDigest(int viewRow);

    std::unique_ptr<vt::TerminalEmulator> m_emulator;
    TerminalPainter m_painter;
    std::vector<TerminalPainter::Highlight> m_highlights;
    CursorStyle m_cursorShape = CursorStyle::block;
    bool m_cursorBlinkSetting = true;
    bool m_cursorBlinkPhaseOn = true;
    bool m_bellEnabled = true;
    QTimer m_frameTimer;
    QTimer m_blinkTimer;
    QElapsedTimer m_sinceLastFrame;
    qsizetype m_outputSinceFrame = 0;   // bytes fed since the last frame
    qint64 m_paintNanos = 0;            // what drawing a frame costs lately
    bool m_dirtyAll = true;
    int m_dirtyFirstRow = -1; // screen rows
    int m_dirtyLastRow = -1;
    int m_lastCursorViewRow = -1;
    // For each view row, a digest of what the last frame asked it to show
    // (0: not known); a frame leaves out the changed rows that would look
    // the same. A paint that drew something else forgets the digest.
    std::vector<size_t> m_frameRows;
    CursorStyle m_engineShapeBaseline = CursorStyle::block;
    bool m_engineBlinkBaseline = true;
    mutable vt::TerminalLine m_lineBuffer;
    quint64 m_paintedFrames = 0;

    int m_scrollOffset = 0; // lines scrolled back from the latest output
    double m_lastReportedPosition = 1.0;
    bool m_syncingScrollBar = false;

    TerminalSelection m_selection;
    bool m_selecting = false;
    int m_clickCount = 0;
    QElapsedTimer m_lastClick;
    QPointF m_lastClickPos;
    int m_mouseButtonsDown = 0;

    TerminalFind* m_find = nullptr;
    vt::TerminalLinks m_links;
    TerminalLinkHover* m_linkHover = nullptr;
};
