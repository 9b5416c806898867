/*
 * Free helpers that build the shared pieces of the connection and key sheets: secondary labels, a
 * tinted header badge, the header and footer layouts, and a key picker row with an import button.
 * Key data passes through three of them in turn: loadKeysInto reads the store asynchronously and
 * hands the list to a callback, which can sort it with sortKeysByName and show it with
 * fillKeyPicker, whose rows are titled by keyTitle. The helpers keep no state. Created widgets get
 * the given parent, but the layouts returned by sheetHeader and sheetFooter stay unattached until
 * the caller adds them.
 */
#include "connections/SheetParts.h"

#include "platform/FutureWatch.h"
#include "model/SSHKeyStore.h"

#include <QCollator>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The label's own palette copy gets the placeholder colour, so the parent's palette is left as
    // it was.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QPixmap headerBadge(const QIcon& icon, const QColor& accent, qreal dpr)
{
    // The pixmap is 40 × 40 logical pixels at the device ratio, so at dpr 2 it holds 80 × 80
    // device pixels while painting still uses 0..40 coordinates.
    QPixmap pixmap(QSize(40, 40) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    // The square is a 12% tint of the accent under a fully opaque icon.
    fill.setAlphaF(0.12);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 40, 40), 9, 9);
    painter.fillPath(path, fill);
    // The 24 × 24 icon is centred, with 8 logical pixels on each side (8 + 24 + 8 = 40).
    icon.paint(&painter, QRect(8, 8, 24, 24));
    return pixmap;
}

void sortKeysByName(QList<SSHKey>& keys)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps names that compare equal, such as "Work" and "work", in their incoming
    // order.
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
    // Row 0 is always a prompt with no item data, so key rows start at index 1 and itemData of the
    // prompt is an invalid QVariant.
    picker->addItem(keys.isEmpty() ? QStringLiteral("No keys yet") : QStringLiteral("Choose a key"));
    int current = 0;
    for (const SSHKey& key : keys) {
        picker->addItem(keyTitle(key), key.id());
        if (selected && key.id() == *selected)
            current = picker->count() - 1;
    }
    // If the selected id is not among the keys, current is still 0. Setting it to -1 then shows no
    // row instead of the prompt. With no selection at all, the prompt row 0 stays current.
    if (selected && current == 0)
        current = -1;
    picker->setCurrentIndex(current);
}

QFuture<void> loadKeysInto(QObject* context, SSHKeyStore& store, std::function<void(QList<SSHKey>)> apply)
{
    // The promise is shared so that it lives on inside the callback after this function returns,
    // and the returned future follows it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    FutureWatch::onFinished(context, store.keys(),
                            [promise, apply = std::move(apply)](QFuture<QList<SSHKey>> keys) {
                                // On failure apply is skipped, but the promise still finishes, so
                                // anyone waiting on the future is released either way.
                                if (!FutureWatch::failure(keys))
                                    apply(keys.result());
                                promise->finish();
                            });
    return promise->future();
}

SheetHeader sheetHeader(const QString& title, const QString& subtitle, QWidget* parent)
{
    SheetHeader header;
    header.layout = new QHBoxLayout;
    header.layout->setContentsMargins(20, 18, 20, 6);
    header.layout->setSpacing(12);
    // An empty label sized for a headerBadge pixmap, which the caller sets.
    header.icon = new QLabel(parent);
    header.icon->setFixedSize(40, 40);
    header.layout->addWidget(header.icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    header.title = new QLabel(title, parent);
    QFont titleFont = header.title->font();
    titleFont.setBold(true);
    header.title->setFont(titleFont);
    header.subtitle = secondaryLabel(subtitle, parent);
    titles->addWidget(header.title);
    titles->addWidget(header.subtitle);
    // Stretch 1 lets the titles take the width left over beside the fixed 40-pixel icon.
    header.layout->addLayout(titles, 1);
    return header;
}

QHBoxLayout* sheetFooter(QVBoxLayout* root, QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    root->addWidget(divider);
    // The footer is returned unattached; the caller fills it and adds it to root below the
    // divider.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(10);
    return footer;
}

// The out-parameters receive the new picker and button, both children of the returned row, so the
// caller can connect to them.
QWidget* keyPickerRow(QWidget* parent, QComboBox** picker, QPushButton** importButton)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    *picker = new QComboBox(row);
    (*picker)->setObjectName(QStringLiteral("keyPicker"));
    layout->addWidget(*picker);
    *importButton = new QPushButton(QStringLiteral("Import Key…"), row);
    (*importButton)->setObjectName(QStringLiteral("importKeyButton"));
    (*importButton)->setAutoDefault(false);
    layout->addWidget(*importButton, 0, Qt::AlignLeft);
    return row;
}
