#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// The top of a sheet: a 40 × 40 badge beside a bold title over a secondary
// subtitle. The caller adds `layout` to the sheet and sets the badge.
struct SheetHeader
{
    SheetHeader(const QString& title, const QString& subtitle, QWidget* parent);

    // A 40 × 40 badge: the icon on a rounded square tinted with the accent colour.
    static QPixmap badge(const QIcon& icon, const QColor& accent, qreal dpr);

    QHBoxLayout* layout;
    QLabel* icon;
    QLabel* title;
    QLabel* subtitle;
};
