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

    // A sheet taking the store's keys: `listed` becomes `keys` sorted by name;
    // `select`, when given, becomes `selected`; with none selected yet, the
    // first key is.
    static void takeKeys(QList<SSHKey> keys, const std::optional<QUuid>& select, QList<SSHKey>& listed,
                         std::optional<QUuid>& selected);

    // Offers "Import Key…" with `presenter`, shown over the row's window;
    // without one the button is hidden. Once a key is stored the store's keys
    // are read again and handed over by keysImported().
    void setImportPresenter(KeyImportPresenter presenter, SSHKeyStore& store);

    // Reads the store's keys and hands them to `apply` on the context's
    // thread; a store that fails hands over nothing. The future finishes once
    // that is done, and is cancelled when the context goes first.
    static QFuture<void> loadKeys(QObject* context, SSHKeyStore& store, std::function<void(QList<SSHKey>)> apply);

Q_SIGNALS:
    // The user chose a row: its key's id, or none for the prompt row.
    void keyChosen(std::optional<QUuid> id);
    // The store's keys after an import, with the key the row did not list
    // before: the imported one, for the sheet to select.
    void keysImported(QList<SSHKey> keys, std::optional<QUuid> imported);

private:
    void importKey();

    QComboBox* m_picker;
    QPushButton* m_importButton;
    QList<QUuid> m_listedIDs;
    KeyImportPresenter m_presenter;
    SSHKeyStore* m_store = nullptr;
};
