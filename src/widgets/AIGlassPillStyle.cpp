/*
 * Draws push buttons as translucent rounded capsules with an outline and centred icon and text, in
 * a plain or accent look. apply() installs one shared style instance on a button and keeps the
 * accent flag as a dynamic property on it. polish() gives each button its font, hover tracking and
 * a child animation that runs between 0 (released) and 1 (pressed), driven by the button's pressed
 * and released signals. drawControl() reads that value on every repaint to blend opacity and
 * outline strength, and unpolish() deletes the animation.
 */
#include "widgets/AIGlassPillStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QVariantAnimation>

namespace {

const char* const accentProperty = "aiGlassPillAccent";
const QString animationName = QStringLiteral("aiGlassPillPress");

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the colour's own alpha instead of replacing it: alpha 0.8 with a factor of 0.55 gives
    // 0.44.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * color.alphaF()));
    return color;
}

qreal mix(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

} // namespace

AIGlassPillStyle::AIGlassPillStyle() = default;

AIGlassPillStyle* AIGlassPillStyle::instance()
{
    // QPointer clears itself if the instance is deleted, for example along with qApp's children,
    // so the next call builds a new instance instead of returning a dangling pointer.
    static QPointer<AIGlassPillStyle> shared;
    if (!shared) {
        shared = new AIGlassPillStyle();
        shared->setParent(qApp);
    }
    return shared;
}

void AIGlassPillStyle::apply(QAbstractButton* button, bool accent)
{
    if (!button)
        return;
    // The flag is set before the style so that polishing and the first paint already see it.
    button->setProperty(accentProperty, accent);
    if (button->style() != instance())
        button->setStyle(instance());
    // Polishing may come later (when the button is first shown).
    button->ensurePolished();
    button->update();
}

void AIGlassPillStyle::setAccent(QAbstractButton* button, bool accent)
{
    // An unchanged flag returns early and causes no repaint.
    if (!button || isAccent(button) == accent)
        return;
    button->setProperty(accentProperty, accent);
    button->update();
}

bool AIGlassPillStyle::isAccent(const QAbstractButton* button)
{
    return button && button->property(accentProperty).toBool();
}

qreal AIGlassPillStyle::outlineOpacity(bool accent, bool pressed)
{
    // Accent buttons run from 0.45 to 0.8, plain ones from 0.35 to 0.6; drawControl() blends
    // between the two ends.
    if (accent)
        return pressed ? 0.8 : 0.45;
    return pressed ? 0.6 : 0.35;
}

QVariantAnimation* AIGlassPillStyle::animationOf(const QAbstractButton* button)
{
    // The animation is found by object name among direct children, so its presence shows that
    // polish() has already prepared this button.
    return button ? button->findChild<QVariantAnimation*>(animationName, Qt::FindDirectChildrenOnly) : nullptr;
}

qreal AIGlassPillStyle::pressProgress(const QAbstractButton* button)
{
    if (QVariantAnimation* animation = animationOf(button))
        return animation->currentValue().toReal();
    // A button without an animation, such as one not yet polished, is fully pressed or fully
    // released depending on whether it is down.
    return button && button->isDown() ? 1.0 : 0.0;
}

void AIGlassPillStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // An existing animation means the button is already set up, so polishing it again adds no
    // second animation and no duplicate connections.
    if (!button || animationOf(button))
        return;
    QFont font = button->font();
    font.setPointSizeF(fontPointSize);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    button->setAttribute(Qt::WA_Hover);

    auto* animation = new QVariantAnimation(button);
    animation->setObjectName(animationName);
    animation->setDuration(pressAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setStartValue(0.0);
    // Start and end values are both 0, so the button reads as released until the first press.
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, button, [button] { button->update(); });
    // From wherever the look is now towards pressed or released.
    auto animateTo = [animation](qreal target) {
        // The value is read before stop() so a release in mid-press runs from where it was;
        // released at 0.4, it animates from 0.4 to 0 instead of jumping.
        const qreal now = animation->currentValue().toReal();
        animation->stop();
        animation->setStartValue(now);
        animation->setEndValue(target);
        animation->start();
    };
    // The animation is the connections' context, so they are dropped when unpolish() deletes it.
    QObject::connect(button, &QAbstractButton::pressed, animation, [animateTo] { animateTo(1.0); });
    QObject::connect(button, &QAbstractButton::released, animation, [animateTo] { animateTo(0.0); });
}

void AIGlassPillStyle::unpolish(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        delete animationOf(button);
    QProxyStyle::unpolish(widget);
}

QSize AIGlassPillStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                         const QSize& contentsSize, const QWidget* widget) const
{
    if (type == CT_PushButton)
        return contentsSize + QSize(2 * horizontalPadding, 2 * verticalPadding);
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

void AIGlassPillStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool accent = isAccent(button);
    // A widget that is not a button takes its press state from State_Sunken.
    const qreal progress = button ? pressProgress(button) : ((option->state & State_Sunken) ? 1.0 : 0.0);
    const QPalette::ColorGroup group =
        (option->state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette& palette = option->palette;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(mix(1.0, pressedOpacity, progress));

    // The capsule is inset by half the outline width because the stroke is centred on the path and
    // must stay inside option->rect.
    const QRectF bounds = QRectF(option->rect).adjusted(outlineWidth / 2, outlineWidth / 2,
                                                       -outlineWidth / 2, -outlineWidth / 2);
    // A radius of half the height makes both ends fully round.
    const qreal radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);

    // A thin, translucent backing that lets the window show through.
    painter->fillPath(capsule, withAlpha(palette.color(group, QPalette::Base), 0.55));

    const QColor accentColor = palette.color(group, QPalette::Highlight);
    const QColor separatorColor = palette.color(group, QPalette::Mid);
    // For an accent button at progress 0.5 this gives 0.45 + (0.8 - 0.45) * 0.5 = 0.625.
    const qreal outline = mix(outlineOpacity(accent, false), outlineOpacity(accent, true), progress);
    QPen pen(withAlpha(accent ? accentColor : separatorColor, outline), outlineWidth);
    // Keyboard focus replaces the outline with a stronger accent pen so focus stays visible.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        pen = QPen(withAlpha(accentColor, 0.9), 1.5);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(capsule);

    // On a dark window the accent is lightened so its text stays readable.
    const bool darkWindow = palette.color(group, QPalette::Window).lightness() < 128;
    const QColor accentText = darkWindow ? accentColor.lighter(145) : accentColor;
    const QColor textColor = accent ? accentText : palette.color(group, QPalette::ButtonText);
    QRect content = option->rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // The icon and the text are centred as one group. With a content width of 100, a 16-pixel
    // icon, 4 pixels of spacing and 40 pixels of text, the total is 60: the icon starts 20 pixels
    // in, and the text starts at 40 and is 40 wide.
    if (!buttonOption->icon.isNull()) {
        const QSize iconSize = buttonOption->iconSize;
        const int textWidth = option->fontMetrics.horizontalAdvance(buttonOption->text);
        const int spacing = buttonOption->text.isEmpty() ? 0 : 4;
        const int total = iconSize.width() + spacing + textWidth;
        const int left = content.left() + (content.width() - total) / 2;
        const QRect iconRect(left, content.top() + (content.height() - iconSize.height()) / 2,
                             iconSize.width(), iconSize.height());
        buttonOption->icon.paint(painter, iconRect, Qt::AlignCenter,
                                 (option->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(iconRect.right() + 1 + spacing);
        content.setWidth(textWidth);
    }
    painter->setPen(textColor);
    // The widget's font carries the size and weight that polish() set.
    painter->setFont(widget ? widget->font() : painter->font());
    painter->drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, buttonOption->text);
    painter->restore();
}
