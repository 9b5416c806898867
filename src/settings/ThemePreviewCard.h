#pragma once

#include "model/TerminalTheme.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// A small card that shows sample terminal lines on a theme's background.
// Only the background comes from the theme: each line keeps its own colour.
class ThemePreviewCard : public QWidget
{
    Q_OBJECT
public:
    struct SampleLine
    {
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
