/*
 * A window-modal dialog that creates or edits a connection profile, either to a server over SSH or
 * to a shell on this computer. Entries live in member strings copied from the fields. Every change
 * goes through entriesChanged, which drops a stale test result and calls refresh to recompute
 * visibility, enabled states and size from those members. Saving first writes a typed password to
 * the keyring asynchronously; finishSave then fills the profile and hands it to the owner's save
 * action, and a failed save leaves pending state for reject to roll back. A test uses a temporary
 * SSH service with this sheet answering host-key questions, and the key trusted there can reach
 * the profile on save.
 */
#include "connections/ConnectionEditorSheet.h"

#include "model/KeychainError.h"
#include "model/KeychainService.h"
#include "model/SSHKeyStore.h"
#include "model/UuidText.h"
#include "platform/FutureWatch.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "session/LocalShellService.h"
#include "session/LocalTerminalConfiguration.h"
#include "session/SSHError.h"
#include "session/SSHService.h"
#include "session/SessionStatus.h"
#include "widgets/AlertSizing.h"
#include "widgets/KeyPickerRow.h"
#include "widgets/SecondaryLabel.h"
#include "widgets/SegmentedControl.h"
#include "widgets/SelectableTextView.h"
#include "widgets/SheetButtonBar.h"
#include "widgets/SheetFooter.h"
#include "widgets/SheetHeader.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcConnectionEditor, "brisvane.connections.editor")

namespace {

// A stored password's tag is this prefix followed by the profile's id text.
const QString passwordPrefix = QStringLiteral("com.brisvane.password.");
// friendlyTestError adds this prefix once, and never to a description that already starts with it.
const QString connectionFailedPrefix = QStringLiteral("Connection failed: ");

// Turns a failed future's error into one line of text. It tries the typed descriptions of SSH,
// keychain and connection-test errors first, then any generic message the error carries, and falls
// back to a fixed sentence when neither yields text.
QString describe(const std::exception_ptr& error)
{
    if (std::optional<QString> text =
            FutureWatch::description<SSHError, KeychainError, ConnectionEditorSheet::ConnectionTestError>(error))
        return *text;
    return FutureWatch::message(error).value_or(QStringLiteral("The connection could not be opened."));
}

// Room for the window manager's title bar and border above and below the
// sheet, when it grows to the screen's height.
constexpr int frameMargins = 60;

// The way on that the host-key message names, said inside the sheet that
// holds the button.
const QString forgetElsewhere = QStringLiteral("choose Forget Host Key in Edit Connection");
const QString forgetHere = QStringLiteral("choose Forget Host Key… above");

} // namespace

// The sentence a test or a save shows for each kind; the empty string after the switch is reached
// only for a value outside the three listed kinds.
QString ConnectionEditorSheet::ConnectionTestError::description() const
{
    switch (m_kind) {
    case Kind::invalidPort:
        return QStringLiteral("Enter a port between 1 and 65535.");
    case Kind::missingCredential:
        return QStringLiteral("Enter a password or select an SSH key.");
    case Kind::localTerminalNotConfigured:
        return QStringLiteral("Configure Local Terminal before testing this connection.");
    }
    return QString();
}

ConnectionEditorSheet::ConnectionEditorSheet(ConnectionProfilePtr profile, SaveAction onSave,
                                             QWidget* parent)
    : QDialog(parent),
      m_profile(std::move(profile)),
      m_onSave(std::move(onSave)),
      m_localShellSupported(LocalShellService::isSupported())
{
    // Order matters here. loadProfile fills the members that buildUi copies into the fields, and
    // the signature is taken before the first refresh, so later edits compare against the loaded
    // entries.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_profile ? QStringLiteral("Edit Connection") : QStringLiteral("New Connection"));
    loadProfile();
    buildUi();
    m_lastSignature = connectionSignature();
    refresh();
}

ConnectionEditorSheet::~ConnectionEditorSheet() = default;

void ConnectionEditorSheet::setKeyImportPresenter(KeyImportPresenter presenter)
{
    // Key import goes through the key picker row and needs the key store from this sheet's
    // services; the row exists only after construction.
    m_keyRow->setImportPresenter(std::move(presenter), m_services.keyStore());
}

void ConnectionEditorSheet::setLocalShellSupported(bool supported)
{
    // Replaces what LocalShellService reported at construction. refresh then shows or hides the
    // test controls, which a local destination offers only when a local shell is not supported.
    m_localShellSupported = supported;
    refresh();
}

// Accepts an optional leading sign followed by decimal digits. "22" and "+22" give 22, and "-5"
// gives -5, leaving the range check to callers. "", "2 2", "0x16" and a lone "+" give no value,
// and toLongLong rejects numbers too large for 64 bits.
std::optional<qint64> ConnectionEditorSheet::parsePort(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// The checks run in a fixed order, so a text that mentions both a password and a timeout reads as
// an authentication failure. With timeoutSeconds 15, "Operation timed out" becomes "Connection
// timed out after 15 seconds.", and "refused" becomes "Connection failed: refused". A host-key
// mismatch is kept word for word.
QString ConnectionEditorSheet::friendlyTestError(const QString& description, int timeoutSeconds)
{
    const QString lower = description.toLower();
    if (lower.contains(QLatin1String("authentication")) || lower.contains(QLatin1String("password")))
        return QStringLiteral("Authentication failed. Check the username and credentials.");
    if (lower.contains(QLatin1String("timed out")) || lower.contains(QLatin1String("timeout")))
        return QStringLiteral("Connection timed out after %1 seconds.").arg(timeoutSeconds);
    if (lower.contains(QLatin1String("host key mismatch")))
        return description;
    // Errors of the connection itself already say so.
    if (description.startsWith(connectionFailedPrefix))
        return description;
    return connectionFailedPrefix + description;
}

ConnectionEditorSheet::Destination ConnectionEditorSheet::destination() const
{
    // The destination is not stored separately: the local auth type is what marks "This Computer".
    return m_authType == AuthType::local ? Destination::thisComputer : Destination::server;
}

// A password counts when one was typed, or when the edited profile already has a stored password
// tag; that is what lets a blank field keep the saved one. An SSH key counts only once one is
// selected.
bool ConnectionEditorSheet::hasCredential() const
{
    switch (m_authType) {
    case AuthType::password:
        return !m_password.isEmpty() || (m_profile && m_profile->keychainPasswordTag());
    case AuthType::sshKey:
        return m_selectedKeyID.has_value();
    case AuthType::local:
        return true;
    }
    return false;
}

// A local shell needs only a name. A server needs a name, host, username, a port text that parses
// and a credential; the port's range is checked later by save and by the test.
bool ConnectionEditorSheet::canSave() const
{
    if (m_authType == AuthType::local)
        return !m_name.isEmpty();
    return !m_name.isEmpty() && !m_host.isEmpty() && !m_username.isEmpty() && parsedPort()
        && hasCredential();
}

QString ConnectionEditorSheet::connectionSignature() const
{
    // Only the entries a test result depends on, joined with "|". The name is left out, so
    // renaming keeps a shown result, while any change to host, port, username, sign-in kind,
    // password or key clears it.
    return QStringList{m_host,
                       m_port,
                       m_username,
                       authTypeRawValue(m_authType),
                       m_password,
                       m_selectedKeyID ? uuidText(*m_selectedKeyID) : QString()}
        .join(QLatin1Char('|'));
}

void ConnectionEditorSheet::loadProfile()
{
    // A new connection keeps the members' defaults. Only the key tag is read back, as the selected
    // key's id; a stored password is never loaded, and its tag is checked later through the
    // profile.
    if (!m_profile)
        return;
    m_name = m_profile->name();
    m_host = m_profile->host();
    m_username = m_profile->username();
    m_port = QString::number(m_profile->port());
    m_authType = m_profile->authType();
    if (const std::optional<QString> tag = m_profile->keychainKeyTag())
        m_selectedKeyID = uuidFromText(*tag);
}

void ConnectionEditorSheet::buildUi()
{
    // The width is fixed at 520. The header, the scrolling form and the footer stack with no gaps,
    // and the form takes all spare height through stretch 1.
    setMinimumSize(520, 420);
    setMaximumWidth(520);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    // The rows keep their height: when the sheet is shorter than its form
    // and footer (a long test result), the form scrolls.
    m_formArea = new QScrollArea(this);
    m_formArea->setObjectName(QStringLiteral("formArea"));
    m_formArea->setFrameShape(QFrame::NoFrame);
    m_formArea->setWidgetResizable(true);
    m_formArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_formArea);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 10, 20, 14);
    form->setSpacing(12);
    form->addWidget(buildDestinationSection());
    form->addWidget(buildServerSection());
    form->addWidget(buildSignInSection());
    form->addStretch(1);
    m_formArea->setWidget(content);
    // Both the viewport and the content are transparent, so the dialog's own background shows
    // through the scroll area.
    m_formArea->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    root->addWidget(m_formArea, 1);
    buildFooter(root);
    // Runs last so that every widget it wires up already exists.
    connectControls();
}

void ConnectionEditorSheet::buildHeader(QVBoxLayout* root)
{
    SheetHeader header(m_profile ? QStringLiteral("Edit Connection") : QStringLiteral("New Connection"), QString(),
                       this);
    // The header's parts are kept as members so refresh can swap the icon and subtitle when the
    // destination changes; the icon is decoration and gets an empty accessible name.
    m_icon = header.icon;
    m_icon->setAccessibleName(QString());
    m_title = header.title;
    m_subtitle = header.subtitle;
    root->addLayout(header.layout);
}

QWidget* ConnectionEditorSheet::buildDestinationSection()
{
    auto* section = new QGroupBox(this);
    auto* layout = new QFormLayout(section);
    // Index 0 is a server and 1 is this computer; connectControls and refresh rely on this order.
    m_destinationControl = new SegmentedControl({QStringLiteral("A Server"), QStringLiteral("This Computer")}, section);
    m_destinationControl->setObjectName(QStringLiteral("destinationControl"));
    layout->addRow(QStringLiteral("Connect to"), m_destinationControl);
    m_nameField = new QLineEdit(m_name, section);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    layout->addRow(QStringLiteral("Name"), m_nameField);
    // Shown by refresh only for a local destination.
    m_localFooter = new SecondaryLabel(QStringLiteral("Opens your login shell on this computer in a new tab."), section);
    layout->addRow(m_localFooter);
    return section;
}

QWidget* ConnectionEditorSheet::buildServerSection()
{
    m_serverSection = new QGroupBox(QStringLiteral("Server"), this);
    auto* layout = new QFormLayout(m_serverSection);
    m_hostField = new QLineEdit(m_host, m_serverSection);
    m_hostField->setObjectName(QStringLiteral("hostField"));
    m_hostField->setPlaceholderText(QStringLiteral("server.example.com or 192.168.1.20"));
    layout->addRow(QStringLiteral("Host"), m_hostField);
    m_portField = new QLineEdit(m_port, m_serverSection);
    m_portField->setObjectName(QStringLiteral("portField"));
    m_portField->setPlaceholderText(QStringLiteral("22"));
    layout->addRow(QStringLiteral("Port"), m_portField);
    m_usernameField = new QLineEdit(m_username, m_serverSection);
    m_usernameField->setObjectName(QStringLiteral("usernameField"));
    m_usernameField->setPlaceholderText(QStringLiteral("root"));
    layout->addRow(QStringLiteral("Username"), m_usernameField);
    addHostKeyRow(layout);
    return m_serverSection;
}

QWidget* ConnectionEditorSheet::buildSignInSection()
{
    m_signInSection = new QGroupBox(QStringLiteral("Sign In"), this);
    auto* layout = new QFormLayout(m_signInSection);
    // Index 0 is a password and 1 is an SSH key, the same order the lambda in connectControls and
    // refresh use.
    m_authControl = new SegmentedControl({QStringLiteral("Password"), QStringLiteral("SSH Key")}, m_signInSection);
    m_authControl->setObjectName(QStringLiteral("authControl"));
    layout->addRow(QStringLiteral("Sign in with"), m_authControl);
    m_passwordField = new QLineEdit(m_signInSection);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    // The placeholder tells the user that a stored password exists and that an empty field keeps
    // it, which matches hasCredential.
    m_passwordField->setPlaceholderText(m_profile && m_profile->keychainPasswordTag()
                                            ? QStringLiteral("Saved — leave blank to keep")
                                            : QStringLiteral("Required"));
    // QFormLayout finds a row by its field widget, so refresh hides the password row through this
    // pointer.
    m_passwordRow = m_passwordField;
    layout->addRow(QStringLiteral("Password"), m_passwordField);
    m_keyRow = new KeyPickerRow(m_signInSection);
    layout->addRow(QStringLiteral("Key"), m_keyRow);
    layout->addRow(new SecondaryLabel(
        QStringLiteral("Passwords and keys are stored in this computer's keyring and never synced."),
        m_signInSection));
    return m_signInSection;
}

void ConnectionEditorSheet::buildFooter(QVBoxLayout* root)
{
    QHBoxLayout* footer = SheetFooter::addDivider(root, this);
    // The test's result on a row of its own across the sheet, over the
    // buttons: a long one (both fingerprints of a changed host key) wraps
    // there, whole, at word boundaries or anywhere inside a fingerprint.
    m_testResultRow = new QWidget(this);
    auto* resultLayout = new QHBoxLayout(m_testResultRow);
    resultLayout->setContentsMargins(16, 12, 16, 0);
    resultLayout->setSpacing(6);
    m_testResultMark = new QLabel(m_testResultRow);
    resultLayout->addWidget(m_testResultMark, 0, Qt::AlignTop);
    m_testResultLabel = new SelectableTextView(QString(), m_testResultRow);
    m_testResultLabel->setObjectName(QStringLiteral("testResultLabel"));
    QFont resultFont = m_testResultLabel->font();
    // The result text is 90% of the label's point size; 13 pt becomes 11.7 pt.
    resultFont.setPointSizeF(resultFont.pointSizeF() * 0.9);
    m_testResultLabel->setFont(resultFont);
    resultLayout->addWidget(m_testResultLabel, 1);
    // Hidden until a test result exists; refresh shows it.
    m_testResultRow->hide();
    // Added to the root before the button row's layout, so it sits above the buttons.
    root->addWidget(m_testResultRow);

    m_testControls = new QWidget(this);
    auto* testLayout = new QHBoxLayout(m_testControls);
    testLayout->setContentsMargins(0, 0, 0, 0);
    m_testButton = new QPushButton(QStringLiteral("Test Connection"), m_testControls);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setAutoDefault(false);
    m_testButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    testLayout->addWidget(m_testButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    footer->addWidget(m_testControls);
    footer->addStretch(1);
    const auto buttons = SheetButtonBar::addButtons(
        footer, m_profile ? QStringLiteral("Save") : QStringLiteral("Add Connection"), QStringLiteral("saveButton"), this);
    m_cancelButton = buttons.cancel;
    m_saveButton = buttons.confirm;
    root->addLayout(footer);
}

void ConnectionEditorSheet::connectControls()
{
    // The fields are wired to textEdited, which fires only for the user's own edits, so refresh's
    // programmatic updates never loop back into entriesChanged. Each handler stores the text in
    // its member before calling entriesChanged, so the signature and refresh read the new value.
    connect(m_destinationControl, &SegmentedControl::activated, this, [this](int index) {
        setDestination(index == 1 ? Destination::thisComputer : Destination::server);
    });
    connect(m_authControl, &SegmentedControl::activated, this, [this](int index) {
        setAuthType(index == 1 ? AuthType::sshKey : AuthType::password);
    });
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        entriesChanged();
    });
    connect(m_hostField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_host = text;
        entriesChanged();
    });
    connect(m_portField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_port = text;
        entriesChanged();
    });
    connect(m_usernameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_username = text;
        entriesChanged();
    });
    connect(m_passwordField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_password = text;
        entriesChanged();
    });
    // A key chosen in the picker and a set of imported keys both end in entriesChanged, so a
    // different key clears a stale test result.
    connect(m_keyRow, &KeyPickerRow::keyChosen, this, &ConnectionEditorSheet::setSelectedKeyID);
    connect(m_keyRow, &KeyPickerRow::keysImported, this, &ConnectionEditorSheet::applyKeys);
    connect(m_testButton, &QPushButton::clicked, this, &ConnectionEditorSheet::startConnectionTest);
    // Cancel goes through the overridden reject, which refuses while a save runs and undoes what a
    // failed save left behind.
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectionEditorSheet::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &ConnectionEditorSheet::saveConnection);
}

void ConnectionEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keys are loaded on the first show, not in the constructor; hiding and showing the sheet
    // again does not reload them.
    if (!m_keysRequested) {
        m_keysRequested = true;
        reloadKeys();
        // Typing goes to the first text field, not to a button.
        m_nameField->setFocus(Qt::OtherFocusReason);
    }
}

void ConnectionEditorSheet::addHostKeyRow(QFormLayout* layout)
{
    // The row belongs to the server section, and refreshHostKeyRow hides it as a whole when there
    // is no trusted key to show.
    m_hostKeyRow = new QWidget(m_serverSection);
    // The label, the key's text and the button under one another, at the
    // section's whole width: a fingerprint (about 50 characters) is a
    // little wider than the fields beside the labels, where it would break
    // with a character or two on a line of their own.
    auto* row = new QVBoxLayout(m_hostKeyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Host key"), m_hostKeyRow);
    caption->setTextFormat(Qt::PlainText);
    row->addWidget(caption);
    // Selectable, and wrapped anywhere rather than cut where it is too long.
    m_hostKeyLabel = new SelectableTextView(QString(), m_hostKeyRow);
    m_hostKeyLabel->setObjectName(QStringLiteral("hostKeyLabel"));
    row->addWidget(m_hostKeyLabel);
    m_forgetHostKeyButton = new QPushButton(QStringLiteral("Forget Host Key…"), m_hostKeyRow);
    m_forgetHostKeyButton->setObjectName(QStringLiteral("forgetHostKeyButton"));
    m_forgetHostKeyButton->setAutoDefault(false);
    row->addWidget(m_forgetHostKeyButton, 0, Qt::AlignLeft);
    layout->addRow(m_hostKeyRow);
    connect(m_forgetHostKeyButton, &QPushButton::clicked, this, &ConnectionEditorSheet::confirmForgetHostKey);
}

bool ConnectionEditorSheet::offersForgetHostKey() const
{
    // True only for an existing profile whose saved key is trusted and has a fingerprint. failTest
    // uses the same check to choose how the host-key advice is worded.
    return m_profile && m_profile->hostKeyTrusted() && m_profile->hostKeyFingerprint().has_value();
}

void ConnectionEditorSheet::refreshHostKeyRow()
{
    const std::optional<QString> key = offersForgetHostKey() ? m_profile->hostKeyFingerprint() : std::nullopt;
    m_hostKeyLabel->setText(key.value_or(QString()));
    // setRowVisible hides the label-less row entirely, so no empty space is left in the form.
    static_cast<QFormLayout*>(m_serverSection->layout())->setRowVisible(m_hostKeyRow, key.has_value());
}

void ConnectionEditorSheet::setDestination(Destination destination)
{
    // Choosing this computer always makes the sign-in local. Going back to a server picks
    // password, so a profile that used a key before being made local comes back with password.
    // Picking a server while already on password or key keeps that choice.
    if (destination == Destination::thisComputer)
        m_authType = AuthType::local;
    else if (m_authType == AuthType::local)
        m_authType = AuthType::password;
    entriesChanged();
}

void ConnectionEditorSheet::setAuthType(AuthType authType)
{
    m_authType = authType;
    entriesChanged();
}

void ConnectionEditorSheet::setSelectedKeyID(const std::optional<QUuid>& id)
{
    m_selectedKeyID = id;
    entriesChanged();
}

void ConnectionEditorSheet::entriesChanged()
{
    const QString signature = connectionSignature();
    if (signature != m_lastSignature) {
        m_lastSignature = signature;
        setTestResult(std::nullopt);
    }
    refresh();
}

QFuture<void> ConnectionEditorSheet::reloadKeys()
{
    // Finishes once the list is applied; cancelled when the sheet closes first.
    return KeyPickerRow::loadKeys(this, m_services.keyStore(), [this](QList<SSHKey> keys) { applyKeys(std::move(keys)); });
}

void ConnectionEditorSheet::applyKeys(QList<SSHKey> keys, std::optional<QUuid> select)
{
    // takeKeys receives the new list, the key to choose and the stored selection. entriesChanged
    // then clears a stale result, and refresh passes the list and the selection on to the picker
    // before keysLoaded fires.
    KeyPickerRow::takeKeys(std::move(keys), select, m_availableKeys, m_selectedKeyID);
    entriesChanged();
    Q_EMIT keysLoaded();
}

void ConnectionEditorSheet::refreshKeyPicker()
{
    m_keyRow->setKeys(m_availableKeys, m_selectedKeyID);
}

void ConnectionEditorSheet::refresh()
{
    // Does nothing before the footer's buttons exist, and ignores calls made while it is already
    // running, so the widget updates below cannot re-enter it.
    if (!m_saveButton || m_updating)
        return;
    m_updating = true;
    const bool local = m_authType == AuthType::local;
    m_icon->setPixmap(SheetHeader::badge(
        style()->standardIcon(local ? QStyle::SP_ComputerIcon : QStyle::SP_DriveNetIcon),
        palette().color(QPalette::Highlight), devicePixelRatioF()));
    m_subtitle->setText(local ? QStringLiteral("A shell on this computer")
                              : QStringLiteral("Connect to a server over SSH"));
    m_destinationControl->setCurrentIndex(local ? 1 : 0);
    m_nameField->setPlaceholderText(local ? QStringLiteral("Local Shell") : QStringLiteral("My Server"));
    m_localFooter->setVisible(local);
    m_serverSection->setVisible(!local);
    m_signInSection->setVisible(!local);
    m_authControl->setCurrentIndex(m_authType == AuthType::sshKey ? 1 : 0);
    auto* signInLayout = static_cast<QFormLayout*>(m_signInSection->layout());
    // The password row and the key row follow the auth type, and exactly one shows for a server;
    // both hide with the section for a local shell.
    signInLayout->setRowVisible(m_passwordRow, m_authType == AuthType::password);
    signInLayout->setRowVisible(m_keyRow, m_authType == AuthType::sshKey);
    refreshKeyPicker();
    refreshHostKeyRow();

    // A test is offered for a server, and for this computer only when local shells are
    // unsupported; that test goes through the configured local terminal profile instead.
    const bool offersTest = !(local && m_localShellSupported);
    m_testControls->setVisible(offersTest);
    m_testButton->setEnabled(canSave() && !m_isTesting);
    m_testButton->setText(m_isTesting ? QStringLiteral("Testing…") : QStringLiteral("Test Connection"));
    // Success shows a check mark and "Connected" in the connected colour; failure shows a cross
    // and the friendly message in the failed colour.
    if (m_testResult) {
        const QColor color = m_testResult->success ? SessionStatus::connected().color()
                                                   : SessionStatus::failed(QString()).color();
        const QString text = m_testResult->success ? QStringLiteral("Connected") : m_testResult->message;
        const QString mark = m_testResult->success ? QStringLiteral("✔") : QStringLiteral("✖");
        QPalette markPalette = m_testResultMark->palette();
        markPalette.setColor(QPalette::WindowText, color);
        m_testResultMark->setPalette(markPalette);
        m_testResultMark->setText(mark);
        // The whole text, wrapped; nothing only in a tooltip.
        m_testResultLabel->setText(text);
    } else {
        m_testResultLabel->setText(QString());
    }
    m_testResultRow->setVisible(offersTest && m_testResult.has_value());
    // Save needs complete entries and no save already running.
    m_saveButton->setEnabled(canSave() && !m_isSaving);
    // A save that has begun writing the keyring runs to its end: cancelled
    // half-way it would leave a password without its profile, or replace
    // the stored one although the profile was not saved.
    m_cancelButton->setEnabled(!m_isSaving);
    // A local shell needs fewer entries: the sheet gets shorter.
    if (!m_sizedForLocal || *m_sizedForLocal != local) {
        // The fixed height is applied once for each change of destination, including the first
        // refresh, since m_sizedForLocal starts empty: 420 for a local shell and 600 for a server,
        // then grown to fit. Later refreshes leave a size the user chose alone.
        m_sizedForLocal = local;
        resize(520, local ? 420 : 600);
        growToContent();
    }
    m_updating = false;
}

void ConnectionEditorSheet::growToContent()
{
    // The height the sheet's parts ask for at its width, with the whole
    // form in place of the scrolled part of it.
    QLayout* root = layout();
    // activate brings the layout's hints up to date before they are measured.
    root->activate();
    const int formHeight = m_formArea->widget()->sizeHint().height();
    const int total = root->hasHeightForWidth() ? root->totalHeightForWidth(width()) : root->totalSizeHint().height();
    // For example, a total of 500 with the scroll area's hint at 200 and the form's at 350 needs
    // 650. On a screen with 700 px available the limit is 640, so a sheet 600 high becomes 640 and
    // the rest scrolls. The sheet only grows here, never shrinks.
    const int needed = total - m_formArea->sizeHint().height() + formHeight;
    if (needed <= height())
        return;
    // Within the screen; beyond that the form scrolls.
    int limit = needed;
    if (const QScreen* shown = screen())
        limit = shown->availableGeometry().height() - frameMargins;
    resize(width(), std::max(height(), std::min(needed, limit)));
}

void ConnectionEditorSheet::setTestResult(const std::optional<TestResult>& result)
{
    // An empty result clears the shown one; only a real result can make the sheet taller.
    m_testResult = result;
    refresh();
    // A long result makes room for itself; a sheet the user made shorter
    // keeps its height while they type.
    if (m_testResult)
        growToContent();
}

void ConnectionEditorSheet::setSaveError(const std::optional<QString>& error)
{
    // An empty value only clears the stored error. Any text opens a window-modal warning, shown as
    // plain text and deleted on close, and closing it clears the stored error. Callers emit
    // saveFinished themselves.
    m_saveError = error;
    if (!error)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Connection Not Saved"), *error,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saveErrorAlert"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { m_saveError.reset(); });
    m_saveErrorBox = box;
    box->open();
}

// MARK: Save

void ConnectionEditorSheet::saveConnection()
{
    // Ignores a second click while a save runs. The port range 1 to 65535 is checked here because
    // canSave accepts any port that parses, such as "0" or "70000".
    if (!canSave() || m_isSaving)
        return;
    if (m_authType != AuthType::local) {
        const std::optional<qint64> port = parsedPort();
        if (!port || *port < 1 || *port > 65535) {
            setSaveError(ConnectionTestError(ConnectionTestError::Kind::invalidPort).description());
            Q_EMIT saveFinished(false);
            return;
        }
    }
    // Set and refreshed before any asynchronous step, so Save and Cancel stay disabled while the
    // keyring write runs.
    m_isSaving = true;
    refresh();

    // A new connection reuses the draft made by an earlier failed attempt, so its id, and the
    // keyring entry keyed by that id, stay the same across retries. The port 22 given at creation
    // is replaced in finishSave.
    ConnectionProfilePtr target = m_profile ? m_profile : m_newDraft;
    if (!target) {
        target = ConnectionProfile::create(QUuid::createUuid(), m_name, m_host.trimmed(), 22,
                                           m_username.trimmed(), m_authType);
        m_newDraft = target;
    }

    // A typed password is written first, under the profile's id and labelled "user@host". Only
    // when that succeeds are the password tag set, the key tag dropped and finishSave run. An
    // empty field skips this and keeps any stored password.
    if (m_authType == AuthType::password && !m_password.isEmpty()) {
        FutureWatch::onFinished(this, m_services.keychain().savePassword(
                                    m_password, target->id(), m_username.trimmed() + QLatin1Char('@') + m_host.trimmed()),
                                [this, target](QFuture<void> saved) {
                                    if (const std::exception_ptr error = FutureWatch::failure(saved)) {
                                        m_isSaving = false;
                                        refresh();
                                        setSaveError(describe(error));
                                        Q_EMIT saveFinished(false);
                                        return;
                                    }
                                    // Records that a keyring entry now exists for a profile that
                                    // was never stored, so reject can delete it.
                                    if (target == m_newDraft)
                                        m_draftPasswordWritten = true;
                                    target->setKeychainPasswordTag(passwordPrefix + uuidText(target->id()));
                                    target->setKeychainKeyTag(std::nullopt);
                                    finishSave(target);
                                });
        return;
    }
    finishSave(target);
}

void ConnectionEditorSheet::finishSave(const ConnectionProfilePtr& target)
{
    std::optional<QString> replacedPassword;
    // Moving to a key remembers the old password tag, so the password is removed from the keyring
    // only after the owner has saved the profile.
    if (m_authType == AuthType::sshKey) {
        replacedPassword = target->keychainPasswordTag();
        target->setKeychainKeyTag(m_selectedKeyID ? std::optional<QString>(uuidText(*m_selectedKeyID))
                                                  : std::nullopt);
        target->setKeychainPasswordTag(std::nullopt);
    }
    target->setName(m_name);
    target->setAuthType(m_authType);
    if (m_authType == AuthType::local) {
        target->setAddress(QStringLiteral("localhost"), 0);
        // The USER environment variable, or "local" when it is unset or empty.
        const QString user = qEnvironmentVariable("USER");
        target->setUsername(user.isEmpty() ? QStringLiteral("local") : user);
    } else {
        const QString host = m_host.trimmed();
        const qint64 port = parsedPort().value_or(22);
        const std::optional<QString> known = knownHostKey(host, port);
        target->setAddress(host, port);
        // A key trusted during a test is saved only when its fingerprint equals the key known for
        // the address being saved.
        if (known && m_trustedInTest && m_trustedInTest->fingerprint == *known)
            target->trustHostKey(*known);
        target->setUsername(m_username.trimmed());
    }

    // Having no save action counts as a failure.
    const bool saved = m_onSave && m_onSave(target);
    m_isSaving = false;
    if (!saved) {
        // Marks changes that the owner's store may still hold pending, so reject rolls them back.
        m_hasPendingFailedSave = true;
        refresh();
        setSaveError(QStringLiteral("The workspace could not save this connection. Your entries are "
                                    "still here; check available disk space and try again."));
        Q_EMIT saveFinished(false);
        return;
    }
    m_hasPendingFailedSave = false;
    m_draftPasswordWritten = false;
    // A profile that now signs in with a key keeps no password in the keyring.
    if (replacedPassword && !replacedPassword->isEmpty()) {
        // Deleted in both synchronizable and non-synchronizable forms. A failure is only logged,
        // since the profile is already saved.
        for (const bool synchronizable : {true, false}) {
            m_services.keychain().deleteItem(*replacedPassword, synchronizable).onFailed([](const KeychainError& e) {
                qCWarning(lcConnectionEditor) << "A replaced password could not be removed:" << e.description();
                return false;
            });
        }
    }
    refresh();
    Q_EMIT saveFinished(true);
    // The sheet closes only after saveFinished(true) has been emitted.
    accept();
}

void ConnectionEditorSheet::reject()
{
    if (m_isSaving)
        return; // Esc or the window's close button while a save runs
    if (m_hasPendingFailedSave) {
        // Undo what the failed save left pending, so that no later save of
        // another record writes it.
        const ConnectionProfilePtr target = m_profile ? m_profile : m_newDraft;
        if (target) {
            // A rollback error is logged and the sheet closes anyway.
            if (ObjectStore* store = target->objectStore()) {
                try {
                    store->rollback(target);
                } catch (const ObjectStoreError& e) {
                    qCWarning(lcConnectionEditor) << "Undoing a failed save failed:" << e.description();
                }
            }
        }
        m_hasPendingFailedSave = false;
    }
    // Only a draft's password is removed; a password written for an existing profile stays with
    // that profile.
    if (m_draftPasswordWritten && m_newDraft) {
        // The password of a connection that was never stored.
        m_services.keychain().deleteItem(KeychainService::passwordAccount(m_newDraft->id()), true).onFailed([](const KeychainError&) {
            return false;
        });
        m_draftPasswordWritten = false;
    }
    QDialog::reject();
}

// MARK: Test

void ConnectionEditorSheet::startConnectionTest()
{
    // The same gate as Save, plus no test already running. m_isTesting is set before the result is
    // cleared, so the refresh inside setTestResult shows "Testing…" with the button disabled.
    if (!canSave() || m_isTesting)
        return;
    m_isTesting = true;
    setTestResult(std::nullopt);

    // Parented to the sheet and handed to finishTest on every path, where it is deleted later. The
    // sheet answers the service's host-key questions through confirmHostKey.
    auto* service = new SSHService(this);
    service->setHostKeyDelegate(this);

    if (m_authType == AuthType::local) {
        if (m_localShellSupported) {
            // A supported local shell needs no test: finishing with no result leaves nothing
            // shown.
            finishTest(service, std::nullopt);
            return;
        }
        const LocalTerminalConfiguration configuration = LocalTerminalConfiguration::load(m_services.defaults());
        if (!configuration.isConfigured) {
            failTest(service, ConnectionTestError(ConnectionTestError::Kind::localTerminalNotConfigured).description());
            return;
        }
        const ConnectionProfilePtr local = configuration.makeProfile();
        SSHConnectionProfile target = SSHConnectionProfile::fromProfile(*local);
        target.environment.clear();
        connectWithStoredCredential(service, target, *local);
        return;
    }

    const std::optional<qint64> port = parsedPort();
    // The range is checked here as it is on save, so "0" fails with the port message before any
    // network work.
    if (!port || *port < 1 || *port > 65535) {
        failTest(service, ConnectionTestError(ConnectionTestError::Kind::invalidPort).description());
        return;
    }
    SSHConnectionProfile target;
    target.host = m_host.trimmed();
    target.port = int(*port);
    // The profile's key belongs to its saved address only: another one is
    // asked about, never failed with a mismatch.
    target.hostKeyFingerprint = knownHostKey(target.host, target.port);
    target.hostKeyTrusted = target.hostKeyFingerprint.has_value();
    const QString username = m_username.trimmed();

    // A typed password is used directly, without reading the keyring.
    if (m_authType == AuthType::password && !m_password.isEmpty()) {
        runTestConnect(service, target, SSHCredential::password(username, m_password));
        return;
    }
    // A stored password or an imported key: read through a profile that
    // exists only for this test.
    auto stand_in = ConnectionProfile::create(QUuid::createUuid(), m_name, target.host, *port, username,
                                              m_authType);
    if (m_authType == AuthType::password) {
        // With no typed password, only an existing profile's stored password can be tested.
        if (!m_profile || !m_profile->keychainPasswordTag()) {
            failTest(service, ConnectionTestError(ConnectionTestError::Kind::missingCredential).description());
            return;
        }
        stand_in->setKeychainPasswordTag(m_profile->keychainPasswordTag());
    } else {
        if (!m_selectedKeyID) {
            failTest(service, ConnectionTestError(ConnectionTestError::Kind::missingCredential).description());
            return;
        }
        stand_in->setKeychainKeyTag(uuidText(*m_selectedKeyID));
    }
    connectWithStoredCredential(service, target, *stand_in);
}

void ConnectionEditorSheet::connectWithStoredCredential(SSHService* service, const SSHConnectionProfile& target,
                                                        const ConnectionProfile& credentialSource)
{
    // The keychain reads the credential through the given profile's tags; a read failure ends the
    // test in failTest with the error's description.
    FutureWatch::onFinished(this, m_services.keychain().credential(credentialSource),
                            [this, service, target](QFuture<SSHCredential> credential) {
                                if (const std::exception_ptr error = FutureWatch::failure(credential))
                                    failTest(service, describe(error));
                                else
                                    runTestConnect(service, target, credential.result());
                            });
}

void ConnectionEditorSheet::runTestConnect(SSHService* service, const SSHConnectionProfile& target,
                                           const SSHCredential& credential)
{
    // Connects within m_testTimeoutSeconds. A failure and a cancellation both end in failTest, and
    // a success disconnects before reporting, so the test leaves no session open.
    FutureWatch::onFinished(this, service->connect(target, credential, m_testTimeoutSeconds),
                            [this, service](QFuture<void> connected) {
                                if (const std::exception_ptr error = FutureWatch::failure(connected)) {
                                    failTest(service, describe(error));
                                } else if (connected.isCanceled()) {
                                    failTest(service, QStringLiteral("The connection attempt was cancelled."));
                                } else {
                                    FutureWatch::onFinished(this, service->disconnect(), [this, service](QFuture<void>) {
                                        finishTest(service, TestResult{true, QString()});
                                    });
                                }
                            });
}

void ConnectionEditorSheet::failTest(SSHService* service, const QString& description)
{
    // Inside this sheet, the advice about forgetting a host key is reworded to point at the button
    // above whenever that button is shown.
    QString message = friendlyTestError(description, m_testTimeoutSeconds);
    if (offersForgetHostKey())
        message.replace(forgetElsewhere, forgetHere);
    // Every failure disconnects first, whether or not a connection was made, and reports only
    // after that finishes.
    FutureWatch::onFinished(this, service->disconnect(), [this, service, message](QFuture<void>) {
        finishTest(service, TestResult{false, message});
    });
}

void ConnectionEditorSheet::finishTest(SSHService* service, const std::optional<TestResult>& result)
{
    // deleteLater lets the service finish its own pending callbacks. setTestResult refreshes the
    // sheet and grows it for a result, and testFinished fires last.
    service->deleteLater();
    m_isTesting = false;
    setTestResult(result);
    Q_EMIT testFinished();
}

QFuture<bool> ConnectionEditorSheet::confirmHostKey(const HostKeyInfo& hostKey)
{
    // Answers the SSH service's host-key question asynchronously: the future yields true only when
    // Trust was clicked. The promise is shared by both handlers, so whichever runs first finishes
    // it.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const QString message = QStringLiteral("Host: %1:%2\nAlgorithm: %3\nFingerprint: %4")
                                .arg(hostKey.host())
                                .arg(hostKey.port())
                                .arg(hostKey.algorithm(), hostKey.fingerprint());
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Verify Host Key"), message,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("hostKeyQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* trust = box->addButton(QStringLiteral("Trust"), QMessageBox::AcceptRole);
    // Cancel is the default and the escape button, so neither Return nor Esc trusts a key.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, trust, promise, hostKey] {
        const bool trusted = box->clickedButton() == trust;
        // Remembered by host and port for knownHostKey and finishSave.
        if (trusted)
            m_trustedInTest = TrustedInTest{hostKey.host(), hostKey.port(), hostKey.fingerprint()};
        promise->addResult(trusted);
        promise->finish();
    });
    // A sheet closed while asking answers "Cancel".
    connect(box, &QObject::destroyed, [promise] {
        // With WA_DeleteOnClose, finished runs before the box is destroyed, so this acts only when
        // the box goes away unanswered, for example together with the sheet.
        if (!promise->future().isFinished()) {
            promise->addResult(false);
            promise->finish();
        }
    });
    m_hostKeyBox = box;
    box->open();
    return promise->future();
}

std::optional<QString> ConnectionEditorSheet::knownHostKey(const QString& host, qint64 port) const
{
    // A key trusted in this sheet's test comes first; otherwise the profile's saved key counts
    // only if it is trusted and belongs to the same host and port. A profile saved for a:22 tested
    // at a:2222 gives none, so the test asks.
    if (m_trustedInTest && m_trustedInTest->host == host && m_trustedInTest->port == port)
        return m_trustedInTest->fingerprint;
    if (m_profile && m_profile->hostKeyTrusted() && m_profile->host() == host && m_profile->port() == port)
        return m_profile->hostKeyFingerprint();
    return std::nullopt;
}

void ConnectionEditorSheet::confirmForgetHostKey()
{
    if (!m_profile || !m_profile->hostKeyFingerprint())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Forget Host Key?"),
                                QStringLiteral("Forget the host key of “%1”?").arg(m_profile->name()),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("forgetHostKeyAlert"));
    box->setInformativeText(QStringLiteral("The next connection to %1:%2 shows the server's key and asks whether "
                                           "to trust it. Forget a key only when you know why the server's key "
                                           "changed.")
                                .arg(m_profile->host())
                                .arg(m_profile->port()));
    // Every label is plain text, so a profile name or host is shown as typed and never read as
    // markup.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* forget = box->addButton(QStringLiteral("Forget Host Key"), QMessageBox::DestructiveRole);
    // Cancel is the default and the escape button, so forgetting takes an explicit click.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    AlertSizing::fitToText(box);
    connect(box, &QMessageBox::finished, this, [this, box, forget] {
        if (box->clickedButton() == forget)
            forgetHostKey();
    });
    box->open();
}

void ConnectionEditorSheet::forgetHostKey()
{
    const std::optional<QString> old = m_profile->hostKeyFingerprint();
    const bool wasTrusted = m_profile->hostKeyTrusted();
    // The change is saved at once through the owner's action, not on Save. The key trusted in a
    // test is also dropped, so a later save cannot write it back.
    m_profile->forgetHostKey();
    m_trustedInTest.reset();
    if (m_onSave && !m_onSave(m_profile)) {
        // On failure the old fingerprint and trust are put back, so the sheet matches what the
        // store still holds.
        m_profile->setHostKeyFingerprint(old);
        m_profile->setHostKeyTrusted(wasTrusted);
        setSaveError(QStringLiteral("The host key could not be forgotten: the workspace could not be saved. "
                                    "Check available disk space and try again."));
    }
    refresh();
}
