#include "connections/SheetParts.h"

#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QPixmap headerBadge(const QIcon& icon, const QColor& accent, qreal dpr)
{
    QPixmap pixmap(QSize(40, 40) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 40, 40), 9, 9);
    painter.fillPath(path, fill);
    icon.paint(&painter, QRect(8, 8, 24, 24));
    return pixmap;
}

void sortKeysByName(QList<SSHKey>& keys)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(keys.begin(), keys.end(), [&collator](const SSHKey& a, const SSHKey& b) {
        return collator.compare(a.name(), b.name()) < 0;
    });
}

QString keyTitle(const SSHKey& key)
{
    return key.name() + QStringLiteral(" (") + SSHKey::keyTypeRawValue(key.keyType()).toUpper()
        + QLatin1Char(')');
}

void fillKeyPicker(QComboBox* picker, const QList<SSHKey>& keys, const std::optional<QUuid>& selected)
{
    picker->clear();
    picker->addItem(keys.isEmpty() ? QStringLiteral("No keys yet") : QStringLiteral("Choose a key"));
    int current = 0;
    for (const SSHKey& key : keys) {
        picker->addItem(keyTitle(key), key.id());
        if (selected && key.id() == *selected)
            current = picker->count() - 1;
    }
    if (selected && current == 0)
        current = -1;
    picker->setCurrentIndex(current);
}
