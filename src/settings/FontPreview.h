#pragma once

#include <QWidget>

class ThemeStore;

// A sample prompt line in the terminal's font and size, in the selected
// theme's foreground on its background, on a rounded rectangle the width of
// its row. It follows the theme store.
class FontPreview : public QWidget
{
    Q_OBJECT
public:
    static inline const QString sampleText = QStringLiteral("user@host:~$ ls -la");

    explicit FontPreview(ThemeStore& themeStore, QWidget* parent = nullptr);

    QFont previewFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void themeChanged();

    ThemeStore& m_themeStore;
};
