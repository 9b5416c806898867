/*
 * Builds the session terminal on top of the terminal widget. It resolves a theme's font name to an
 * installed family or the system monospaced font, applies the theme's colours and cursor, and
 * forwards the widget's signals to whichever callbacks the controller has set. It reads logical
 * lines by walking wrapped rows backwards, and rebuilds the screen for a new connection from kept
 * text. applyTheme caches the last theme and flag, so resetForNewConnection clears that cache
 * before it reapplies the theme.
 */
#include "session/TerminalNSView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>

const char* const TerminalNSView::newConnectionLine = "[New connection]";

namespace {

QColor opaque(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

QFont systemMonospacedFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

std::optional<QString> TerminalNSView::installedFamily(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    if (QFontDatabase::hasFamily(name))
        return name;
    // For "DejaVu Sans Mono-Bold" the last hyphen splits off "Bold" and "DejaVu Sans Mono" is
    // tried; a name with no hyphen, or one only at position 0, gets no split.
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0 && QFontDatabase::hasFamily(name.left(dash)))
        return name.left(dash);
    return std::nullopt;
}

QFont TerminalNSView::themeFont(const QString& name, double pointSize)
{
    if (pointSize <= 0)
        pointSize = 13;
    if (!name.isEmpty() && QFontDatabase::hasFamily(name)) {
        QFont font(name);
        font.setPointSizeF(pointSize);
        return font;
    }
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString family = name.left(dash);
        const QString style = name.mid(dash + 1);
        if (QFontDatabase::hasFamily(family)) {
            QFont font(family);
            // The style is set only when the family lists it (in any case), so an unknown suffix
            // still yields the family in its default style.
            if (QFontDatabase::styles(family).contains(style, Qt::CaseInsensitive))
                font.setStyleName(style);
            font.setPointSizeF(pointSize);
            return font;
        }
    }
    return systemMonospacedFont(pointSize);
}

TerminalNSView::TerminalNSView(QWidget* parent)
    : TerminalWidget(initialColumns, initialRows, scrollbackLines, parent)
{
    resize(800, 500);
    setTerminalFont(systemMonospacedFont(13));
    setBellEnabled(false);
    setAccessibleName(tr("Terminal"));
    setAccessibleDescription(
        tr("Ctrl+Shift+F searches output. Ctrl+Shift+End returns to the latest output."));

    connect(this, &TerminalWidget::inputBytes, this, [this](const QByteArray& bytes) {
        if (onInput)
            onInput(bytes);
    });
    connect(this, &TerminalWidget::sizeChanged, this, [this](int columns, int rows) {
        if (onSizeChange)
            onSizeChange(columns, rows);
    });
    connect(this, &TerminalWidget::selectionChanged, this, [this] {
        if (!onSelectionChange)
            return;
        if (hasSelection())
            onSelectionChange(selectedText());
        else
            onSelectionChange(std::nullopt);
    });
    connect(this, &TerminalWidget::scrollPositionChanged, this, [this](double position) {
        // With a threshold of 0.999, a position of 0.9995 still counts as being at the latest
        // output and reports false.
        if (onScroll)
            onScroll(position < latestOutputThreshold);
    });
    connect(this, &TerminalWidget::titleChanged, this, [this](const QString& title) {
        if (onTitleChange)
            onTitleChange(title);
    });
}

TerminalNSView::~TerminalNSView() = default;

void TerminalNSView::applyTheme(const TerminalTheme& theme, bool reduceMotion)
{
    // Repeated calls from several hosts with the same theme and flag stop here;
    // resetForNewConnection clears m_appliedTheme to get past this check.
    if (m_appliedTheme && *m_appliedTheme == theme && m_appliedReduceMotion == reduceMotion)
        return;
    m_appliedTheme = theme;
    m_appliedReduceMotion = reduceMotion;

    setTerminalFont(themeFont(theme.fontName, theme.fontSize));
    setDefaultColors(opaque(theme.foregroundRed, theme.foregroundGreen, theme.foregroundBlue),
                     opaque(theme.backgroundRed, theme.backgroundGreen, theme.backgroundBlue));
    setCursorColor(opaque(theme.cursorRed, theme.cursorGreen, theme.cursorBlue));
    setSelectionColor(QColor::fromRgbF(theme.selectionRed, theme.selectionGreen,
                                       theme.selectionBlue, theme.selectionAlpha));
    setCursorStyle(theme.cursorStyle, theme.cursorBlinks && !reduceMotion);
}

void TerminalNSView::mousePressEvent(QMouseEvent* event)
{
    if (onFocus)
        onFocus();
    TerminalWidget::mousePressEvent(event);
}

QString TerminalNSView::recentTerminalText(int lines) const
{
    // A negative count becomes 0, so the loop in logicalLinesBefore collects nothing and the
    // result is an empty string.
    return logicalLinesBefore(lineCount(), std::max(lines, 0));
}

QString TerminalNSView::selectionLines() const
{
    const int first = selectionFirstRow();   // -1 without a selection
    if (!hasLine(first))
        return {};
    // Both ends are widened to their logical lines, so a selection that starts midway through a
    // wrapped line still yields the whole line.
    return linesText(logicalLineStart(first), logicalLineEnd(selectionLastRow()));
}

QString TerminalNSView::logicalLinesBefore(int end, int count) const
{
    QStringList texts;
    // Walks up from the row before end. Each step jumps to the first row of the logical line
    // holding row, prepends its text and continues above it. For example, with end 10, rows 7–9
    // forming one wrapped line and a count of 2, row 9 gives start 7, and then row 6 gives the
    // second line.
    int row = end - 1;
    while (row >= 0 && texts.size() < count) {
        const int first = logicalLineStart(row);
        texts.prepend(logicalLineText(first));
        row = first - 1;
    }
    return texts.join(QLatin1Char('\n'));
}

void TerminalNSView::resetForNewConnection()
{
    // The last lines as text, soft wraps kept: a line that ran past the
    // right edge comes back as one line, so it still reflows.
    const int end = lineCount();
    // At most scrollbackLines rows ending at the last one; with 120 lines the range is rows 0 to
    // 119.
    const QString kept = linesText(std::max(end - scrollbackLines, 0), end - 1);
    const std::optional<TerminalTheme> theme = m_appliedTheme;
    const bool reduceMotion = m_appliedReduceMotion;

    clearSelection();
    feed(QByteArray("\x18", 1));
    resetTerminal();
    setCursorVisible(true);

    // The empty rows below the last output are no lines of it: without them
    // one blank line stands before the marker, however short the screen was.
    QString text = kept;
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // The terminal needs CR LF to return to column 0; a bare LF would move down without returning
    // to the start of the line.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty())
        text += QStringLiteral("\r\n\r\n");
    text += QLatin1String(newConnectionLine) + QStringLiteral("\r\n");
    feedText(text);

    m_appliedTheme.reset();
    if (theme)
        applyTheme(*theme, reduceMotion);
    // Moves the view to the latest output, where the marker now sits.
    scrollToPosition(1.0);
}
