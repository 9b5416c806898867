/*
 * Builds a card with a command in a monospaced, selectable view over a faint rounded box, and
 * below it a row of Run, Insert and Copy buttons that each call an action supplied by the owner.
 * The card paints its own rounded background and hairline border. Button icons come from a shared
 * cache keyed by symbol and colour, and updateColors applies the accent palette and icons again
 * whenever the palette changes.
 */
#include "assistant/SuggestedCommandCard.h"

#include "widgets/SelectableTextView.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHash>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The command's box: a light fill with rounded corners behind the text.
class CommandBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box is the window text colour at 7% opacity, so it darkens a light background and
        // lightens a dark one.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

QPushButton* makeButton(const QString& title, const QString& help, std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setToolTip(help);
    // An icon-only button such as Copy uses its help text as its accessible name.
    button->setAccessibleName(title.isEmpty() ? help : title);
    button->setAutoDefault(false);
    button->setIconSize(QSize(12, 12));
    button->setCursor(Qt::PointingHandCursor);
    // The action is moved into the slot; a null action makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// The buttons' symbols, drawn once per colour and shared by every card: an
// answer's many cards cost one set of pictures, not one each.
QIcon cardSymbol(SymbolIcon::Name name, const QColor& color)
{
    // Keyed by symbol and the colour's full RGBA value, so the same symbol in two colours takes
    // two entries.
    static QHash<QPair<int, QRgb>, QIcon> drawn;
    const QPair<int, QRgb> key(int(name), color.rgba());
    auto found = drawn.constFind(key);
    if (found == drawn.cend()) {
        // Once there are more than 64 entries, the whole cache is emptied before the new icon goes
        // in; no single entry is evicted.
        if (drawn.size() > 64) // colours come from a few palettes; never grows without end
            drawn.clear();
        found = drawn.insert(key, SymbolIcon::icon(name, color));
    }
    return *found;
}

} // namespace

SuggestedCommandCard::SuggestedCommandCard(const QString& command, std::function<void()> onInsert,
                                           std::function<void()> onCopy, std::function<void()> onRun,
                                           QWidget* parent)
    : QFrame(parent)
    , m_command(command)
{
    setObjectName(QStringLiteral("suggestedCommandCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    auto* box = new CommandBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    m_commandView = new SelectableTextView(command, box);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-pitch font at the card's own point size, so the command matches the size
    // of the surrounding text.
    mono.setPointSizeF(font().pointSizeF());
    m_commandView->setFont(mono);
    m_commandView->setAccessibleName(command);
    boxLayout->addWidget(m_commandView);
    column->addWidget(box);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_run = makeButton(QStringLiteral("Run"), QStringLiteral("Run in the terminal"), std::move(onRun), this);
    m_run->setObjectName(QStringLiteral("runButton"));
    m_insert = makeButton(QStringLiteral("Insert"), QStringLiteral("Type into the terminal without running"),
                          std::move(onInsert), this);
    m_copy = makeButton(QString(), QStringLiteral("Copy"), std::move(onCopy), this);
    row->addWidget(m_run);
    row->addWidget(m_insert);
    row->addWidget(m_copy);
    row->addStretch(1);
    column->addLayout(row);

    // Icons are set before measuring because they change the buttons' size hints.
    updateColors();
    // An icon-only button is a pixel lower than one with a title: one height for the row.
    const int height = qMax(m_run->sizeHint().height(), m_copy->sizeHint().height());
    for (QPushButton* button : {m_run, m_insert, m_copy})
        button->setFixedHeight(height);
}

void SuggestedCommandCard::updateColors()
{
    const QPalette base = palette();
    // Run is the prominent button: filled with the accent colour.
    QPalette prominent = base;
    prominent.setColor(QPalette::Button, base.color(QPalette::Highlight));
    prominent.setColor(QPalette::ButtonText, base.color(QPalette::HighlightedText));
    m_run->setPalette(prominent);
    // Run's icon uses the highlighted-text colour so it stands out on the accent fill; Insert and
    // Copy use the ordinary button text colour.
    m_run->setIcon(cardSymbol(SymbolIcon::Name::playFill, base.color(QPalette::HighlightedText)));
    const QColor text = base.color(QPalette::ButtonText);
    m_insert->setIcon(cardSymbol(SymbolIcon::Name::textInsert, text));
    m_copy->setIcon(cardSymbol(SymbolIcon::Name::docOnDoc, text));
}

void SuggestedCommandCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.18);
    // A 0.5 px pen at 18% opacity; the 0.25 px inset keeps the whole stroke inside the widget, so
    // no edge is clipped.
    painter.setPen(QPen(separator, 0.5));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
}

void SuggestedCommandCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Skipped until the buttons exist, because updateColors uses them.
    if (event->type() == QEvent::PaletteChange && m_run)
        updateColors();
}
