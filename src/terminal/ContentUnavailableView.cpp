/*
 * Builds a centred placeholder: a symbol, a large title, a wrapped description and a row of
 * buttons, stacked between two stretches so the group stays in the middle of any height. Colours
 * are applied in refreshColors, which runs at construction, on every palette or style change and
 * after setFillColor, so the icon pixmap and the label palettes follow the widget's current text
 * colour.
 */
#include "terminal/ContentUnavailableView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(SymbolIcon::Name symbol, const QString& title,
                                               const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setAccessibleName(QString());
    outer->addWidget(m_icon);
    outer->addSpacing(10);

    m_title = new QLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    outer->addWidget(m_title);
    outer->addSpacing(4);

    m_description = new QLabel(description, this);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // A wrapped label in a centring layout gets neither a sensible width nor
    // the height its lines need: give it both.
    const int textWidth = std::min(420, m_description->fontMetrics().horizontalAdvance(description) + 8);
    // The width is the text's single-line advance plus 8, capped at 420: a description 300 pixels
    // long gets 308 and stays on one line, one 600 long gets 420 and wraps, and the minimum height
    // is then computed for that width.
    m_description->setFixedWidth(textWidth);
    m_description->setMinimumHeight(m_description->heightForWidth(textWidth));
    m_description->setVisible(!description.isEmpty());
    outer->addWidget(m_description, 0, Qt::AlignHCenter);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    // The row starts as two stretches; addButton inserts between them, so the buttons stay centred
    // as a group.
    m_buttonRow->addStretch(1);
    m_buttonRow->addStretch(1);
    outer->addSpacing(14);
    outer->addLayout(m_buttonRow);
    outer->addStretch(1);

    refreshColors();
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}

QPushButton* ContentUnavailableView::addButton(const QString& text)
{
    // With the two stretches in place the first button goes in at index 1 (count 2 less one), the
    // second at index 2, after the first, and so on.
    auto* button = new QPushButton(text, this);
    button->setMinimumSize(button->sizeHint() + QSize(16, 6));
    // Before the trailing stretch, after the buttons already there.
    m_buttonRow->insertWidget(m_buttonRow->count() - 1, button);
    m_buttons.append(button);
    return button;
}

void ContentUnavailableView::setFillColor(const QColor& color)
{
    m_fill = color;
    // Auto-fill makes the palette's Window colour paint behind the labels; the text colour is set
    // light because the fill does not follow the light or dark appearance.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    pal.setColor(QPalette::WindowText, QColor(236, 236, 236));
    setPalette(pal);
    refreshColors();
}

void ContentUnavailableView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Both changes can alter the text colour that the icon and labels derive from, so they are
    // re-derived after the base handling.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshColors();
}

void ContentUnavailableView::refreshColors()
{
    const QColor text = palette().color(QPalette::WindowText);
    QColor secondary = text;
    // Secondary text is the main text colour at 70% opacity over a fill and 60% otherwise; the
    // icon is drawn at 48 pixels in that colour for the widget's device pixel ratio.
    secondary.setAlphaF(m_fill ? 0.7 : 0.6);
    m_icon->setPixmap(SymbolIcon::pixmap(m_symbol, 48, secondary, devicePixelRatioF()));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, text);
    m_title->setPalette(titlePalette);
    QPalette descriptionPalette = m_description->palette();
    descriptionPalette.setColor(QPalette::WindowText, secondary);
    m_description->setPalette(descriptionPalette);
}
