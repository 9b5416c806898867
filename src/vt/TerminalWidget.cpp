/*
 * Shows a terminal emulator's screen and scroll-back in a Qt scroll area and turns keyboard, mouse
 * and input-method events into input for it. Output given to feed() or feedText() goes into the
 * emulator, and absorbDamage() folds the resulting damage into the view's state: the scroll
 * offset, the selection, the find matches and a range of dirty rows. A single-shot timer paces
 * frames, and it slows them while output floods in. renderFrame() compares a digest of each row
 * with the one it stored, so only rows that changed are repainted. paintEvent() draws rows through
 * m_painter and records what drawing cost, and that cost sets the next frame's interval.
 * m_scrollOffset counts lines back from the bottom, the scroll bar's value is the scroll-back
 * count minus that offset, and m_syncingScrollBar stops the bar's own updates from being read back
 * as user scrolling.
 */
#include "vt/TerminalWidget.h"

#include "vt/TerminalContextMenu.h"
#include "vt/TerminalFindBar.h"
#include "vt/TerminalKeyEncoder.h"
#include "vt/TerminalLinkHover.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// About sixty frames a second: output arriving faster than this is drawn in
// the next frame, together with everything else that changed meanwhile.
constexpr int frameIntervalMs = 16;
// While output floods in (this much or more between two frames), frames
// are spaced so that drawing takes at most a quarter of the time and the rest
// goes to reading and interpreting the output; never further apart than
// the longest interval, so the screen keeps moving and the last output is
// drawn within a frame of its arrival.
constexpr qsizetype floodBytesPerFrame = 16 * 1024;
// Multiplier from paint time to frame interval: a frame that takes 10 ms to paint spaces floods at
// 40 ms, so drawing gets a quarter.
constexpr qint64 floodFrameShare = 4;
// Upper bound in ms, so a slow paint still shows output at least ten times a second.
constexpr qint64 floodFrameIntervalMaxMs = 100;
// Half a blink period: the phase flips each time this elapses.
constexpr int cursorBlinkMs = 530;
// Lines scrolled per wheel notch (one notch is 120 angle units).
constexpr int wheelLinesPerStep = 3;

} // namespace

// Delegates with an 80×24 grid and the emulator's default scroll-back.
TerminalWidget::TerminalWidget(QWidget* parent)
    : TerminalWidget(80, 24, vt::TerminalEmulator::defaultScrollbackLines, parent)
{
}

TerminalWidget::TerminalWidget(int columns, int rows, int scrollbackLines, QWidget* parent)
    : QAbstractScrollArea(parent)
{
    init(columns, rows, scrollbackLines);
}

TerminalWidget::~TerminalWidget()
{
    // Callbacks must not reach a half-destroyed widget.
    m_emulator->onOutput = nullptr;
    m_emulator->onTitle = nullptr;
    m_emulator->onBell = nullptr;
    m_emulator->onDamage = nullptr;
}

void TerminalWidget::init(int columns, int rows, int scrollbackLines)
{
    // A negative scroll-back limit is clamped to zero.
    m_emulator = std::make_unique<vt::TerminalEmulator>(columns, rows, std::max(scrollbackLines, 0));
    // Bytes the emulator produces for the program (encoded keys, replies, mouse reports) leave the
    // widget only through the inputBytes signal.
    m_emulator->onOutput = [this](const char* data, size_t size) {
        Q_EMIT inputBytes(QByteArray(data, qsizetype(size)));
    };
    m_emulator->onTitle = [this](const QString& title) { Q_EMIT titleChanged(title); };
    // With the bell disabled, neither the beep nor the bellRung signal happens.
    m_emulator->onBell = [this] {
        if (!m_bellEnabled)
            return;
        QApplication::beep();
        Q_EMIT bellRung();
    };
    // Damage only asks for a frame here; the bookkeeping waits for absorbDamage().
    m_emulator->onDamage = [this] { scheduleFrame(); };
    // Record the emulator's cursor shape and blink state now, so cursorShape() and cursorBlinks()
    // can tell when the program has changed them.
    m_engineShapeBaseline = m_emulator->cursorShape();
    m_engineBlinkBaseline = m_emulator->isCursorBlinking();

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown: a bar that comes and goes would change the column count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent() fills every rect it is given, so Qt need not clear the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a button held must arrive too, for link hovering and for move reporting to the
    // program.
    viewport()->setMouseTracking(true);

    // Single-shot: scheduleFrame() starts it only when no frame is pending, so a burst of damage
    // yields one frame.
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &TerminalWidget::renderFrame);
    m_blinkTimer.setInterval(cursorBlinkMs);
    // Each tick flips the phase and repaints only the row where the cursor was last drawn, across
    // all columns.
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_cursorBlinkPhaseOn = !m_cursorBlinkPhaseOn;
        if (m_lastCursorViewRow >= 0)
            viewport()->update(cellRect(m_lastCursorViewRow, 0, m_emulator->cols()).toAlignedRect());
    });
    // Started now so the first scheduleFrame() has a time to measure from.
    m_sinceLastFrame.start();
    m_find = new TerminalFind(this);
    m_linkHover = new TerminalLinkHover(this);

    // The system's fixed-pitch font is the default; setTerminalFont() also sets the cell size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setTerminalFont(font);
    // Gives the scroll bar its range before any output arrives.
    syncScrollBar();
}

// ---- Output -------------------------------------------------------------

void TerminalWidget::feed(const char* data, qsizetype size)
{
    // Empty or negative sizes do nothing, and neither the flood count nor the damage is touched.
    if (size <= 0)
        return;
    m_emulator->feed(data, size_t(size));
    // Counts toward flood detection in frameInterval() and renderFrame().
    m_outputSinceFrame += size;
    // Absorbed at once so the scroll offset and selection follow the output before the next frame
    // is drawn.
    absorbDamage();
}

void TerminalWidget::feedText(const QString& text)
{
    m_emulator->feedText(text);
    // Counts UTF-16 units of the text, not encoded bytes, toward flood detection.
    m_outputSinceFrame += text.size();
    absorbDamage();
}

void TerminalWidget::setScrollbackLimit(int lines)
{
    if (lines == scrollbackLimit())
        return;
    // Shrinking the capacity can drop lines, which shows up as damage and is absorbed next.
    m_emulator->setScrollbackCapacity(lines);
    absorbDamage();
    m_dirtyAll = true;
    syncScrollBar();
    notifyScrollPosition();
}

// ---- Frames -------------------------------------------------------------

// The time from one frame to the next: a sixtieth of a second, or while
// output floods in, long enough that drawing takes no more than its share.
qint64 TerminalWidget::frameInterval() const
{
    // Under 16 KiB of output since the last frame counts as a normal pace.
    if (m_outputSinceFrame < floodBytesPerFrame)
        return frameIntervalMs;
    // Paint time in ms times four, clamped to 16–100 ms: an 8 ms paint gives 32 ms, a 2 ms paint
    // gives 8 and so 16, and a 40 ms paint gives 160 and so 100.
    return std::clamp<qint64>(m_paintNanos * floodFrameShare / 1'000'000, frameIntervalMs, floodFrameIntervalMaxMs);
}

void TerminalWidget::scheduleFrame()
{
    // A frame is already pending, and it will take in this damage too.
    if (m_frameTimer.isActive())
        return;
    const qint64 interval = frameInterval();
    const qint64 since = m_sinceLastFrame.elapsed();
    // Waits only the part of the interval not yet spent since the last frame: with 16 ms and 5 ms
    // elapsed it waits 11 ms, and with 30 ms elapsed it fires at once.
    m_frameTimer.start(int(std::clamp<qint64>(interval - since, 0, interval)));
}

void TerminalWidget::markScreenRowsDirty(int first, int last)
{
    // A negative first row means the damage named no screen rows.
    if (first < 0)
        return;
    // Widens the pending range to cover both; -1 in m_dirtyFirstRow means no range yet.
    m_dirtyFirstRow = m_dirtyFirstRow < 0 ? first : std::min(m_dirtyFirstRow, first);
    m_dirtyLastRow = std::max(m_dirtyLastRow, last);
}

// Takes the engine's damage into the view's bookkeeping (scroll offset,
// selection, find matches, rows to repaint) without drawing anything.
void TerminalWidget::absorbDamage()
{
    // Damage piles up in the emulator until taken; taking it resets it, so each change is absorbed
    // once.
    const vt::TerminalEmulator::Damage damage = m_emulator->takeDamage();
    if (damage.isEmpty())
        return;
    // Any damage needs a frame, even when only bookkeeping below changes.
    scheduleFrame();
    bool selectionChangedNow = false;
    // The selection and the find matches point at rows that are gone, so they are dropped and the
    // view returns to the bottom.
    if (damage.scrollbackCleared) {
        m_scrollOffset = 0;
        if (m_selection.isStarted()) {
            // The signal is owed only when something was actually selected; it is emitted at the
            // end, once the state is consistent.
            selectionChangedNow = m_selection.hasSelection();
            m_selection.clear();
            m_selecting = false;
        }
        m_find->search().clear();
        m_dirtyAll = true;
    }
    // Rows lost from the top shift every absolute row, so the selection and matches move with
    // them.
    if (damage.linesDropped > 0) {
        onLinesDropped(damage.linesDropped);
        m_dirtyAll = true;
    }
    // Lines pushed into scroll-back while scrolled back would slide the view: raising the offset
    // by the same count keeps the top line in place, so offset 10 with 3 lines pushed becomes 13.
    // At the bottom the whole screen moved, so all rows repaint.
    if (damage.linesPushed > 0) {
        if (m_scrollOffset > 0)
            m_scrollOffset += damage.linesPushed; // keep showing the same lines
        else
            m_dirtyAll = true;
    }
    // The offset may now exceed the scroll-back, after lines were dropped or the capacity shrank.
    m_scrollOffset = std::clamp(m_scrollOffset, 0, m_emulator->scrollbackLines());
    if (damage.modesChanged)
        m_dirtyAll = true;
    // The search results no longer match the text once content changed, so they are marked for a
    // refresh.
    if (damage.firstRow >= 0 || damage.linesPushed > 0 || damage.scrollbackCleared)
        m_find->search().markStale();
    markScreenRowsDirty(damage.firstRow, damage.lastRow);
    // Only the cursor's new row is marked here; renderFrame() repaints the row it left through
    // m_lastCursorViewRow.
    if (damage.cursorChanged) {
        const int cursorRow = m_emulator->cursorRow();
        markScreenRowsDirty(cursorRow, cursorRow);
    }
    if (selectionChangedNow)
        Q_EMIT selectionChanged();
}

void TerminalWidget::onLinesDropped(int count)
{
    // selectionChanged is emitted only when a selection vanishes, not when it just moves up.
    const bool had = m_selection.hasSelection();
    m_selection.dropRows(count);
    m_find->search().dropRows(count);
    if (had && !m_selection.hasSelection())
        Q_EMIT selectionChanged();
}

void TerminalWidget::renderFrame()
{
    // Output kept flooding in since the frame was asked for: keep the pace.
    if (m_outputSinceFrame >= floodBytesPerFrame) {
        // The interval counts from the last frame, and frameInterval() sees the flood through
        // m_outputSinceFrame.
        const qint64 wait = frameInterval() - m_sinceLastFrame.elapsed();
        // With more than 4 ms still to wait the frame is put off; a 10 ms paint gives a 40 ms
        // interval, so at 20 ms elapsed it waits 20 ms more.
        if (wait > frameIntervalMs / 4) {
            m_frameTimer.start(int(wait));
            return;
        }
    }
    // Take in what arrived since the frame was scheduled before the view is measured.
    absorbDamage();
    m_sinceLastFrame.restart();
    m_outputSinceFrame = 0;
    syncScrollBar();

    m_find->followOutput();

    const int top = topVisibleRow();
    const int scrollback = m_emulator->scrollbackLines();
    // Absolute cursor row minus the top row gives its view row; -1 when hidden, and it may fall
    // outside the view, which updateViewRows clamps.
    const int cursorViewRow = m_emulator->isCursorVisible() ? scrollback + m_emulator->cursorRow() - top : -1;
    // A changed row count makes the stored digests meaningless; zeros force every row to count as
    // changed.
    if (m_frameRows.size() != size_t(rows()))
        m_frameRows.assign(size_t(rows()), 0);
    if (m_dirtyAll) {
        // One full update; the digests are refreshed so the next frame compares against what is
        // drawn now.
        viewport()->update();
        for (int row = 0; row < rows(); ++row)
            m_frameRows[size_t(row)] = currentRowDigest(row);
    } else {
        // Rows that changed, less those that would be drawn as they are,
        // in runs of neighbours.
        auto changed = [this](int row) {
            // Stores the new digest as a side effect, so asking again about a row that changed
            // returns false.
            const size_t digest = currentRowDigest(row);
            if (digest == m_frameRows[size_t(row)])
                return false;
            m_frameRows[size_t(row)] = digest;
            return true;
        };
        // Rows are clamped to the view and neighbouring changed rows are merged into one update
        // rect, widened by the viewport width so the strip right of the last column repaints too.
        auto updateViewRows = [this, &changed](int first, int last) {
            first = std::max(first, 0);
            last = std::min(last, rows() - 1);
            for (int row = first; row <= last; ++row) {
                if (!changed(row))
                    continue;
                int end = row;
                // A row that stops the run returns false without storing anything, so the outer
                // loop can ask about it again safely.
                while (end < last && changed(end + 1))
                    ++end;
                const QRectF rect = cellRect(row, 0, columns()).united(cellRect(end, 0, columns()));
                viewport()->update(rect.toAlignedRect().adjusted(0, 0, viewport()->width(), 0));
                row = end;
            }
        };
        if (m_dirtyFirstRow >= 0)
            updateViewRows(scrollback + m_dirtyFirstRow - top, scrollback + m_dirtyLastRow - top);
        if (m_lastCursorViewRow != cursorViewRow) {
            // The cursor moved: its old and new rows are checked, and the digest includes the
            // cursor, so both differ and repaint.
            updateViewRows(m_lastCursorViewRow, m_lastCursorViewRow);
            updateViewRows(cursorViewRow, cursorViewRow);
        }
    }
    m_lastCursorViewRow = cursorViewRow;
    m_dirtyAll = false;
    m_dirtyFirstRow = m_dirtyLastRow = -1;
    // The emulator may have changed cursor visibility or blinking, which decides whether the blink
    // timer runs.
    updateCursorBlinkTimer();
    notifyScrollPosition();
}

// ---- Settings -----------------------------------------------------------

void TerminalWidget::setTerminalFont(const QFont& font)
{
    m_painter.setFont(font, viewport());
    // One scroll-bar step is one line of text.
    verticalScrollBar()->setSingleStep(1);
    // Hidden widgets get their grid in showEvent().
    if (isVisible())
        updateGridSize();
    m_dirtyAll = true;
    viewport()->update();
}

void TerminalWidget::setDefaultColors(const QColor& foreground, const QColor& background)
{
    m_painter.setDefaultColors(foreground, background);
    m_find->bar()->setTerminalColors(foreground, background);
    QPalette pal = viewport()->palette();
    // Base and Window are set too, so any area Qt fills itself matches the terminal background.
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    viewport()->setPalette(pal);
    viewport()->update();
}

void TerminalWidget::setCursorColor(const QColor& color)
{
    m_painter.setCursorColor(color);
    viewport()->update();
}

void TerminalWidget::setSelectionColor(const QColor& color)
{
    m_painter.setSelectionColor(color);
    viewport()->update();
}

void TerminalWidget::setCursorStyle(CursorStyle shape, bool blinks)
{
    m_cursorShape = shape;
    m_cursorBlinkSetting = blinks;
    // Re-baselining means a shape or blink mode the program set earlier stops overriding this
    // setting until the program changes it again.
    m_engineShapeBaseline = m_emulator->cursorShape();
    m_engineBlinkBaseline = m_emulator->isCursorBlinking();
    m_cursorBlinkPhaseOn = true;
    updateCursorBlinkTimer();
    viewport()->update();
}

CursorStyle TerminalWidget::cursorShape() const
{
    // A shape the program asked for (DECSCUSR) wins over the setting.
    const CursorStyle engineShape = m_emulator->cursorShape();
    if (engineShape != m_engineShapeBaseline)
        return engineShape;
    // Otherwise the user's setting applies.
    return m_cursorShape;
}

bool TerminalWidget::cursorBlinks() const
{
    // Turning blinking off in the settings wins over any blink request from the program.
    if (!m_cursorBlinkSetting)
        return false;
    const bool engineBlink = m_emulator->isCursorBlinking();
    // When the emulator's blink state is unchanged since the baseline, the setting (blink) holds;
    // otherwise the program's choice does.
    return engineBlink == m_engineBlinkBaseline ? true : engineBlink;
}

void TerminalWidget::setCursorVisible(bool visible)
{
    m_emulator->setCursorVisible(visible);
    // Visibility changes the cursor row's digest; a full repaint keeps the frame simple.
    absorbDamage();
    m_dirtyAll = true;
    scheduleFrame();
}

void TerminalWidget::restartCursorBlink()
{
    m_cursorBlinkPhaseOn = true;
    // Restarting a running timer resets its period, so after input the cursor stays solid for a
    // full half period.
    if (m_blinkTimer.isActive())
        m_blinkTimer.start();
}

void TerminalWidget::updateCursorBlinkTimer()
{
    // The cursor blinks only while focused, set to blink and visible.
    const bool blink = hasFocus() && cursorBlinks() && m_emulator->isCursorVisible();
    if (blink && !m_blinkTimer.isActive()) {
        m_blinkTimer.start();
    } else if (!blink && m_blinkTimer.isActive()) {
        m_blinkTimer.stop();
        // Stopping during the off phase would leave the cursor hidden, so the phase is forced on
        // and the view repainted.
        m_cursorBlinkPhaseOn = true;
        viewport()->update();
    }
}

QSize TerminalWidget::sizeHint() const
{
    // 80 by 24 cells, rounded up, plus the scroll bar that is always shown.
    const int width = int(std::ceil(80 * m_painter.cellWidth())) + verticalScrollBar()->sizeHint().width();
    return {width, int(std::ceil(24 * m_painter.cellHeight()))};
}

// ---- Geometry -----------------------------------------------------------

void TerminalWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A hidden widget's size may be provisional; showEvent() computes the grid once it is shown.
    if (isVisible())
        updateGridSize();
    // The find bar and link hover are laid out again for the new size.
    if (m_find)
        m_find->layout();
    if (m_linkHover)
        m_linkHover->layout();
}

void TerminalWidget::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateGridSize();
    if (m_find)
        m_find->layout();
}

void TerminalWidget::updateGridSize()
{
    const QSize area = viewport()->size();
    // An empty viewport would give no cells, so it keeps the current grid.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    // Whole cells only, and at least one: 805 px at 8 px per cell gives 100 columns.
    const int newColumns = std::max(1, int(area.width() / m_painter.cellWidth()));
    const int newRows = std::max(1, int(area.height() / m_painter.cellHeight()));
    // No resize reaches the emulator while the cell count is unchanged.
    if (newColumns == m_emulator->cols() && newRows == m_emulator->rows())
        return;
    // A view scrolled back keeps showing the same text.
    const int anchor = m_scrollOffset > 0 ? topVisibleRow() : -1;
    // Returns where the anchor line ended up after the resize, as an absolute row, or a negative
    // value without an anchor.
    const int anchorNow = m_emulator->resize(newColumns, newRows, anchor);
    absorbDamage();
    if (anchorNow >= 0)
        m_scrollOffset = std::clamp(m_emulator->scrollbackLines() - anchorNow, 0, m_emulator->scrollbackLines());
    m_dirtyAll = true;
    syncScrollBar();
    viewport()->update();
    // Tells listeners the new grid, for instance to resize a pseudo-terminal.
    Q_EMIT sizeChanged(m_emulator->cols(), m_emulator->rows());
}

// ---- Scrolling ----------------------------------------------------------

double TerminalWidget::scrollPosition() const
{
    const int scrollback = m_emulator->scrollbackLines();
    // No scroll-back counts as being at the bottom.
    if (scrollback <= 0)
        return 1.0;
    // 1.0 is the bottom and 0.0 the oldest line: 1000 lines of scroll-back at offset 250 give
    // 0.75.
    return double(scrollback - std::min(m_scrollOffset, scrollback)) / scrollback;
}

void TerminalWidget::scrollToPosition(double position)
{
    // Absorbed first so the scroll-back count is current.
    absorbDamage();
    if (std::isnan(position))
        return;
    position = std::clamp(position, 0.0, 1.0);
    const int scrollback = m_emulator->scrollbackLines();
    // The inverse of scrollPosition(): 0.75 with 1000 lines gives offset 250.
    setScrollOffset(scrollback - int(std::lround(position * scrollback)));
}

void TerminalWidget::setScrollOffset(int offset)
{
    offset = std::clamp(offset, 0, m_emulator->scrollbackLines());
    if (offset != m_scrollOffset) {
        m_scrollOffset = offset;
        m_dirtyAll = true;
        viewport()->update();
    }
    // Synced even when the offset is unchanged, since the scroll-back count behind the range may
    // have changed.
    syncScrollBar();
    notifyScrollPosition();
}

void TerminalWidget::syncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const int scrollback = m_emulator->scrollbackLines();
    // setValue() makes Qt call scrollContentsBy(); the flag stops that call from being taken as a
    // user scroll.
    m_syncingScrollBar = true;
    bar->setRange(0, scrollback);
    bar->setPageStep(m_emulator->rows());
    // The bar counts from the oldest line, so the bottom of the output is its maximum.
    bar->setValue(scrollback - m_scrollOffset);
    m_syncingScrollBar = false;
}

void TerminalWidget::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    // The bar's change is read back as an offset; the deltas Qt passes in are not used.
    const int offset = m_emulator->scrollbackLines() - verticalScrollBar()->value();
    if (offset != m_scrollOffset) {
        m_scrollOffset = std::max(offset, 0);
        viewport()->update();
        notifyScrollPosition();
    }
}

void TerminalWidget::notifyScrollPosition()
{
    const double position = scrollPosition();
    // The signal fires only on real changes.
    if (position == m_lastReportedPosition)
        return;
    m_lastReportedPosition = position;
    Q_EMIT scrollPositionChanged(position);
}

void TerminalWidget::revealRow(int row)
{
    const int top = topVisibleRow();
    // A row already in view leaves the scroll position alone.
    if (row >= top && row < top + rows())
        return;
    // Put the row a third of the way down the view.
    const int wantedTop = row - rows() / 3;
    // With 24 rows, row 500 gives a top of 492; setScrollOffset() clamps the result.
    setScrollOffset(m_emulator->scrollbackLines() - wantedTop);
}

void TerminalWidget::wheelEvent(QWheelEvent* event)
{
    // One notch is 120 units; fine-grained devices send less, which gives zero steps here.
    const int steps = event->angleDelta().y() / 120;
    // Notches scroll three lines each, so 240 units give 6 lines; without whole notches the pixel
    // delta is used, so 45 px with 15 px cells gives 3 lines.
    const int lines = steps != 0 ? steps * wheelLinesPerStep
                                 : int(event->pixelDelta().y() / std::max<qreal>(m_painter.cellHeight(), 1));
    // Too small a movement is accepted without scrolling, so it is not passed to a parent.
    if (lines == 0) {
        event->accept();
        return;
    }
    if (mouseReportingActive(event->modifiers())) {
        const QPointF pos = event->position();
        const int row = std::clamp(int(pos.y() / m_painter.cellHeight()), 0, rows() - 1);
        const int column = std::clamp(int(pos.x() / m_painter.cellWidth()), 0, columns() - 1);
        const uint8_t mods = TerminalKeyEncoder::modifiers(event->modifiers());
        // The pointer's view cell is reported first, then buttons 4 (up) or 5 (down) are pressed
        // and released once per notch, at most ten times.
        m_emulator->mouseMove(row, column, mods);
        const int button = lines > 0 ? 4 : 5;
        for (int i = 0; i < std::min(std::abs(steps), 10); ++i) {
            m_emulator->mouseButton(button, true, mods);
            m_emulator->mouseButton(button, false, mods);
        }
        event->accept();
        return;
    }
    // Positive values scroll back into the history.
    setScrollOffset(m_scrollOffset + lines);
    event->accept();
}

// ---- Painting -----------------------------------------------------------

bool TerminalWidget::viewportEvent(QEvent* event)
{
    // The link hover is hidden once the pointer leaves the viewport.
    if (event->type() == QEvent::Leave)
        m_linkHover->hide();
    return QAbstractScrollArea::viewportEvent(event);
}

void TerminalWidget::paintEvent(QPaintEvent* event)
{
    ++m_paintedFrames;
    QElapsedTimer paintTime;
    paintTime.start();
    QPainter painter(viewport());
    const QRect area = event->rect();
    const bool reverseScreen = m_emulator->isReverseVideo();
    // The reverse-video mode picks which colour fills the background.
    painter.fillRect(area, m_painter.screenBackground(reverseScreen));

    const int top = topVisibleRow();
    const qreal cellHeight = m_painter.cellHeight();
    // Only view rows that meet the rect being repainted are drawn.
    const int firstViewRow = std::max(0, int(area.top() / cellHeight));
    const int lastViewRow = std::min(rows() - 1, int(area.bottom() / cellHeight));
    // Keeps existing digests, adding zeros if rows were added.
    m_frameRows.resize(size_t(rows()), 0);
    for (int viewRow = firstViewRow; viewRow <= lastViewRow; ++viewRow) {
        const int row = top + viewRow;
        size_t& asked = m_frameRows[size_t(viewRow)];
        // No line at this row: nothing is drawn on the background, and a zero digest makes the
        // next frame count the row as changed.
        if (!m_emulator->line(row, m_lineBuffer)) {
            asked = 0;
            continue;
        }
        // The highlights for this row are gathered first, so paintRow and rowDigest see the same
        // ones.
        collectHighlights(row, int(m_lineBuffer.cells.size()));
        m_painter.paintRow(painter, viewRow, m_lineBuffer, reverseScreen, m_highlights);
        // Output that came after the frame, or a paint of the view into a
        // picture: the screen may not show what the frame asked for.
        if (asked != 0 && asked != rowDigest(viewRow, m_lineBuffer, reverseScreen))
            asked = 0;
    }
    // Drawn after the rows so it lies on top of them.
    paintCursor(painter);
    // What drawing costs: a dear frame counts at once, a cheap one by half.
    const qint64 nanos = paintTime.nsecsElapsed();
    // With a 4 ms average, a 10 ms paint sets 10 ms at once, while a 2 ms paint moves it to 3 ms.
    m_paintNanos = std::max(nanos, (m_paintNanos + nanos) / 2);
}

// Find matches, then the selection, on one line.
void TerminalWidget::collectHighlights(int row, int cols)
{
    m_highlights.clear();
    const QList<vt::TerminalSearch::Match>& matches = m_find->search().matches();
    // Matches are highlighted only while the find bar is shown.
    if (!matches.isEmpty() && isFindBarVisible()) {
        // A match may run on into the rows its line wraps onto.
        const qint64 rowStart = qint64(row) * cols;
        for (int i = 0; i < int(matches.size()); ++i) {
            const FindMatch& match = matches[i];
            // The loop stops at the first match that starts below this row, so matches after it
            // are not looked at.
            if (match.row > row)
                break;
            // Positions are flattened to row × cols + column and cut to this row: with 80 columns,
            // a match at row 10, column 75, length 10 spans 875–885, and on row 11 (880–960) it
            // becomes column 0, length 5.
            const qint64 from = std::max(qint64(match.row) * cols + match.column, rowStart);
            const qint64 to = std::min(qint64(match.row) * cols + match.column + match.length, rowStart + cols);
            if (to > from)
                m_highlights.push_back({int(from - rowStart), int(to - from),
                                        TerminalPainter::findMatchColor(i == m_find->search().currentIndex())});
        }
    }
    // The selection's ends are caret points, so its columns mark cell boundaries; rows between the
    // first and last are covered across the full width.
    if (m_selection.hasSelection() && row >= m_selection.firstRow() && row <= m_selection.lastRow()) {
        const TerminalTextPoint begin = m_selection.begin();
        const TerminalTextPoint end = m_selection.end();
        const int from = row == begin.row ? begin.column : 0;
        const int to = row == end.row ? end.column : cols;
        if (to > from)
            m_highlights.push_back({from, to - from, m_painter.selectionColor()});
    }
}

// The view row the cursor is drawn on now, or -1.
int TerminalWidget::drawnCursorViewRow() const
{
    // No cursor while it is hidden, or in the off phase of a blink, which counts only when
    // focused.
    if (!m_emulator->isCursorVisible() || (hasFocus() && cursorBlinks() && !m_cursorBlinkPhaseOn))
        return -1;
    const int viewRow = m_emulator->scrollbackLines() + m_emulator->cursorRow() - topVisibleRow();
    // A cursor scrolled out of the view is not drawn.
    return viewRow >= 0 && viewRow < rows() ? viewRow : -1;
}

// What a paint of the row would draw: its cells, marks, highlights and the
// cursor on it. Fonts and colours are left out: changing them repaints all.
size_t TerminalWidget::rowDigest(int viewRow, const vt::TerminalLine& line, bool reverseScreen) const
{
    // Hashes the raw cell bytes, with a different seed in reverse video, so toggling that mode
    // changes every digest.
    size_t seed = qHashBits(line.cells.data(), line.cells.size() * sizeof(vt::Cell), reverseScreen ? 1 : 2);
    for (const vt::CombiningMarks& marks : line.combining)
        seed = qHashMulti(seed, marks.col, qHashBits(marks.marks.data(), marks.marks.size() * sizeof(char32_t)));
    for (const TerminalPainter::Highlight& highlight : m_highlights)
        seed = qHashMulti(seed, highlight.column, highlight.length, highlight.color.rgba());
    // The cursor counts only on the row where it is drawn, so a blink or a move changes that row's
    // digest.
    if (viewRow == drawnCursorViewRow())
        seed = qHashMulti(seed, m_emulator->cursorCol(), int(cursorShape()), hasFocus());
    // Zero is kept for "not known or not drawn as asked", so a real digest never takes it.
    return seed == 0 ? 1 : seed;
}

// The digest of what the view row holds now.
size_t TerminalWidget::currentRowDigest(int viewRow)
{
    const int row = topVisibleRow() + viewRow;
    // It reuses m_lineBuffer and m_highlights as scratch, replacing whatever they held.
    if (!m_emulator->line(row, m_lineBuffer))
        return 0;
    collectHighlights(row, int(m_lineBuffer.cells.size()));
    return rowDigest(viewRow, m_lineBuffer, m_emulator->isReverseVideo());
}

void TerminalWidget::paintCursor(QPainter& painter)
{
    const int viewRow = drawnCursorViewRow();
    if (viewRow < 0)
        return;
    const bool focused = hasFocus();
    TerminalPainter::Cursor cursor;
    cursor.viewRow = viewRow;
    // Clamped so a cursor at or past the last column is drawn on the last cell.
    cursor.column = std::min(m_emulator->cursorCol(), columns() - 1);
    cursor.focused = focused;
    cursor.reverseScreen = m_emulator->isReverseVideo();
    cursor.shape = cursorShape();
    const vt::Cell* screenRow = m_emulator->screenRow(m_emulator->cursorRow());
    const vt::Cell* cell = screenRow ? screenRow + cursor.column : nullptr;
    // Over a wide character the cursor covers both its cells.
    cursor.width = cell && (cell->attrs & vt::Attr::Wide) ? 2 : 1;
    // A visible, non-blank character under the cursor is drawn inside it, in bold when the cell is
    // bold.
    if (cell && !cell->isEmpty() && cell->ch != U' ' && !(cell->attrs & vt::Attr::Hidden)) {
        // The cursor's screen row becomes an absolute row by adding the scroll-back count.
        m_emulator->line(m_emulator->scrollbackLines() + m_emulator->cursorRow(), m_lineBuffer);
        cursor.text = m_lineBuffer.cellText(cursor.column);
        cursor.bold = cell->attrs & vt::Attr::Bold;
    }
    m_painter.paintCursor(painter, cursor);
}

// ---- Keyboard -----------------------------------------------------------

bool TerminalWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The shell keeps Ctrl+letter, Alt+letter and the other keys; only
        // Ctrl+Shift combinations the terminal does not use go to the window.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
        // These four are the window's Ctrl+Shift shortcuts the terminal handles itself in
        // keyPressEvent().
        const bool ours = key->key() == Qt::Key_C || key->key() == Qt::Key_V || key->key() == Qt::Key_F
                          || key->key() == Qt::Key_End;
        // Accepting the override keeps the key from any window shortcut and sends it to
        // keyPressEvent().
        if (!ctrlShift || ours) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalWidget::focusNextPrevChild(bool next)
{
    // Tab belongs to the shell while the terminal itself has the focus.
    if (hasFocus())
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void TerminalWidget::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = event->key();

    // Ctrl is added to the modifiers, so the link hover treats it as held from this press on.
    if (key == Qt::Key_Control)
        m_linkHover->modifiersChanged(mods | Qt::ControlModifier);
    if (ctrl && shift && !alt) {
        switch (key) {
        case Qt::Key_C: copy(); return;
        case Qt::Key_V: paste(); return;
        case Qt::Key_F: showFindBar(); return;
        case Qt::Key_End: scrollToBottom(); return;
        default: break;
        }
    }
    if (shift && !ctrl && !alt) {
        if (key == Qt::Key_PageUp) {
            // Pages keep one line of the previous view: 24 rows scroll 23 lines, and always at
            // least one.
            setScrollOffset(m_scrollOffset + std::max(1, rows() - 1));
            return;
        }
        if (key == Qt::Key_PageDown) {
            setScrollOffset(m_scrollOffset - std::max(1, rows() - 1));
            return;
        }
    }

    // Typing restarts the blink and returns to the bottom, so the input is seen where it lands.
    auto beforeInput = [this] {
        restartCursorBlink();
        if (m_scrollOffset > 0)
            setScrollOffset(0);
    };

    // The encoder decides whether the key becomes a key code, raw bytes or text for the emulator,
    // or nothing.
    const TerminalKeyEncoder::Encoded encoded = TerminalKeyEncoder::encode(key, mods, event->text());
    switch (encoded.kind) {
    case TerminalKeyEncoder::Encoded::Kind::Key:
        beforeInput();
        m_emulator->sendKey(encoded.key, encoded.modifiers);
        return;
    case TerminalKeyEncoder::Encoded::Kind::Bytes:
        beforeInput();
        sendInput(encoded.bytes);
        return;
    case TerminalKeyEncoder::Encoded::Kind::Text:
        beforeInput();
        m_emulator->sendText(encoded.text, encoded.modifiers);
        return;
    case TerminalKeyEncoder::Encoded::Kind::None:
        break;
    }
    // Keys the terminal does not use go on to the parent.
    event->ignore();
}

void TerminalWidget::keyReleaseEvent(QKeyEvent* event)
{
    // Ctrl is removed from the modifiers, since the release may still list it.
    if (event->key() == Qt::Key_Control)
        m_linkHover->modifiersChanged(event->modifiers() & ~Qt::ControlModifier);
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TerminalWidget::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text reaches the program; composing text is not shown or sent.
    if (!event->commitString().isEmpty()) {
        restartCursorBlink();
        if (m_scrollOffset > 0)
            setScrollOffset(0);
        m_emulator->sendText(event->commitString());
    }
    event->accept();
}

QVariant TerminalWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle: {
        const int viewRow = m_emulator->scrollbackLines() + m_emulator->cursorRow() - topVisibleRow();
        // The cursor's cell in widget coordinates, so the input method can place its window next
        // to the cursor.
        return cellRect(viewRow, m_emulator->cursorCol()).translated(viewport()->pos()).toAlignedRect();
    }
    case Qt::ImFont:
        return m_painter.font();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TerminalWidget::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The emulator learns of the focus change; the cursor is shown solid at once.
    m_emulator->focusIn();
    m_cursorBlinkPhaseOn = true;
    updateCursorBlinkTimer();
    viewport()->update();
}

void TerminalWidget::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_linkHover->hide();
    // The blink timer stops once focus is gone, since blinking needs focus.
    m_emulator->focusOut();
    updateCursorBlinkTimer();
    viewport()->update();
}

// ---- Mouse --------------------------------------------------------------

bool TerminalWidget::mouseReportingActive(Qt::KeyboardModifiers modifiers) const
{
    // Shift always selects, as in other terminals.
    return m_emulator->mouseMode() != vt::MouseMode::None && !(modifiers & Qt::ShiftModifier);
}

TerminalTextPoint TerminalWidget::pointAt(const QPointF& pos, bool caret) const
{
    // Rows outside the view are clamped to the first or last visible row.
    const int viewRow = std::clamp(int(std::floor(pos.y() / m_painter.cellHeight())), 0, rows() - 1);
    const qreal x = pos.x() / m_painter.cellWidth();
    // A caret rounds to the nearest cell boundary, so x = 3.6 cells gives 4 and a click on a
    // cell's right half lands after it; a cell floors, giving 3.
    const int column = caret ? int(std::lround(x)) : int(std::floor(x));
    // A caret may sit at the line end, one past the last cell.
    const int maxColumn = caret ? columns() : columns() - 1;
    return {topVisibleRow() + viewRow, std::clamp(column, 0, maxColumn)};
}

void TerminalWidget::reportMouse(QMouseEvent* event, bool pressed, bool released)
{
    const QPointF pos = event->position();
    // Reported positions are view cells, not absolute rows, clamped to the grid.
    const int row = std::clamp(int(pos.y() / m_painter.cellHeight()), 0, rows() - 1);
    const int column = std::clamp(int(pos.x() / m_painter.cellWidth()), 0, columns() - 1);
    const uint8_t mods = TerminalKeyEncoder::modifiers(event->modifiers());
    // The position is sent first, so a press is reported where the pointer is.
    m_emulator->mouseMove(row, column, mods);
    // Left, middle and right map to 1, 2 and 3; other buttons are not reported.
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton: button = 1; break;
    case Qt::MiddleButton: button = 2; break;
    case Qt::RightButton: button = 3; break;
    default: break;
    }
    // A plain move sends only the position.
    if (button != 0 && (pressed || released))
        m_emulator->mouseButton(button, pressed, mods);
}

void TerminalWidget::mousePressEvent(QMouseEvent* event)
{
    // When the program takes the mouse, it gets clicks before any selection or paste.
    if (mouseReportingActive(event->modifiers())) {
        reportMouse(event, true, false);
        event->accept();
        return;
    }
    // Middle click pastes the primary selection.
    if (event->button() == Qt::MiddleButton) {
        pasteSelection();
        event->accept();
        return;
    }
    // Other buttons are swallowed.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // A Ctrl+click that the link hover handles selects nothing.
    if ((event->modifiers() & Qt::ControlModifier) && m_linkHover->click(event->position())) {
        event->accept();
        return;
    }

    // A click counts as repeated within the double-click interval and under 6 px (Manhattan
    // distance) of the last one.
    const bool repeated = m_lastClick.isValid()
                          && m_lastClick.elapsed() < QApplication::doubleClickInterval()
                          && (event->position() - m_lastClickPos).manhattanLength() < 6;
    // The count cycles 1, 2, 3, 1, so a fourth quick click starts over with a character selection.
    m_clickCount = repeated ? (m_clickCount % 3) + 1 : 1;
    m_lastClick.start();
    m_lastClickPos = event->position();

    const TerminalSelection::Unit unit = m_clickCount == 3 ? TerminalSelection::Unit::Line
                                         : m_clickCount == 2 ? TerminalSelection::Unit::Word
                                                             : TerminalSelection::Unit::Character;
    // Character selections use caret points, while word and line selections use the cell under the
    // pointer.
    const TerminalTextPoint point = pointAt(event->position(), unit == TerminalSelection::Unit::Character);
    TerminalTextPoint from, to;
    TerminalSelection::spanAt(*m_emulator, point, unit, &from, &to);
    const bool had = m_selection.hasSelection();
    // Shift+click extends an existing selection, but only character by character; otherwise a new
    // one starts.
    if ((event->modifiers() & Qt::ShiftModifier) && m_selection.isStarted() && unit == TerminalSelection::Unit::Character)
        m_selection.extend(from, to);
    else
        m_selection.start(from, to, unit);
    m_selecting = true;
    viewport()->update();
    // Listeners hear of it only if something was or now is selected.
    if (had || m_selection.hasSelection())
        finishSelectionChange();
    event->accept();
}

void TerminalWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Click counting is done in mousePressEvent, which also sees the third click.
    mousePressEvent(event);
}

void TerminalWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // While the program receives the mouse, no menu opens.
    if (mouseReportingActive(event->modifiers()))
        return;
    TerminalContextMenu::popup(this, event->globalPos());
}

void TerminalWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseReportingActive(event->modifiers())) {
        m_linkHover->hide();
        const vt::MouseMode mode = m_emulator->mouseMode();
        // Move mode reports every move, while Drag mode reports only with a button held; other
        // modes report no motion.
        if (mode == vt::MouseMode::Move || (mode == vt::MouseMode::Drag && event->buttons() != Qt::NoButton))
            reportMouse(event, false, false);
        event->accept();
        return;
    }
    // Without a drag under way, moves only update the link hover.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        m_linkHover->pointerMoved(event->position(), event->modifiers());
        return;
    }
    // Dragging past the top or bottom edge scrolls the view one line.
    if (event->position().y() < 0)
        setScrollOffset(m_scrollOffset + 1);
    else if (event->position().y() > viewport()->height())
        setScrollOffset(m_scrollOffset - 1);

    // The span has the selection's unit, so word and line selections grow by whole words or lines.
    const TerminalSelection::Unit unit = m_selection.unit();
    const TerminalTextPoint point = pointAt(event->position(), unit == TerminalSelection::Unit::Character);
    TerminalTextPoint from, to;
    TerminalSelection::spanAt(*m_emulator, point, unit, &from, &to);
    const TerminalTextPoint oldBegin = m_selection.begin();
    const TerminalTextPoint oldEnd = m_selection.end();
    m_selection.extend(from, to);
    // Repainting and notifying happen only when the range changed.
    if (m_selection.begin() != oldBegin || m_selection.end() != oldEnd) {
        viewport()->update();
        finishSelectionChange();
    }
    event->accept();
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouseReportingActive(event->modifiers())) {
        reportMouse(event, false, true);
        event->accept();
        return;
    }
    // Ending a drag puts the selected text into the primary selection, on systems that have one.
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // The X11 primary selection, where the system has one.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (m_selection.hasSelection() && clipboard->supportsSelection())
            clipboard->setText(selectedText(), QClipboard::Selection);
    }
    event->accept();
}

// ---- Selection ----------------------------------------------------------

QString TerminalWidget::textBetween(TerminalTextPoint from, TerminalTextPoint to) const
{
    vt::TextRange range;
    range.start = {from.row, from.column};
    range.end = {to.row, to.column};
    // An invalid range yields empty text.
    if (!range.isValid())
        return {};
    return m_emulator->text(range);
}

QString TerminalWidget::selectedText() const
{
    if (!m_selection.hasSelection())
        return {};
    return textBetween(m_selection.begin(), m_selection.end());
}

void TerminalWidget::clearSelection()
{
    const bool had = m_selection.hasSelection();
    m_selection.clear();
    m_selecting = false;
    if (had) {
        viewport()->update();
        finishSelectionChange();
    }
}

void TerminalWidget::setSelection(TerminalTextPoint from, TerminalTextPoint to)
{
    // Absorbed first so the given rows refer to the current lines.
    absorbDamage();
    m_selection.start(from, to, TerminalSelection::Unit::Character);
    viewport()->update();
    finishSelectionChange();
}

void TerminalWidget::selectAll()
{
    absorbDamage();
    const int total = m_emulator->totalLines();
    if (total <= 0)
        return;
    // Ends at column columns() of the last line, the caret point at its end.
    setSelection({0, 0}, {total - 1, columns()});
}

void TerminalWidget::copy()
{
    if (!m_selection.hasSelection())
        return;
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void TerminalWidget::pasteFrom(QClipboard::Mode mode)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    // A clipboard without text pastes nothing and leaves the selection alone.
    const QString text = mime && mime->hasText() ? mime->text() : QString();
    if (text.isEmpty())
        return;
    // The selection is dropped and the view returns to the bottom, where the input will show.
    clearSelection();
    scrollToBottom();
    // With bracketed paste on, the encoder marks the text as pasted for the program.
    sendInput(TerminalKeyEncoder::paste(text, m_emulator->isBracketedPasteOn()));
}

// ---- Commands -----------------------------------------------------------

void TerminalWidget::clearScrollback()
{
    m_emulator->clearScrollback();
    // Clearing shows up as damage, which drops the selection and find matches.
    absorbDamage();
    m_scrollOffset = 0;
    m_dirtyAll = true;
    syncScrollBar();
    notifyScrollPosition();
}

void TerminalWidget::resetTerminal()
{
    // Cleared before the reset, so selectionChanged is emitted while rows still make sense.
    clearSelection();
    m_emulator->reset();
    absorbDamage();
    m_scrollOffset = 0;
    m_find->search().clear();
    // A reset may change the program's cursor shape, so the baselines are taken again and the
    // user's setting applies.
    m_engineShapeBaseline = m_emulator->cursorShape();
    m_engineBlinkBaseline = m_emulator->isCursorBlinking();
    m_dirtyAll = true;
    scheduleFrame();
    syncScrollBar();
    notifyScrollPosition();
}

// ---- Links --------------------------------------------------------------

QString TerminalWidget::linkAt(const QPointF& pos) const
{
    // Uses the cell under the pointer, not a caret point.
    const TerminalTextPoint cell = pointAt(pos, false);
    return vt::TerminalLinks::linkAt(*m_emulator, {cell.row, cell.column});
}
