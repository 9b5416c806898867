#pragma once

#include <QPlainTextEdit>

// The assistant's text field for a request: plain text, no frame of its own,
// growing from one line to `maximumLines` and scrolling beyond. Return (and
// Enter) submit; Shift+Return starts a new line.
class PromptField : public QPlainTextEdit
{
    Q_OBJECT
public:
    PromptField(const QString& placeholder, int maximumLines, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // The text without leading and trailing white space and line breaks.
    QString trimmedText() const { return toPlainText().trimmed(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitted();
    void focusChanged(bool focused);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int heightForLines(int lines) const;

    int m_maximumLines;
};
