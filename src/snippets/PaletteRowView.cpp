/*
 * Draws each snippet row of a palette list from the model's title, content, tags and selected
 * roles. A row shows an icon tile, the title wrapping above a one-line elided command, up to
 * maximumTagChips tags as chips at the trailing edge, and a divider below every row but the last.
 * sizeHint and paint share the textWidth, titleRect and font helpers, so the measured title height
 * matches the wrapped title that is drawn.
 */
#include "snippets/PaletteRowView.h"

#include "snippets/SnippetStyle.h"
#include "widgets/SymbolIcon.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace S = SnippetStyle;

namespace {

constexpr int horizontalInset = 12;
constexpr int verticalInset = 9;
constexpr int tileSize = 30;
constexpr int gap = 12;
constexpr int chipGap = 4;
constexpr int dividerIndent = 48;

QFont titleFont()
{
    return S::font(13, QFont::Medium);
}

QFont contentFont()
{
    return S::monospacedFont(11);
}

QFont chipFont()
{
    return S::font(9, QFont::Medium);
}

QSize chipSize(const QString& tag)
{
    const QFontMetrics metrics(chipFont());
    // A chip is its text plus 5 px on each side and 2 px above and below.
    return {metrics.horizontalAdvance(tag) + 10, metrics.height() + 4};
}

int chipsWidth(const QStringList& tags)
{
    int width = 0;
    // Only the first maximumTagChips tags count, matching the loop in paint. For example, chips of
    // 30 and 40 px give 30 + 4 + 40 = 74.
    const int shown = std::min<int>(tags.size(), PaletteRowView::maximumTagChips);
    for (int i = 0; i < shown; ++i)
        width += chipSize(tags.at(i)).width() + (i > 0 ? chipGap : 0);
    return width;
}

int rowWidth(const QStyleOptionViewItem& option)
{
    // The view's viewport width is used when there is one. Otherwise the option's width is used,
    // and 480 when that is not positive.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width() > 0 ? option.rect.width() : 480;
}

// The width left to the title and command between the tile and the chips.
int textWidth(int rowWidth, const QStringList& tags)
{
    const int chips = chipsWidth(tags);
    // A 480 px row with no tags leaves 480 − 24 − 30 − 12 = 414 px, and with 74 px of chips 414 −
    // 74 − 12 = 328. The floor of 40 keeps wrapping measurable on very narrow rows.
    return std::max(40, rowWidth - 2 * horizontalInset - tileSize - gap - (chips > 0 ? chips + gap : 0));
}

QRect titleRect(int width, const QString& title)
{
    // The near-unbounded height limits the returned rect only by wrapping, so its height is the
    // wrapped title's.
    return QFontMetrics(titleFont()).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, title);
}

} // namespace

QSize PaletteRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = rowWidth(option);
    const QStringList tags = index.data(tagsRole).toStringList();
    // The 2 px gap matches the one paint puts between the title and the command.
    const int text = titleRect(textWidth(width, tags), index.data(titleRole).toString()).height() + 2
                     + QFontMetrics(contentFont()).height();
    // The extra pixel is the divider line. A 33 px text block gives 18 + 33 + 1 = 52, and any
    // shorter block still gets 18 + 30 + 1 = 49 from the tile.
    return {width, 2 * verticalInset + std::max(tileSize, text) + 1};
}

void PaletteRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    const bool selected = index.data(selectedRole).toBool();
    const QRect row = option.rect;
    const QString title = index.data(titleRole).toString();
    const QString content = index.data(contentRole).toString();
    const QStringList tags = index.data(tagsRole).toStringList();

    // save/restore returns the shared painter to its earlier pens, fonts and hints for the next
    // item.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected)
        painter->fillRect(row, S::withOpacity(S::accent(palette), 0.10));

    // The tile, centred on the row's height.
    const int body = row.height() - 1;
    const QRectF tile(row.left() + horizontalInset, row.top() + (body - tileSize) / 2.0, tileSize, tileSize);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    painter->fillPath(tilePath, selected ? S::accent(palette) : S::quaternaryFill(palette));
    const QPixmap symbol = SymbolIcon::pixmap(SymbolIcon::Name::chevronSquare, 15,
                                                 selected ? QColor(Qt::white) : S::tertiaryLabel(palette),
                                                 painter->device()->devicePixelRatioF());
    // Offsetting by 7.5 px, half of the 15 px symbol, centres it on the tile.
    painter->drawPixmap(QPointF(tile.center().x() - 7.5, tile.center().y() - 7.5), symbol);

    // Title (may wrap) over the command (one line, elided).
    const int width = textWidth(row.width(), tags);
    const QRect titleBox = titleRect(width, title);
    const int contentHeight = QFontMetrics(contentFont()).height();
    const int textHeight = titleBox.height() + 2 + contentHeight;
    const int textLeft = int(tile.right()) + gap;
    // The title and command are centred together as one block inside the body.
    const int textTop = row.top() + (body - textHeight) / 2;
    painter->setFont(titleFont());
    painter->setPen(S::label(palette));
    painter->drawText(QRect(textLeft, textTop, width, titleBox.height()), Qt::TextWordWrap | Qt::AlignLeft, title);
    painter->setFont(contentFont());
    painter->setPen(S::secondaryLabel(palette));
    QString oneLine = content;
    // Line feeds become spaces so a multi-line command reads as one line before elision.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = QFontMetrics(contentFont()).elidedText(oneLine, Qt::ElideRight, width);
    painter->drawText(QRect(textLeft, textTop + titleBox.height() + 2, width, contentHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);

    // The first two tags as chips at the trailing edge.
    int chipLeft = row.right() - horizontalInset - chipsWidth(tags) + 1;
    painter->setFont(chipFont());
    for (int i = 0; i < std::min<int>(tags.size(), maximumTagChips); ++i) {
        const QSize size = chipSize(tags.at(i));
        const QRectF chip(chipLeft, row.top() + (body - size.height()) / 2.0, size.width(), size.height());
        QPainterPath capsule;
        capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->fillPath(capsule, S::quaternaryFill(palette));
        painter->setPen(S::tertiaryLabel(palette));
        painter->drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, tags.at(i));
        chipLeft += size.width() + chipGap;
    }

    // Every row but the last gets a divider, indented 48 px and drawn on the row's bottom pixel.
    if (index.row() + 1 < index.model()->rowCount(index.parent()))
        painter->fillRect(QRect(row.left() + dividerIndent, row.bottom(), row.width() - dividerIndent, 1),
                          S::separator(palette));
    painter->restore();
}
