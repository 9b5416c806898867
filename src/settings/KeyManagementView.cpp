/*
 * Lists the key store's SSH keys as rows with Delete buttons, and starts imports from a button or
 * a dropped file. Each time the widget is shown it reloads: loadKeys sorts the keys newest first,
 * and showKeys rebuilds every row and switches between the empty state and the list. A delete
 * always ends in loadKeys, and the import sheet is handed a callback that calls it, so the list is
 * re-read from the store rather than edited in place. Failures reach the inline error row through
 * setErrorMessage, which also keeps the text for errorMessage().
 */
#include "settings/KeyManagementView.h"

#include "model/KeychainError.h"
#include "model/SSHKeyStore.h"
#include "platform/FutureWatch.h"
#include "settings/SSHKeyImportSheet.h"
#include "settings/SettingsForm.h"
#include "widgets/InlineErrorRow.h"
#include "widgets/KeyPickerRow.h"
#include "widgets/SettingsChromeModifier.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Lowercased, so "KEY.PEM" matches "pem". A path with no suffix gives an empty string, which
// matches no accepted extension.
QString lowerExtension(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).suffix().toLower();
}

// Rethrows the stored exception so it can be sorted by type: a KeychainError yields its
// description and a std::exception its what() text. The QException handler sits before
// std::exception, which it derives from, so a QException gets the fallback; so does anything else.
QString failureText(std::exception_ptr error, const QString& fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const KeychainError& e) {
        return e.description();
    } catch (const QException&) {
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return fallback;
}

} // namespace

KeyManagementView::KeyManagementView(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("keysTab"));
    setAcceptDrops(true);
    SettingsChromeModifier::apply(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(10);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("SSH Keys"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    title->setFont(titleFont);
    bar->addWidget(title, 1);
    m_importButton = new QPushButton(QStringLiteral("Import Key"), this);
    m_importButton->setObjectName(QStringLiteral("importKeyButton"));
    bar->addWidget(m_importButton);
    root->addLayout(bar);

    m_stack = new QStackedWidget(this);
    m_emptyState = new QWidget(m_stack);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    auto* emptyTitle = new QLabel(QStringLiteral("No SSH Keys"), m_emptyState);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emptyFont = emptyTitle->font();
    emptyFont.setBold(true);
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.25);
    emptyTitle->setFont(emptyFont);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyText = SettingsForm::secondaryLabel(
        QStringLiteral("Import a private key to use key-based authentication. You can also drop a .pem or .key "
                       "file here."),
        m_emptyState);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(2);
    m_stack->addWidget(m_emptyState);

    m_list = new QListWidget(m_stack);
    m_list->setObjectName(QStringLiteral("keyList"));
    // No selection and no focus, so only the rows' Delete buttons act.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSpacing(3);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list and its viewport refuse drops, so a drop over the rows reaches this widget's own
    // handlers.
    m_list->setAcceptDrops(false);
    m_list->viewport()->setAcceptDrops(false);
    m_stack->addWidget(m_list);
    root->addWidget(m_stack, 1);

    m_errorRow = new InlineErrorRow(this);
    root->addWidget(m_errorRow);

    connect(m_importButton, &QPushButton::clicked, this, [this] { openImportSheet(std::nullopt); });
    // Starts on the empty state until the first showEvent loads the keys.
    showKeys({});
}

void KeyManagementView::sortNewestFirst(QList<SSHKey>& keys)
{
    // With the greater-than comparison the newest comes first. Being stable, the sort keeps keys
    // with equal creation times in the order the store gave them.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SSHKey& a, const SSHKey& b) { return a.createdAt() > b.createdAt(); });
}

void KeyManagementView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every show reloads, so coming back to the tab picks up changes made while it was hidden.
    loadKeys();
}

QFuture<void> KeyManagementView::loadKeys()
{
    // The callback takes the list by value, so sorting it in place changes no one else's copy.
    return KeyPickerRow::loadKeys(this, m_environment.sshKeyStore(), [this](QList<SSHKey> keys) {
        sortNewestFirst(keys);
        showKeys(keys);
    });
}

void KeyManagementView::showKeys(const QList<SSHKey>& keys)
{
    m_keys = keys;
    // Rows are rebuilt from scratch on each call, not updated.
    m_list->clear();
    for (const SSHKey& key : keys) {
        auto* item = new QListWidgetItem(m_list);
        QWidget* row = rowFor(key);
        // The item takes the row widget's size hint, so the item is as tall as its row.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    // The cast gives both branches of the conditional one type.
    m_stack->setCurrentWidget(keys.isEmpty() ? m_emptyState : static_cast<QWidget*>(m_list));
    // Emitted after every rebuild, including the empty one from the constructor.
    Q_EMIT keysShown();
}

QWidget* KeyManagementView::rowFor(const SSHKey& key)
{
    // Created without a parent; setItemWidget in showKeys places it in the list.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("keyRow"));
    row->setProperty("keyID", key.id());
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 10, 8);
    layout->setSpacing(12);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* name = new QLabel(key.name(), row);
    name->setObjectName(QStringLiteral("keyName"));
    // Plain text, so a key name is never read as markup.
    name->setTextFormat(Qt::PlainText);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    name->setFont(nameFont);
    top->addWidget(name, 1);
    auto* type = SettingsForm::secondaryLabel(SSHKey::keyTypeRawValue(key.keyType()).toUpper(), row);
    type->setObjectName(QStringLiteral("keyType"));
    type->setWordWrap(false);
    top->addWidget(type);
    lines->addLayout(top);

    auto* details = new QHBoxLayout;
    details->setSpacing(10);
    if (key.hasPassphrase()) {
        auto* passphrase = SettingsForm::secondaryLabel(QStringLiteral("Passphrase"), row);
        passphrase->setObjectName(QStringLiteral("passphraseLabel"));
        passphrase->setWordWrap(false);
        details->addWidget(passphrase);
    }
    auto* date = SettingsForm::secondaryLabel(
        QLocale().toString(key.createdAt().toLocalTime().date(), QLocale::ShortFormat), row);
    date->setObjectName(QStringLiteral("keyDate"));
    date->setWordWrap(false);
    details->addWidget(date);
    details->addStretch(1);
    lines->addLayout(details);
    layout->addLayout(lines, 1);

    auto* remove = new QPushButton(QStringLiteral("Delete"), row);
    remove->setObjectName(QStringLiteral("deleteKeyButton"));
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setAccessibleName(QStringLiteral("Delete ") + key.name());
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    // Only the id is captured, so the button deletes by id rather than holding the SSHKey.
    const QUuid id = key.id();
    connect(remove, &QPushButton::clicked, this, [this, id] { deleteKey(id); });
    return row;
}

QFuture<void> KeyManagementView::deleteKey(const QUuid& id)
{
    // The returned future must finish only after both the store's delete and the reload that
    // follows it, so it comes from a separate promise. The promise is held in a shared_ptr so both
    // nested callbacks can reach it after this method returns.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // A new delete first clears any earlier message, so only this attempt's failure is shown.
    setErrorMessage(std::nullopt);
    FutureWatch::onFinished(this, m_environment.sshKeyStore().deleteKey(id), [this, promise](QFuture<void> done) {
        if (const std::exception_ptr error = FutureWatch::failure(done))
            setErrorMessage(QStringLiteral("The key could not be deleted: ")
                            + failureText(error, QStringLiteral("the key store failed.")));
        // The list shows what the store holds now, whatever happened.
        FutureWatch::onFinished(this, loadKeys(), [promise](QFuture<void>) { promise->finish(); });
    });
    return promise->future();
}

bool KeyManagementView::handleDroppedUrls(const QList<QUrl>& urls)
{
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        // The same filter as dragEnterEvent: local files with an accepted extension. Anything else
        // is skipped without a message.
        if (url.isLocalFile() && acceptedExtensions.contains(lowerExtension(url)))
            kept.append(url);
    }
    if (kept.isEmpty())
        return false;
    // Only the first accepted file is used. If "a.pem" and "b.key" are dropped, b.key is ignored.
    const QUrl first = kept.first();
    // A .ppk file passes the filters and ends here. The message explains the conversion, nothing
    // is read, and returning true marks the drop as handled.
    if (lowerExtension(first) == QLatin1String("ppk")) {
        setErrorMessage(QStringLiteral("PuTTY key files (.ppk) can't be imported. Export the key in OpenSSH format "
                                       "(for example: puttygen key.ppk -O private-openssh -o key.pem), then import "
                                       "the .pem file. ED25519, RSA and ECDSA keys in OpenSSH or PEM format work."));
        return true;
    }
    setErrorMessage(std::nullopt);
    // The file is read through QtConcurrent::run. When it finishes, the callback tied to this view
    // either shows the read's error or opens the sheet with the text.
    FutureWatch::onFinished(this, QtConcurrent::run(&SSHKeyImportSheet::readKeyFile, first.toLocalFile()),
                            [this](QFuture<SSHKeyImportSheet::FileRead> done) {
                                const SSHKeyImportSheet::FileRead read = done.result();
                                if (!read.text) {
                                    setErrorMessage(read.error);
                                    return;
                                }
                                openImportSheet(read.text);
                            });
    return true;
}

void KeyManagementView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // Unless some URL is a local file with an accepted extension, the event is left unaccepted and
    // no drop is offered.
    if (!mime || !mime->hasUrls())
        return;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && acceptedExtensions.contains(lowerExtension(url))) {
            event->acceptProposedAction();
            return;
        }
    }
}

void KeyManagementView::dropEvent(QDropEvent* event)
{
    // Accepted whenever handleDroppedUrls took a file, including the .ppk case that only shows a
    // message.
    if (event->mimeData() && handleDroppedUrls(event->mimeData()->urls()))
        event->acceptProposedAction();
}

SSHKeyImportSheet* KeyManagementView::importSheet() const
{
    // A closed sheet may linger until its import ends; it is not open.
    for (SSHKeyImportSheet* sheet : findChildren<SSHKeyImportSheet*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

void KeyManagementView::openImportSheet(const std::optional<QString>& pem)
{
    // A click or drop while a sheet from this view is visible opens no second one.
    if (importSheet())
        return;
    // The reload callback holds a QPointer, so if the view is gone by the time it runs, it returns
    // a finished future instead of touching a deleted view.
    QPointer<KeyManagementView> self(this);
    SSHKeyImportSheet::present(
        this,
        [self]() -> QFuture<void> { return self ? self->loadKeys() : QtFuture::makeReadyFuture(); },
        &m_environment.sshKeyStore(), pem);
}

void KeyManagementView::setErrorMessage(const std::optional<QString>& message)
{
    // The message is stored as well as shown so that errorMessage() can report it; nullopt clears
    // both.
    m_errorMessage = message;
    m_errorRow->setMessage(message);
}
