#pragma once

#include "model/SSHKey.h"
#include "settings/SettingsEnvironment.h"

#include <QFuture>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class InlineErrorRow;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class SSHKeyImportSheet;

// The SSH Keys tab: the imported keys, newest first, each with its type,
// whether it has a passphrase and when it was imported, and a Delete button.
// "Import Key" opens the import sheet; dropping a .pem or .key file (at most
// 1 MiB is read) opens it with the file's text. A failed delete or an
// unusable drop is reported under the list.
class KeyManagementView : public QWidget
{
    Q_OBJECT
public:
    static inline const QStringList acceptedExtensions{QStringLiteral("pem"), QStringLiteral("key"),
                                                       QStringLiteral("ppk")};

    explicit KeyManagementView(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    // The keys as shown, newest first.
    QList<SSHKey> keys() const { return m_keys; }
    // Reads the store's keys again; finishes once they are shown.
    QFuture<void> loadKeys();
    // Deletes a key from the store (and its keyring items), then reloads.
    QFuture<void> deleteKey(const QUuid& id);
    // Acts on dropped files as a drop on the list does; whether any of them
    // had an accepted extension.
    bool handleDroppedUrls(const QList<QUrl>& urls);
    // The import sheet open from this view, if any.
    SSHKeyImportSheet* importSheet() const;
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    // Stable, newest first.
    static void sortNewestFirst(QList<SSHKey>& keys);

Q_SIGNALS:
    void keysShown();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showKeys(const QList<SSHKey>& keys);
    QWidget* rowFor(const SSHKey& key);
    void openImportSheet(const std::optional<QString>& pem);
    void setErrorMessage(const std::optional<QString>& message);

    SettingsEnvironment m_environment;
    QList<SSHKey> m_keys;
    std::optional<QString> m_errorMessage;
    QPushButton* m_importButton;
    QStackedWidget* m_stack;
    QWidget* m_emptyState;
    QListWidget* m_list;
    InlineErrorRow* m_errorRow;
};
