#pragma once

#include <QStyledItemDelegate>

// Draws one row of the snippet palette's list: a 30 × 30 tile, the title
// over the command on one line, and up to two tag chips; the highlighted row
// is tinted with the accent colour. Rows but the last end in a divider
// indented 48 px. The row reads everything from the item's roles.
class PaletteRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role {
        titleRole = Qt::DisplayRole,
        idRole = Qt::UserRole + 1, // QUuid
        contentRole,               // QString
        tagsRole,                  // QStringList
        selectedRole,              // bool
    };

    static constexpr int maximumTagChips = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
