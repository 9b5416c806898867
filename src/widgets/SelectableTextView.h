#pragma once

#include <QTextEdit>

// Plain text the user can select and copy but not edit, wrapped to the width
// it is given (at word boundaries, else anywhere, so a long command or path
// never runs out of its box) and as high as its lines. It asks for the width
// of its longest line, so a layout may let it hug its text.
class SelectableTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit SelectableTextView(const QString& text = QString(), QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int chromeWidth() const;
};
