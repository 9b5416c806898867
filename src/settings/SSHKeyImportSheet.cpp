/*
 * Lets the user add a private key to the key store by typing, pasting, dropping or choosing a key
 * file, then importing it under a name with an optional passphrase. The constructor builds the
 * form and wires every field change to refresh, which enables Import only while canImport holds.
 * startImport hands the trimmed name and key to the store asynchronously and keeps m_isImporting
 * set until both the import and the presenter's onImported future finish. File reads run on a
 * worker thread through loadFile and land back in the editor. A sheet shown through present is
 * deleted by closeWhenIdle once it is closed and no import is pending.
 */
#include "settings/SSHKeyImportSheet.h"

#include "model/KeychainError.h"
#include "model/SSHKeyStore.h"
#include "model/SSHKeyStoreError.h"
#include "platform/FutureWatch.h"
#include "platform/WholeFile.h"
#include "settings/SheetTitleLabel.h"
#include "widgets/InlineErrorRow.h"
#include "widgets/SecondaryLabel.h"
#include "widgets/SettingsChromeModifier.h"
#include "widgets/SheetButtonBar.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

namespace {

// Returns the path of the first local-file URL in a drag payload, skipping remote URLs; an http
// URL followed by a file URL yields the file's path, and a payload with no local file gives an
// empty string, which callers treat as "not ours".
QString firstLocalFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

} // namespace

SSHKeyImportSheet::FileRead SSHKeyImportSheet::readKeyFile(const QString& path)
{
    // The read is capped at maximumFileBytes, so a huge file is refused without being loaded
    // whole; tooLarge and a missing byte buffer are the two failure cases, checked in that order.
    const WholeFile::ReadResult read = WholeFile::read(path, SSHKeyImportSheet::maximumFileBytes);
    if (read.tooLarge)
        return {std::nullopt, QStringLiteral("The file is larger than 1 MB, too large for a private key.")};
    if (!read.bytes)
        return {std::nullopt, QStringLiteral("The file could not be read: ") + read.error};
    // The bytes are decoded as UTF-8, and the error string stays empty on success.
    return {QString::fromUtf8(*read.bytes), QString()};
}

SSHKeyImportSheet::SSHKeyImportSheet(ImportedAction onImported, const std::optional<QString>& initialPEM,
                                     QWidget* parent)
    : QDialog(parent), m_onImported(std::move(onImported)), m_initialPEM(initialPEM)
{
    setWindowTitle(QStringLiteral("Import SSH Key"));
    // Window-modal blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    // Drops on the dialog outside the key editor reach dragEnterEvent and dropEvent because of
    // this.
    setAcceptDrops(true);
    SettingsChromeModifier::apply(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);

    root->addWidget(new SheetTitleLabel(QStringLiteral("Import SSH Key"), this));

    auto* details = new QGroupBox(QStringLiteral("Details"), this);
    auto* detailsLayout = new QFormLayout(details);
    m_nameField = new QLineEdit(details);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Key name"));
    detailsLayout->addRow(m_nameField);
    m_passphraseField = new QLineEdit(details);
    m_passphraseField->setObjectName(QStringLiteral("passphraseField"));
    m_passphraseField->setPlaceholderText(QStringLiteral("Optional passphrase"));
    m_passphraseField->setEchoMode(QLineEdit::Password);
    detailsLayout->addRow(m_passphraseField);
    root->addWidget(details);

    auto* keySection = new QGroupBox(QStringLiteral("Private Key"), this);
    auto* keyLayout = new QVBoxLayout(keySection);
    m_pemEdit = new QPlainTextEdit(keySection);
    m_pemEdit->setObjectName(QStringLiteral("pemEdit"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(mono.pointSizeF() * 0.9);
    m_pemEdit->setFont(mono);
    m_pemEdit->setMinimumHeight(220);
    // Without wrapping, each line of a key shows as one line.
    m_pemEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Drag and drop events for a plain text edit arrive at its viewport, so the filter sits there
    // to read a dropped file instead of letting the editor insert the drop itself.
    m_pemEdit->viewport()->installEventFilter(this);
    keyLayout->addWidget(m_pemEdit);
    auto* keyFooter = new QHBoxLayout;
    auto* hint = new SecondaryLabel(QStringLiteral("Paste an ED25519, RSA, ECDSA, or OpenSSH private key."), keySection);
    keyFooter->addWidget(hint, 1);
    m_chooseFileButton = new QPushButton(QStringLiteral("Choose File…"), keySection);
    m_chooseFileButton->setObjectName(QStringLiteral("chooseFileButton"));
    // Keeps Return from pressing Choose File when that button has focus.
    m_chooseFileButton->setAutoDefault(false);
    keyFooter->addWidget(m_chooseFileButton);
    keyLayout->addLayout(keyFooter);
    root->addWidget(keySection, 1);

    m_errorRow = new InlineErrorRow(this);
    root->addWidget(m_errorRow);

    auto* buttons = new SheetButtonBar(QStringLiteral("Import"), QStringLiteral("importButton"), this);
    m_cancelButton = buttons->cancelButton();
    m_importButton = buttons->confirmButton();
    root->addLayout(buttons);

    connect(m_nameField, &QLineEdit::textChanged, this, &SSHKeyImportSheet::refresh);
    // Text set by loadFile or by the initial PEM also goes through this signal, so the Import
    // button follows those changes.
    connect(m_pemEdit, &QPlainTextEdit::textChanged, this, &SSHKeyImportSheet::refresh);
    connect(m_chooseFileButton, &QPushButton::clicked, this, &SSHKeyImportSheet::chooseFile);
    connect(m_cancelButton, &QPushButton::clicked, this, &SSHKeyImportSheet::reject);
    connect(m_importButton, &QPushButton::clicked, this, &SSHKeyImportSheet::startImport);
    resize(480, 560);
    // Sets the starting state: both fields are empty, so Import starts disabled.
    refresh();
}

SSHKeyImportSheet::~SSHKeyImportSheet() = default;

SSHKeyStore& SSHKeyImportSheet::keyStore() const
{
    // A null store pointer means the shared store; the choice is made on each call, so setKeyStore
    // must come before startImport to take effect.
    return m_keyStore ? *m_keyStore : SSHKeyStore::shared();
}

SSHKeyImportSheet* SSHKeyImportSheet::present(QWidget* parent, ImportedAction onImported, SSHKeyStore* keyStore,
                                              const std::optional<QString>& initialPEM)
{
    auto* sheet = new SSHKeyImportSheet(std::move(onImported), initialPEM, parent);
    sheet->setKeyStore(keyStore);
    // Only sheets shown this way delete themselves; a sheet built directly is owned by whoever
    // made it.
    sheet->m_releaseWhenDone = true;
    // finished fires on accept and on reject; closeWhenIdle then waits out an import under way.
    connect(sheet, &QDialog::finished, sheet, &SSHKeyImportSheet::closeWhenIdle);
    // open returns at once, so the returned pointer may be deleted later by closeWhenIdle.
    sheet->open();
    return sheet;
}

KeyImportPresenter SSHKeyImportSheet::presenter(SSHKeyStore* keyStore)
{
    // The lambda keeps only the store pointer; each call builds a new sheet and drops the returned
    // pointer, since the sheet releases itself.
    return [keyStore](QWidget* parent, std::function<QFuture<void>()> onImported) {
        present(parent, std::move(onImported), keyStore);
    };
}

void SSHKeyImportSheet::closeWhenIdle()
{
    // An import under way finishes first; it releases the sheet then.
    if (m_releaseWhenDone && !m_isImporting)
        deleteLater();
}

QString SSHKeyImportSheet::name() const
{
    return m_nameField->text();
}

QString SSHKeyImportSheet::pemText() const
{
    return m_pemEdit->toPlainText();
}

QString SSHKeyImportSheet::passphrase() const
{
    return m_passphraseField->text();
}

bool SSHKeyImportSheet::canImport() const
{
    // Trimming means a name of only spaces counts as empty, so "   " keeps Import disabled.
    return !m_isImporting && !name().trimmed().isEmpty() && !pemText().trimmed().isEmpty();
}

void SSHKeyImportSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Seeding happens on the first show only, and only into an empty editor, so text loaded before
    // the sheet appeared is not overwritten.
    if (!m_seeded) {
        m_seeded = true;
        if (m_initialPEM && pemText().isEmpty())
            m_pemEdit->setPlainText(*m_initialPEM);
    }
}

void SSHKeyImportSheet::refresh()
{
    m_importButton->setEnabled(canImport());
    // m_isImporting both disables the button, through canImport, and changes its label.
    m_importButton->setText(m_isImporting ? QStringLiteral("Importing…") : QStringLiteral("Import"));
}

void SSHKeyImportSheet::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    m_errorRow->setMessage(message);
}

void SSHKeyImportSheet::startImport()
{
    if (!canImport())
        return;
    // Set before refresh so the button turns disabled at once and a second click is ignored by
    // canImport.
    m_isImporting = true;
    setErrorMessage(std::nullopt);
    refresh();

    const QString keyName = name().trimmed();
    const QString pem = pemText().trimmed();
    // A passphrase is kept exactly as typed; an empty field means none.
    const QString typed = passphrase();
    // A field of two spaces is passed as two spaces; only a truly empty field becomes nullopt.
    const std::optional<QString> keyPassphrase = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);

    FutureWatch::onFinished(this, keyStore().importKey(pem, keyName, keyPassphrase), [this](QFuture<SSHKey> done) {
        if (const std::exception_ptr error = FutureWatch::failure(done)) {
            // The failure path clears the flag first so refresh re-enables Import and the fields
            // keep their text for another try.
            m_isImporting = false;
            // An error of neither listed type gives no description, and the generic message is
            // shown.
            setErrorMessage(FutureWatch::description<SSHKeyStoreError, KeychainError>(error).value_or(
                QStringLiteral("The key could not be imported.")));
            refresh();
            Q_EMIT importFinished(false);
            // A sheet closed during the import missed its release in closeWhenIdle, because the
            // import was pending then; this releases it now.
            if (!isVisible())
                closeWhenIdle();
            return;
        }
        // The presenter's list holds the key before the sheet goes away.
        const QFuture<void> reloaded = m_onImported ? m_onImported() : QtFuture::makeReadyFuture();
        FutureWatch::onFinished(this, reloaded, [this](QFuture<void>) {
            // The flag stays set until the reload finishes, keeping Import disabled meanwhile; it
            // is cleared before accept so the finished signal lets closeWhenIdle delete the sheet.
            m_isImporting = false;
            Q_EMIT importFinished(true);
            if (isVisible())
                accept();
            else
                closeWhenIdle();
        });
    });
}

void SSHKeyImportSheet::reject()
{
    // Closing does not stop an import; the key is still stored.
    QDialog::reject();
}

QFuture<void> SSHKeyImportSheet::loadFile(const QString& path)
{
    // The promise is shared so the callback can finish it after loadFile has returned; callers can
    // await the returned future.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // readKeyFile runs on a pool thread; the result is handled in the callback tied to this sheet,
    // where widgets may be touched.
    FutureWatch::onFinished(this, QtConcurrent::run(&SSHKeyImportSheet::readKeyFile, path), [this, promise](QFuture<FileRead> done) {
        const FileRead read = done.result();
        if (read.text) {
            setErrorMessage(std::nullopt);
            // Setting the text fires textChanged, which refreshes the Import button.
            m_pemEdit->setPlainText(*read.text);
        } else {
            // A failed read leaves the editor's text as it was.
            setErrorMessage(read.error);
        }
        // The future completes before fileLoaded is emitted, so a listener on either sees the
        // editor already updated.
        promise->finish();
        Q_EMIT fileLoaded(read.text.has_value());
    });
    return promise->future();
}

void SSHKeyImportSheet::chooseFile()
{
    // Starts in the home folder's .ssh directory; the dialog is parented to the sheet so it opens
    // over it.
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose a Private Key"), QDir::homePath() + QStringLiteral("/.ssh"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // With delete-on-close and the non-blocking open below, the dialog cleans itself up whichever
    // way it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, false);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { loadFile(path); });
    dialog->open();
}

bool SSHKeyImportSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pemEdit->viewport()) {
        // The drag is accepted only if it carries a local file, so a drop of plain text falls
        // through to the editor's own handling.
        if (event->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (!firstLocalFile(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = firstLocalFile(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                // Returning true keeps the editor from also inserting the dropped data as text.
                loadFile(path);
                return true;
            }
        }
    }
    // Events that are not file drags on the viewport go on as usual.
    return QDialog::eventFilter(watched, event);
}

void SSHKeyImportSheet::dragEnterEvent(QDragEnterEvent* event)
{
    // Covers drops on the rest of the dialog, enabled by setAcceptDrops in the constructor.
    if (!firstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SSHKeyImportSheet::dropEvent(QDropEvent* event)
{
    const QString path = firstLocalFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    loadFile(path);
}
