#pragma once

#include <QProxyStyle>

class QAbstractButton;
class QVariantAnimation;

// Draws a button as a small translucent pill: the system font at 11 pt,
// medium weight, 10 px on the left and right and 5 px above and below the
// label, a capsule with a translucent fill and a 0.5 px outline. An accent
// pill (the selected one of a row) has accent-coloured text and an accent
// outline; the others have label-coloured text and a separator-coloured
// outline. While pressed the outline grows stronger and the whole pill fades
// to 70 %, easing out over 0.1 s both ways.
//
// One style instance serves every pill; whether a pill is the accent one is
// kept on the button, so the owner changes it with setAccent() as its
// selection changes. Colours come from the button's palette, never from a
// terminal theme. It draws push buttons (QPushButton).
class AIGlassPillStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 5;
    static constexpr qreal fontPointSize = 11;
    static constexpr qreal pressedOpacity = 0.7;
    static constexpr qreal outlineWidth = 0.5;
    static constexpr int pressAnimationMs = 100;

    // Gives the button the pill look (and its font); `accent` marks the
    // highlighted pill.
    static void apply(QAbstractButton* button, bool accent = false);
    static void setAccent(QAbstractButton* button, bool accent);
    static bool isAccent(const QAbstractButton* button);

    // The outline's opacity for a pill in the given state.
    static qreal outlineOpacity(bool accent, bool pressed);
    // How far the button is into its pressed look, 0 (released) to 1
    // (pressed); moves over pressAnimationMs after a press or release.
    static qreal pressProgress(const QAbstractButton* button);

    // The shared instance (made on first use, owned by the application).
    static AIGlassPillStyle* instance();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    AIGlassPillStyle();
    static QVariantAnimation* animationOf(const QAbstractButton* button);
};
