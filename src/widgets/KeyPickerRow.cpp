/*
 * Keeps a combo box with a prompt row and then the keys, plus an import button that is shown only
 * when a presenter is set. setKeys rebuilds the rows and records the listed ids. importKey gives
 * the presenter a callback that rereads the store through loadKeys and compares the keys against
 * those ids to find the new one. The static helpers order keys and settle a sheet's selection
 * before setKeys.
 */
#include "widgets/KeyPickerRow.h"

#include "model/SSHKeyStore.h"
#include "platform/FutureWatch.h"

#include <QCollator>
#include <QComboBox>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

KeyPickerRow::KeyPickerRow(QWidget* parent)
    : QWidget(parent)
    , m_picker(new QComboBox(this))
    , m_importButton(new QPushButton(QStringLiteral("Import Key…"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker->setObjectName(QStringLiteral("keyPicker"));
    layout->addWidget(m_picker);
    m_importButton->setObjectName(QStringLiteral("importKeyButton"));
    m_importButton->setAutoDefault(false);
    layout->addWidget(m_importButton, 0, Qt::AlignLeft);
    m_importButton->setVisible(false);
    // The item data is invalid only on the prompt row, which reports no key.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_picker->itemData(index);
        Q_EMIT keyChosen(data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt);
    });
    connect(m_importButton, &QPushButton::clicked, this, &KeyPickerRow::importKey);
}

void KeyPickerRow::setImportPresenter(KeyImportPresenter presenter, SSHKeyStore& store)
{
    m_presenter = std::move(presenter);
    m_store = &store;
    m_importButton->setVisible(bool(m_presenter));
}

void KeyPickerRow::setKeys(const QList<SSHKey>& keys, const std::optional<QUuid>& selected)
{
    m_picker->clear();
    m_listedIDs.clear();
    // Row 0 is always the prompt and keys start at row 1, so index 0 means no key is chosen.
    m_picker->addItem(keys.isEmpty() ? QStringLiteral("No keys yet") : QStringLiteral("Choose a key"));
    int current = 0;
    for (const SSHKey& key : keys) {
        m_picker->addItem(keyTitle(key), key.id());
        m_listedIDs.append(key.id());
        if (selected && key.id() == *selected)
            current = m_picker->count() - 1;
    }
    // A selected id that is not among the keys sets index -1, which leaves the combo blank rather
    // than showing the prompt.
    if (selected && current == 0)
        current = -1;
    m_picker->setCurrentIndex(current);
}

void KeyPickerRow::importKey()
{
    if (!m_presenter || !m_store)
        return;
    m_presenter(window(), [this] {
        // `before` copies the ids listed at this moment, so a later setKeys cannot change what
        // counts as new. The first key missing from that copy is taken as the imported one, or
        // none if every key was already listed.
        return loadKeys(this, *m_store, [this, before = m_listedIDs](QList<SSHKey> keys) {
            std::optional<QUuid> imported;
            for (const SSHKey& key : keys) {
                if (!before.contains(key.id())) {
                    imported = key.id();
                    break;
                }
            }
            Q_EMIT keysImported(std::move(keys), imported);
        });
    });
}

QString KeyPickerRow::keyTitle(const SSHKey& key)
{
    return key.name() + QStringLiteral(" (") + SSHKey::keyTypeRawValue(key.keyType()).toUpper()
        + QLatin1Char(')');
}

void KeyPickerRow::sortByName(QList<SSHKey>& keys)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(keys.begin(), keys.end(), [&collator](const SSHKey& a, const SSHKey& b) {
        return collator.compare(a.name(), b.name()) < 0;
    });
}

void KeyPickerRow::takeKeys(QList<SSHKey> keys, const std::optional<QUuid>& select, QList<SSHKey>& listed,
                            std::optional<QUuid>& selected)
{
    // An explicit select overrides the current selection; otherwise an earlier selection is kept,
    // and only when there is none does the first sorted key become selected.
    if (select)
        selected = select;
    sortByName(keys);
    listed = std::move(keys);
    if (!selected && !listed.isEmpty())
        selected = listed.first().id();
}

QFuture<void> KeyPickerRow::loadKeys(QObject* context, SSHKeyStore& store, std::function<void(QList<SSHKey>)> apply)
{
    // The promise finishes after apply runs, or without apply when the store reports failure, so
    // the presenter awaiting it can close the sheet.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    FutureWatch::onFinished(context, store.keys(),
                            [promise, apply = std::move(apply)](QFuture<QList<SSHKey>> keys) {
                                if (!FutureWatch::failure(keys))
                                    apply(keys.result());
                                promise->finish();
                            });
    return promise->future();
}
