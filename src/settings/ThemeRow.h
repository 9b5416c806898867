#pragma once

#include "model/TerminalTheme.h"

#include <QAbstractButton>

#include <functional>

// One theme in the theme list: a small swatch with "$ ls" in the theme's own
// colours, the theme's name and, on the selected theme, a check mark. A
// click (or Space or Return while it has the focus) runs `onTap`.
class ThemeRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int swatchWidth = 56;
    static constexpr int swatchHeight = 34;

    ThemeRow(const TerminalTheme& theme, bool isSelected, std::function<void()> onTap, QWidget* parent = nullptr);

    const TerminalTheme& theme() const { return m_theme; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A theme colour from its channels, kept within 0 to 1, fully opaque.
    static QColor opaqueColor(float red, float green, float blue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TerminalTheme m_theme;
    bool m_isSelected;
    std::function<void()> m_onTap;
};
