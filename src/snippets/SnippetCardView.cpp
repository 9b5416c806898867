/*
 * Builds the card for one snippet on a rounded panel: a title row whose edit and delete buttons
 * call the given callbacks, a divider, a monospaced preview of the command, and an optional
 * footer. The footer is made only when the snippet has tags or placeholders. It holds tag chips, a
 * placeholder count with an icon, and a use count once the snippet has been used at least once.
 * The static helpers produce the shown texts, so they can be checked without building a widget.
 * The card reads the snippet once in its constructor and does not follow later changes.
 */
#include "snippets/SnippetCardView.h"

#include "snippets/ElidedLabel.h"
#include "snippets/SnippetStyle.h"
#include "widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace S = SnippetStyle;

// The base is built before this widget has a palette, so the colours come from the parent's
// palette, or from a default palette when there is no parent.
SnippetCardView::SnippetCardView(CommandSnippetPtr snippet, std::function<void()> onEdit,
                                 std::function<void()> onDelete, QWidget* parent)
    : RoundedPanel(SnippetStyle::controlBackground(parent ? parent->palette() : QPalette()),
                   SnippetStyle::separator(parent ? parent->palette() : QPalette()), 10, parent)
    , m_snippet(std::move(snippet))
{
    setObjectName(QStringLiteral("snippetCard"));
    const QPalette& pal = palette();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 8, 0, 8);
    titleRow->setSpacing(4);
    // A long name ends in "…": the buttons and the card's width stay.
    auto* title = new ElidedLabel(m_snippet->title(), this);
    title->setFont(S::font(13, QFont::DemiBold));
    S::setTextColor(title, S::label(pal));
    title->setObjectName(QStringLiteral("cardTitle"));
    titleRow->addWidget(title, 1);
    m_editButton = SymbolIcon::button(SymbolIcon::Name::pencil, 14, S::secondaryLabel(pal), QStringLiteral("Edit snippet"), this);
    m_editButton->setObjectName(QStringLiteral("editSnippetButton"));
    // The callbacks are copied into the lambdas. A null callback makes its button do nothing.
    connect(m_editButton, &QToolButton::clicked, this, [onEdit] {
        if (onEdit)
            onEdit();
    });
    titleRow->addWidget(m_editButton);
    m_deleteButton = SymbolIcon::button(SymbolIcon::Name::trash, 14, S::systemRed(), QStringLiteral("Delete snippet"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteSnippetButton"));
    connect(m_deleteButton, &QToolButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    titleRow->addWidget(m_deleteButton);
    column->addLayout(titleRow);
    column->addWidget(S::divider(this));

    QLabel* preview = S::textLabel(previewText(m_snippet->content()), S::monospacedFont(12), S::secondaryLabel(pal), this);
    preview->setObjectName(QStringLiteral("cardPreview"));
    preview->setWordWrap(true);
    preview->setContentsMargins(0, 10, 0, 10);
    // The cap is three lines of the font's line spacing plus 20 for the 10-px top and bottom
    // margins. For example, a line spacing of 15 gives 3 × 15 + 20 = 65 px.
    preview->setMaximumHeight(maximumPreviewLines * QFontMetrics(preview->font()).lineSpacing() + 20);
    preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(preview);

    const QStringList tags = m_snippet->tags();
    const int placeholders = int(m_snippet->placeholders().size());
    if (!tags.isEmpty() || placeholders > 0) {
        m_footer = new QWidget(this);
        m_footer->setObjectName(QStringLiteral("cardFooter"));
        auto* footerRow = new QHBoxLayout(m_footer);
        // Only a bottom margin is set, because the preview's own 10-px bottom margin already
        // spaces the footer from the text above.
        footerRow->setContentsMargins(0, 0, 0, 10);
        footerRow->setSpacing(6);
        for (const QString& tag : shownTags(tags)) {
            QLabel* chip = S::chip(tag, 10, 6, m_footer);
            footerRow->addWidget(chip);
            m_chips.append(chip);
        }
        if (placeholders > 0) {
            const QColor accent = S::accent(pal);
            auto* braces = new QLabel(m_footer);
            braces->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::curlyBraces, 11, accent, devicePixelRatioF()));
            footerRow->addWidget(braces);
            m_placeholderLabel = S::textLabel(placeholderCountText(placeholders), S::font(10, QFont::Medium), accent, m_footer);
            m_placeholderLabel->setObjectName(QStringLiteral("placeholderCount"));
            footerRow->addWidget(m_placeholderLabel);
        }
        // The stretch pushes the use count to the right edge, after the chips and the placeholder
        // count.
        footerRow->addStretch(1);
        // Below one use the label is not created at all, so usageLabel() stays null rather than
        // holding empty text.
        if (m_snippet->usageCount() >= 1) {
            m_usageLabel = S::textLabel(usageText(m_snippet->usageCount()), S::font(10), S::tertiaryLabel(pal), m_footer);
            m_usageLabel->setObjectName(QStringLiteral("usageCount"));
            footerRow->addWidget(m_usageLabel);
        }
        column->addWidget(m_footer);
    }
}

QString SnippetCardView::placeholderCountText(int count)
{
    // Only a count of exactly 1 drops the "s", so 0 gives "0 placeholders".
    return QString::number(count) + QStringLiteral(" placeholder") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString SnippetCardView::usageText(qint64 count)
{
    if (count < 1)
        return QString();
    // U+00D7 is the multiplication sign, appended after the number.
    return QStringLiteral("Used ") + QString::number(count) + QChar(0x00D7);
}

QStringList SnippetCardView::shownTags(const QStringList& tags)
{
    // mid copes with short lists: two tags yield both, and an empty list yields none.
    return tags.mid(0, maximumTagChips);
}

QString SnippetCardView::previewText(const QString& content)
{
    const QStringList lines = content.split(QLatin1Char('\n'));
    // A trailing newline counts as an extra line. "a\nb\nc\n" splits into four parts, the last one
    // empty, so it comes back as "a\nb\nc…". Exactly three lines are returned unchanged.
    if (lines.size() <= maximumPreviewLines)
        return content;
    return lines.mid(0, maximumPreviewLines).join(QLatin1Char('\n')) + QStringLiteral("…");
}

QStringList SnippetCardView::chipTexts() const
{
    QStringList texts;
    // The texts are read back from the chip labels, in the order they were added.
    for (const QLabel* chip : m_chips)
        texts.append(chip->text());
    return texts;
}
