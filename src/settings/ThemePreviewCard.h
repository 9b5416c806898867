#pragma once

#include "model/TerminalTheme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A small card that shows sample terminal lines on a theme's background.
// A line with a colour of its own keeps it; one without is drawn in the
// theme's foreground.
class ThemePreviewCard : public QWidget
{
    Q_OBJECT
public:
    struct SampleLine
    {
        // No colour (an invalid one): the theme's foreground, as plain output is drawn.
        QColor color;
        QString text;
    };

    static constexpr int cardHeight = 80;

    ThemePreviewCard(const TerminalTheme& theme, const QList<SampleLine>& sampleLines, QWidget* parent = nullptr);

    const TerminalTheme& theme() const { return m_theme; }
    void setTheme(const TerminalTheme& theme);
    const QList<SampleLine>& sampleLines() const { return m_sampleLines; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalTheme m_theme;
    QList<SampleLine> m_sampleLines;
};
