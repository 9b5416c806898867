#pragma once

#include "model/SSHKey.h"
#include "widgets/KeyImportPresenter.h"

#include <QFuture>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class SSHKeyStore;

// A key picker ("keyPicker") with an "Import Key…" button ("importKeyButton")
// under it, in one row of a sheet's form.
class KeyPickerRow : public QWidget
{
    Q_OBJECT
public:
    explicit KeyPickerRow(QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QPushButton* importButton() const { return m_importButton; }

    // Fills the picker with a prompt row, then the keys (each with its id as
    // item data), and selects the selected key. A selected key that is no
    // longer listed stays selected, shown as no row.
    void setKeys(const QList<SSHKey>& keys, const std::optional<QUuid>& selected);

    // "name (TYPE)", as a key is listed in the picker.
    static QString keyTitle(const SSHKey& key);

    // Sorts keys by name, case-insensitively in the user's locale; keys of the
    // same name keep their order.
    static void sortByName(QList<SSHKey>& keys);

    // Shows the key import sheet over `sheet` with `presenter`. Once a key is
    // stored the store's keys are read again and handed to `apply` with the
    // key the row did not list before: the imported one, for the sheet to
    // select. Does nothing without a presenter.
    void importKey(const KeyImportPresenter& presenter, QWidget* sheet, SSHKeyStore& store,
                   std::function<void(QList<SSHKey> keys, std::optional<QUuid> imported)> apply);

    // Reads the store's keys and hands them to `apply` on the context's
    // thread; a store that fails hands over nothing. The future finishes once
    // that is done, and is cancelled when the context goes first.
    static QFuture<void> loadKeys(QObject* context, SSHKeyStore& store, std::function<void(QList<SSHKey>)> apply);

private:
    QComboBox* m_picker;
    QPushButton* m_importButton;
    QList<QUuid> m_listedIDs;
};
