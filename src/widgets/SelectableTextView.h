#pragma once

#include <QHash>
#include <QTextEdit>
#include <QTimer>

#include <vector>

// Plain text the user can select and copy but not edit, wrapped to the width
// it is given (at word boundaries, else anywhere, so a long command or path
// never runs out of its box) and as high as its lines. It asks for the width
// of its longest line, so a layout may let it hug its text.
//
// Text of any size costs the UI little at a time. The text is laid out once
// per width: a height asked again for a width already measured is
// remembered until the text changes, and a long text's height for another
// width is told from the area of the lines it has, not laid out again. A
// text that only grows (an answer arriving) is appended, never laid out
// again from its start, a slice at a time so that the window keeps
// answering while a long text goes in (in steps of a few milliseconds
// however dear the text is to lay out). A paragraph is laid out in blocks of
// at most blockLength characters, a run without a space in blocks half as
// long (split at a space where one is near, so only a paragraph longer than
// that shows an early line end). Only the first shownLimit characters are
// shown, with a last line that says how many more there are; text(), Select
// All and Copy still have the whole text.
class SelectableTextView : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype shownLimit = 100000;
    static constexpr int blockLength = 2048;
    // The time one slice of text may take to go in.
    static constexpr int sliceMs = 12;

    explicit SelectableTextView(const QString& text = QString(), QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The characters of text() that are in the view so far (at most shownLimit).
    qsizetype shownLength() const { return m_shownSource; }
    // What Copy puts on the clipboard: the selected characters of text()
    // as they are (the whole text when everything is selected).
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    int chromeWidth() const;
    void restart();
    // Puts the next slice of text into the document; schedules the rest.
    void feed();
    void appendSlice(QStringView slice);
    void updateNotice();
    void textChanged();
    void forgetMeasures();
    qreal idealWidth() const;

    QString m_text;
    qsizetype m_shownSource = 0;   // characters of m_text in the document
    int m_run = 0;                 // characters since the last block break
    int m_sinceSpace = 0;          // characters since the last space or block break
    bool m_afterCarriageReturn = false;
    std::vector<int> m_addedBreaks;    // positions of block breaks the text does not have
    std::vector<int> m_replacedSpaces; // positions of block breaks that stand for a space
    int m_noticeStart = -1;        // where the "more characters" line begins, or -1
    qsizetype m_stepLength = 4096; // what the next step puts in, from what the last one cost
    QTimer m_feedTimer;

    mutable QHash<int, int> m_heights; // content width -> height, for the text as it stands
    mutable qreal m_ideal = -1;        // the longest line's width, -1 when not known
    // A long text's widest paragraph start so far, and how far it was measured.
    mutable qreal m_idealMeasured = 0;
    mutable qsizetype m_idealScanned = 0;
    // The width of the start of the paragraph after m_idealScanned, and how
    // many of its characters it measured (-1: none yet).
    mutable qreal m_lastParagraphStart = 0;
    mutable qsizetype m_lastParagraphMeasured = -1;
};
