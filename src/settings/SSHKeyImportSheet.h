#pragma once

#include "widgets/KeyImportPresenter.h"

#include <QDialog>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class InlineErrorRow;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SSHKeyStore;

// The sheet that adds a private key to the key store: a name, an optional
// passphrase and the key text, typed, pasted, dropped as a file or read from
// a chosen file (at most 1 MiB is read; a larger file is refused). The store
// recognises the key type and keeps the key and passphrase in the keyring.
//
// The name and key text are trimmed at both ends before the import; the
// passphrase is kept exactly as typed, since blanks are part of a
// passphrase (an empty field means no passphrase). After a successful import
// the sheet awaits the presenter's `onImported` and closes. A failure is
// shown inside the sheet and every field keeps what was typed.
//
// Closing the sheet does not stop an import under way: the key is still
// stored and `onImported` still runs.
class SSHKeyImportSheet : public QDialog
{
    Q_OBJECT
public:
    using ImportedAction = std::function<QFuture<void>()>;

    static constexpr qint64 maximumFileBytes = 1024 * 1024;

    // What reading a key file gave: its text, or why there is none. At most
    // maximumFileBytes are read; a larger file is refused.
    struct FileRead
    {
        std::optional<QString> text;
        QString error;
    };
    static FileRead readKeyFile(const QString& path);

    SSHKeyImportSheet(ImportedAction onImported, const std::optional<QString>& initialPEM = std::nullopt,
                      QWidget* parent = nullptr);
    ~SSHKeyImportSheet() override;

    // The shared store unless set (before an import).
    void setKeyStore(SSHKeyStore* keyStore) { m_keyStore = keyStore; }

    // Shows a new sheet over `parent`, window-modal, released when done.
    static SSHKeyImportSheet* present(QWidget* parent, ImportedAction onImported,
                                      SSHKeyStore* keyStore = nullptr,
                                      const std::optional<QString>& initialPEM = std::nullopt);
    // For the connection sheets: presents this sheet.
    static KeyImportPresenter presenter(SSHKeyStore* keyStore = nullptr);

    QString name() const;
    QString pemText() const;
    QString passphrase() const;
    bool canImport() const;
    bool isImporting() const { return m_isImporting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    void startImport();
    // Reads the file into the key text; a file over 1 MiB or an unreadable
    // one sets the error and changes nothing else.
    QFuture<void> loadFile(const QString& path);

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void importFinished(bool imported);
    void fileLoaded(bool loaded);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SSHKeyStore& keyStore() const;
    void refresh();
    void setErrorMessage(const std::optional<QString>& message);
    void chooseFile();
    void closeWhenIdle();

    ImportedAction m_onImported;
    std::optional<QString> m_initialPEM;
    SSHKeyStore* m_keyStore = nullptr;
    bool m_isImporting = false;
    bool m_seeded = false;
    bool m_releaseWhenDone = false;
    std::optional<QString> m_errorMessage;

    QLineEdit* m_nameField;
    QLineEdit* m_passphraseField;
    QPlainTextEdit* m_pemEdit;
    QPushButton* m_chooseFileButton;
    InlineErrorRow* m_errorRow;
    QPushButton* m_cancelButton;
    QPushButton* m_importButton;
};
