/*
 * Builds the connections sidebar: a search field, a New button whose held menu also offers local
 * shells, and a tree with a Local section and a Servers section filled from ConnectionListModel.
 * rebuild() clears and refills the tree whenever the search text or the profile list changes, the
 * session manager's sessions change, or a watched session's status changes. Rows are identified by
 * SidebarItem values, so the selection survives each rebuild. Opening a row goes to the session
 * manager when one is set, otherwise out through openRequested or localShellRequested. Add and
 * edit sheets are shown one at a time and save through the model's store.
 */
#include "connections/ConnectionListView.h"

#include "connections/ConnectionEditorSheet.h"
#include "connections/ConnectionListModel.h"
#include "connections/SidebarConnectionRow.h"
#include "platform/ObjectStore.h"
#include "session/LocalShellService.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "session/TerminalViewModel.h"
#include "widgets/SystemColors.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data roles on column 0: the item's ItemKind, and for profile rows only, the profile's id.
constexpr int itemKindRole = Qt::UserRole;
constexpr int profileIDRole = Qt::UserRole + 1;

// Kinds start at 1, so an item without the role reads as 0 and matches none of them.
enum ItemKind { sectionKind = 1, thisComputerKind = 2, profileKind = 3, addServerKind = 4 };

// The lowercased search text is looked up inside this string, so partial words such as "shell" or
// "local sh" show This Computer, while "shells" does not.
const QString thisComputerSearchText = QStringLiteral("this computer local shell");

// Priority used by combinedStatus when several sessions share a row: connected beats connecting or
// reconnecting, which beat failed, then disconnected, then idle.
int statusRank(const SessionStatus& status)
{
    switch (status.kind()) {
    case SessionStatus::Kind::connected:
        return 4;
    case SessionStatus::Kind::connecting:
    case SessionStatus::Kind::reconnecting:
        return 3;
    case SessionStatus::Kind::failed:
        return 2;
    case SessionStatus::Kind::disconnected:
        return 1;
    case SessionStatus::Kind::idle:
        return 0;
    }
    return 0;
}

// A secondary text colour for the section headers and "Add a Server…": the
// text colour 60 % of the way from the list's background, which reads well on
// light and on dark.
QColor sectionTextColor(const QPalette& palette)
{
    return SystemColors::mix(palette.color(QPalette::Active, QPalette::Base),
                             palette.color(QPalette::Active, QPalette::Text), 0.6);
}

// The theme's "add" icon, else a plus drawn in the text colour.
QIcon addIcon(const QPalette& palette)
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("list-add"));
    if (!themed.isNull())
        return themed;
    // Fallback plus: two round-capped 3.5-pixel strokes crossing at the centre of a 32×32
    // transparent pixmap, 6 pixels in from each edge.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::ButtonText), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 6), QPointF(16, 26));
    painter.drawLine(QPointF(6, 16), QPointF(26, 16));
    return QIcon(pixmap);
}

QIcon localIcon(const QStyle* style)
{
    // The theme's icon when the theme has one, else the style's standard icon.
    return QIcon::fromTheme(QStringLiteral("utilities-terminal"), style->standardIcon(QStyle::SP_ComputerIcon));
}

QIcon serverIcon(const QStyle* style)
{
    return QIcon::fromTheme(QStringLiteral("network-server"), style->standardIcon(QStyle::SP_DriveNetIcon));
}

// Section headers stand in from the edge, in line with the rows' icons,
// with a little room above them.
class SectionHeaderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Header text is shifted right by inset and down by spaceAbove; sizeHint adds the same amounts
    // so that the shifted text is not clipped.
    static constexpr int inset = 10;
    static constexpr int spaceAbove = 6;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Items other than section headers paint as usual.
        if (index.data(itemKindRole).toInt() != sectionKind) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem inner(option);
        inner.rect.adjust(inset, spaceAbove, 0, 0);
        // Taken from the palette at each paint, so a change between light
        // and dark recolours the headers at once.
        inner.palette.setColor(QPalette::Text, sectionTextColor(option.palette));
        QStyledItemDelegate::paint(painter, inner, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(itemKindRole).toInt() == sectionKind)
            size += QSize(inset, spaceAbove);
        return size;
    }
};

} // namespace

// m_localShellSupported starts from LocalShellService and can be overridden later through
// setLocalShellSupported.
ConnectionListView::ConnectionListView(ObjectStore& store, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_model(new ConnectionListModel(store, nullptr, this)),
      m_localShellSupported(LocalShellService::isSupported())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 6);
    top->setSpacing(6);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    top->addWidget(m_searchField, 1);

    m_newButton = new QToolButton(this);
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setText(QStringLiteral("New"));
    m_newButton->setIcon(addIcon(palette()));
    m_newButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newButton->setToolTip(QStringLiteral("New server connection (click and hold for more)"));
    // DelayedPopup: a plain click emits clicked and opens the add sheet, while pressing and
    // holding shows the menu.
    m_newButton->setPopupMode(QToolButton::DelayedPopup);
    auto* menu = new QMenu(m_newButton);
    menu->addAction(serverIcon(style()), QStringLiteral("New Server Connection…"), this,
                    &ConnectionListView::showAddSheet);
    menu->addAction(localIcon(style()), QStringLiteral("New Local Shell"), this,
                    [this] { requestLocalShell(false); });
    // Kept so that setLocalShellSupported can show the separator and the configure action only
    // when local shells are not supported.
    m_configureSeparator = menu->addSeparator();
    m_configureLocalAction = menu->addAction(QStringLiteral("Configure Local Terminal…"), this,
                                             [this] { requestLocalShell(true); });
    m_newButton->setMenu(menu);
    connect(m_newButton, &QToolButton::clicked, this, &ConnectionListView::showAddSheet);
    top->addWidget(m_newButton);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("connectionList"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(0);
    // Extended selection lets Delete and Return act on several rows at once.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // Right-clicks arrive as customContextMenuRequested and are handled by showContextMenu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Sections stay open: the user cannot collapse them, and rebuild calls expandAll.
    m_list->setExpandsOnDoubleClick(false);
    m_list->setItemsExpandable(false);
    m_list->setMouseTracking(true);
    // The delegate changes only section headers; rows carry item widgets drawn over their cells.
    m_list->setItemDelegate(new SectionHeaderDelegate(m_list));
    layout->addWidget(m_list, 1);

    // Parented to the viewport so it overlays the list area; updateNoResults sizes and shows it.
    m_noResults = new QLabel(m_list->viewport());
    m_noResults->setObjectName(QStringLiteral("noResults"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    m_noResults->hide();

    // Typing reaches the model, which emits searchTextChanged only on a real change; that signal,
    // like profilesChanged, rebuilds the whole tree.
    connect(m_searchField, &QLineEdit::textChanged, m_model, &ConnectionListModel::setSearchText);
    connect(m_model, &ConnectionListModel::searchTextChanged, this, &ConnectionListView::rebuild);
    connect(m_model, &ConnectionListModel::profilesChanged, this, &ConnectionListView::rebuild);
    // A double-click or Return opens; a single click only selects, also on
    // desktops set to activate items with one click.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &ConnectionListView::openRow);
    // A selected row draws its texts and dot for the selection's colour.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ConnectionListView::updateRowSelection);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &ConnectionListView::showContextMenu);
    // The filter gives Delete and Return their meaning before the tree's own key handling sees
    // them.
    m_list->installEventFilter(this);

    setLocalShellSupported(m_localShellSupported);
    // loadProfiles emits profilesChanged only on success; the explicit rebuild fills the tree even
    // when the fetch failed, so This Computer still shows.
    m_model->loadProfiles();
    rebuild();
}

ConnectionListView::~ConnectionListView()
{
    for (const QMetaObject::Connection& c : std::as_const(m_sessionConnections))
        disconnect(c);
}

void ConnectionListView::setSessionManager(SessionManagerViewModel* manager)
{
    // Drops every connection from the previous manager to this view, including its sessionsChanged
    // hook, before switching.
    if (m_sessionManager)
        disconnect(m_sessionManager, nullptr, this, nullptr);
    m_sessionManager = manager;
    if (manager)
        connect(manager, &SessionManagerViewModel::sessionsChanged, this, [this] {
            watchSessions();
            rebuild();
        });
    // Runs for a null manager too, which clears the status connections and rebuilds the rows
    // without statuses.
    watchSessions();
    rebuild();
}

void ConnectionListView::watchSessions()
{
    // Old connections are cut first, so a session that is still present is not connected twice and
    // one status change does not rebuild twice.
    for (const QMetaObject::Connection& c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    if (!m_sessionManager)
        return;
    for (TerminalSession* session : m_sessionManager->sessions())
        m_sessionConnections.append(
            connect(session, &TerminalSession::statusChanged, this, &ConnectionListView::rebuild));
}

void ConnectionListView::setKeychain(KeychainService* keychain)
{
    m_keychain = keychain;
    m_model->setKeychain(keychain);
}

void ConnectionListView::setLocalShellSupported(bool supported)
{
    m_localShellSupported = supported;
    m_configureSeparator->setVisible(!supported);
    m_configureLocalAction->setVisible(!supported);
}

// Picks the highest-ranked status; only a strictly higher rank replaces it, so the first of equal
// ranks wins. Example: failed, connecting, connected yields connected; an empty list yields
// nullopt, and the row shows no status.
std::optional<SessionStatus> ConnectionListView::combinedStatus(const QList<SessionStatus>& statuses)
{
    std::optional<SessionStatus> shown;
    for (const SessionStatus& status : statuses) {
        if (!shown || statusRank(status) > statusRank(*shown))
            shown = status;
    }
    return shown;
}

bool ConnectionListView::thisComputerMatches(const QString& searchText)
{
    // An empty search matches, since every string contains the empty string.
    return thisComputerSearchText.contains(searchText.toLower());
}

// Local profiles get fixed text; other profiles read user@host, with the port appended only when
// it is not 22, as in admin@db1:2222.
QString ConnectionListView::subtitle(const ConnectionProfile& profile)
{
    if (profile.authType() == AuthType::local)
        return QStringLiteral("Local shell");
    QString text = profile.username() + QLatin1Char('@') + profile.host();
    if (profile.port() != 22)
        text += QLatin1Char(':') + QString::number(profile.port());
    return text;
}

std::optional<SessionStatus> ConnectionListView::statusForProfile(const ConnectionProfile& profile) const
{
    // Without a session manager, no row has a status.
    if (!m_sessionManager)
        return std::nullopt;
    QList<SessionStatus> statuses;
    for (TerminalSession* session : m_sessionManager->sessions()) {
        // Sessions without a profile are skipped; all sessions with the same profile id are
        // combined.
        if (session->profile() && session->profile()->id() == profile.id())
            statuses.append(session->status());
    }
    return combinedStatus(statuses);
}

std::optional<SessionStatus> ConnectionListView::localShellStatus() const
{
    if (!m_sessionManager)
        return std::nullopt;
    QList<SessionStatus> statuses;
    for (TerminalSession* session : m_sessionManager->sessions()) {
        // Every session whose profile is local counts here, whichever saved local profile started
        // it, so This Computer reflects all local shells.
        if (session->profile() && session->profile()->authType() == AuthType::local)
            statuses.append(session->status());
    }
    return combinedStatus(statuses);
}

bool ConnectionListView::isRow(const QTreeWidgetItem* treeItem) const
{
    if (!treeItem)
        return false;
    // Section headers and the Add a Server item are not rows, so selection, opening, deleting and
    // context menus ignore them.
    const int kind = treeItem->data(0, itemKindRole).toInt();
    return kind == thisComputerKind || kind == profileKind;
}

// Expects a row (see isRow). For This Computer the id is left empty; for a profile it is read from
// profileIDRole.
ConnectionListView::SidebarItem ConnectionListView::itemOf(const QTreeWidgetItem* treeItem) const
{
    SidebarItem item;
    if (treeItem->data(0, itemKindRole).toInt() == thisComputerKind)
        item.thisComputer = true;
    else
        item.profileID = treeItem->data(0, profileIDRole).toUuid();
    return item;
}

QTreeWidgetItem* ConnectionListView::addRow(QTreeWidgetItem* section, const SidebarItem& item,
                                            const QString& title, const QString& subtitle,
                                            const QIcon& icon, const std::optional<SessionStatus>& status,
                                            std::function<void()> onConnect)
{
    auto* treeItem = new QTreeWidgetItem(section);
    treeItem->setData(0, itemKindRole, item.thisComputer ? thisComputerKind : profileKind);
    if (!item.thisComputer)
        treeItem->setData(0, profileIDRole, item.profileID);
    // The visible text lives in the row widget, so the title is also set here for accessibility.
    treeItem->setData(0, Qt::AccessibleTextRole, title);
    auto* row = new SidebarConnectionRow(title, subtitle, icon, status, std::move(onConnect));
    // The height follows the row widget's own hint but is never below 38 pixels.
    treeItem->setSizeHint(0, QSize(0, qMax(row->sizeHint().height(), 38)));
    // The tree takes the widget into the item's cell; clear() in rebuild discards it together with
    // the item.
    m_list->setItemWidget(treeItem, 0, row);
    return treeItem;
}

void ConnectionListView::rebuild()
{
    // A rebuild requested while one is running is dropped; the running one already reads the
    // current model and sessions.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    // The selection is captured before clear() and restored by identity at the end, so rows keep
    // their selection across rebuilds unless they are no longer shown.
    const QList<SidebarItem> selection = selectedItems();
    m_list->clear();

    const QString search = m_model->searchText();
    const bool searching = !search.isEmpty();
    QList<ConnectionProfilePtr> localProfiles;
    QList<ConnectionProfilePtr> serverProfiles;
    // Filtered profiles arrive in name order, and each section keeps that order.
    for (const ConnectionProfilePtr& profile : m_model->filteredProfiles()) {
        if (profile->authType() == AuthType::local)
            localProfiles.append(profile);
        else
            serverProfiles.append(profile);
    }

    auto makeSection = [this](const QString& title) {
        auto* section = new QTreeWidgetItem(m_list, {title});
        section->setData(0, itemKindRole, sectionKind);
        // Only enabled, not selectable, so headers never join a selection.
        section->setFlags(Qt::ItemIsEnabled);
        QFont font = m_list->font();
        font.setBold(true);
        // Headers use the list's font, bold and at 85 % of its point size.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        section->setFont(0, font);
        return section;
    };

    QTreeWidgetItem* local = makeSection(QStringLiteral("Local"));
    if (!searching || thisComputerMatches(search)) {
        SidebarItem item;
        item.thisComputer = true;
        addRow(local, item, QStringLiteral("This Computer"), QStringLiteral("Local shell"), localIcon(style()),
               localShellStatus(), [this] { connectThisComputer(); });
    }
    for (const ConnectionProfilePtr& profile : localProfiles) {
        SidebarItem item;
        item.profileID = profile->id();
        addRow(local, item, profile->name(), subtitle(*profile), localIcon(style()), statusForProfile(*profile),
               [this, profile] { connectProfile(profile); });
    }

    QTreeWidgetItem* servers = makeSection(QStringLiteral("Servers"));
    for (const ConnectionProfilePtr& profile : serverProfiles) {
        SidebarItem item;
        item.profileID = profile->id();
        addRow(servers, item, profile->name(), subtitle(*profile), serverIcon(style()),
               statusForProfile(*profile), [this, profile] { connectProfile(profile); });
    }
    // The Add a Server shortcut appears only when there are no server profiles and no search is
    // active.
    if (serverProfiles.isEmpty() && !searching) {
        auto* addItem = new QTreeWidgetItem(servers);
        addItem->setData(0, itemKindRole, addServerKind);
        addItem->setFlags(Qt::ItemIsEnabled);
        auto* button = new QPushButton(QStringLiteral("Add a Server…"));
        button->setObjectName(QStringLiteral("addServerButton"));
        button->setFlat(true);
        styleAddServerButton(button);
        // The stylesheet left-aligns the label and sets its padding; the colour and icon come from
        // styleAddServerButton and are renewed when the palette changes.
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 6px;"));
        connect(button, &QPushButton::clicked, this, &ConnectionListView::showAddSheet);
        m_list->setItemWidget(addItem, 0, button);
    }
    // A section with nothing to show has no header either.
    local->setHidden(local->childCount() == 0);
    servers->setHidden(servers->childCount() == 0);
    // Items are not user-expandable, so the sections are opened here after every rebuild.
    m_list->expandAll();
    setSelectedItems(selection);
    // Called after the selection is restored, so the No Results label reflects the rebuilt tree.
    updateNoResults();
    m_rebuilding = false;
}

bool ConnectionListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Delete removes: Backspace is too easily pressed by mistake
        // for something that also drops the stored passwords.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
            deleteSelection();
            return true;
        }
        // Return and Enter open the current row, plus the rest of the selection when the row is
        // part of it, just as a double-click does.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            openRow(m_list->currentItem());
            return true;
        }
    }
    // Other events, and keys pressed with modifiers, pass on to the tree.
    return QWidget::eventFilter(watched, event);
}

void ConnectionListView::updateRowSelection()
{
    // Only section children can hold row widgets; the Add a Server button is not a
    // SidebarConnectionRow, so the cast skips it.
    for (int s = 0; s < m_list->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_list->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i) {
            QTreeWidgetItem* item = section->child(i);
            if (auto* row = qobject_cast<SidebarConnectionRow*>(m_list->itemWidget(item, 0)))
                row->setSelected(item->isSelected());
        }
    }
}

void ConnectionListView::openRow(QTreeWidgetItem* item)
{
    if (!item || !isRow(item))
        return;
    // A row that belongs to the selection opens every selected row; otherwise only that row opens.
    // Example: with three rows selected, double-clicking one of them opens all three.
    if (item->isSelected())
        open(selectedItems());
    else
        open({itemOf(item)});
}

void ConnectionListView::styleAddServerButton(QPushButton* button) const
{
    QPalette buttonPalette = button->palette();
    // The colour is derived from the view's palette, not the button's, so it matches the section
    // headers.
    buttonPalette.setColor(QPalette::ButtonText, sectionTextColor(palette()));
    button->setPalette(buttonPalette);
    button->setIcon(addIcon(palette()));
}

void ConnectionListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours taken when a control was built follow a change of appearance.
    if (event->type() == QEvent::PaletteChange) {
        m_newButton->setIcon(addIcon(palette()));
        // The Add a Server button exists only while the Servers section has no profiles and no
        // search runs.
        if (auto* button = findChild<QPushButton*>(QStringLiteral("addServerButton")))
            styleAddServerButton(button);
    }
}

void ConnectionListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateNoResults();
}

void ConnectionListView::updateNoResults()
{
    const bool show = isShowingNoResults();
    if (show) {
        // The search text is HTML-escaped because the label renders rich text.
        m_noResults->setText(QStringLiteral("<b>No Results for “%1”</b><br>Check the spelling or try a new search.")
                                 .arg(m_model->searchText().toHtmlEscaped()));
        // Spans the viewport's full height and its width less 12 pixels on each side, so the
        // wrapped text sits centred.
        m_noResults->setGeometry(m_list->viewport()->rect().adjusted(12, 0, -12, 0));
    }
    m_noResults->setVisible(show);
}

bool ConnectionListView::isShowingNoResults() const
{
    // Shown only while searching; an empty list without a search never shows the message.
    return !m_model->searchText().isEmpty() && visibleItems().isEmpty();
}

QList<ConnectionListView::SidebarItem> ConnectionListView::visibleItems() const
{
    QList<SidebarItem> items;
    for (int s = 0; s < m_list->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_list->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i) {
            if (isRow(section->child(i)))
                items.append(itemOf(section->child(i)));
        }
    }
    return items;
}

// A linear walk over both levels; returns null when the item has no row in the tree.
SidebarConnectionRow* ConnectionListView::row(const SidebarItem& item) const
{
    for (int s = 0; s < m_list->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_list->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i) {
            QTreeWidgetItem* child = section->child(i);
            if (isRow(child) && itemOf(child) == item)
                return qobject_cast<SidebarConnectionRow*>(m_list->itemWidget(child, 0));
        }
    }
    return nullptr;
}

QList<ConnectionListView::SidebarItem> ConnectionListView::selectedItems() const
{
    QList<SidebarItem> items;
    for (QTreeWidgetItem* treeItem : m_list->selectedItems()) {
        if (isRow(treeItem))
            items.append(itemOf(treeItem));
    }
    return items;
}

void ConnectionListView::setSelectedItems(const QList<SidebarItem>& items)
{
    m_list->clearSelection();
    for (int s = 0; s < m_list->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_list->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i) {
            QTreeWidgetItem* child = section->child(i);
            // Rows are matched by SidebarItem equality, so a rebuilt row for the same profile id,
            // or This Computer, is selected again.
            if (isRow(child) && items.contains(itemOf(child)))
                child->setSelected(true);
        }
    }
}

void ConnectionListView::open(const QList<SidebarItem>& items)
{
    for (const SidebarItem& item : items) {
        if (item.thisComputer) {
            connectThisComputer();
        } else if (const ConnectionProfilePtr profile = m_model->profile(item.profileID)) {
            connectProfile(profile);
        }
    }
}

void ConnectionListView::connectThisComputer()
{
    requestLocalShell(false);
}

void ConnectionListView::requestLocalShell(bool forceSetup)
{
    // With a session manager, the shell is requested from it directly; otherwise the request
    // leaves through localShellRequested for a listener to handle.
    if (m_sessionManager)
        m_sessionManager->requestLocalShell(std::nullopt, forceSetup);
    else
        Q_EMIT localShellRequested(forceSetup);
}

void ConnectionListView::connectProfile(const ConnectionProfilePtr& profile)
{
    if (!profile)
        return;
    // A saved local profile opens a fresh local shell.
    if (profile->authType() == AuthType::local) {
        requestLocalShell(false);
        return;
    }
    // Same split as for local shells: the manager opens the session, or openRequested carries the
    // profile out.
    if (m_sessionManager)
        m_sessionManager->openSession(profile);
    else
        Q_EMIT openRequested(profile);
}

// Hands the sheet the optional services this view was given; where none was set, the sheet keeps
// its own.
void ConnectionListView::presentEditor(ConnectionEditorSheet* sheet)
{
    if (m_keychain)
        sheet->setKeychain(m_keychain);
    if (m_keyStore)
        sheet->setKeyStore(m_keyStore);
    if (m_defaults)
        sheet->setUserDefaults(m_defaults);
    if (m_keyImportPresenter)
        sheet->setKeyImportPresenter(m_keyImportPresenter);
    sheet->setLocalShellSupported(m_localShellSupported);
    // The sheet deletes itself when closed; m_editor is the reference that showAddSheet and
    // editProfile check to keep to one sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = sheet;
    // QDialog::open shows the sheet window-modal and returns at once, so this code finishes before
    // the user acts.
    sheet->open();
}

void ConnectionListView::showAddSheet()
{
    if (m_editor)
        return;
    // The callback may run after the model is gone; the guarded pointer then makes it report
    // failure instead of touching the model.
    QPointer<ConnectionListModel> model = m_model;
    // Shared between the save callback and the finished handler; it carries the new profile's id
    // only when a save succeeded.
    auto added = std::make_shared<std::optional<QUuid>>();
    // A null profile asks the sheet for a new one; the callback saves it through the model, which
    // inserts it and reloads.
    auto* sheet = new ConnectionEditorSheet(
        nullptr,
        [model, added](const ConnectionProfilePtr& profile) {
            if (!model || !model->saveProfile(profile))
                return false;
            *added = profile->id();
            return true;
        },
        this);
    // The button the sheet was opened from goes with the first server, and
    // the keyboard would fall to the search field: it goes back to work.
    connect(sheet, &QDialog::finished, this, [this, added] {
        // Queued so the focus work runs after the sheet's finish has been handled; the id is
        // copied into the lambda.
        if (*added)
            QMetaObject::invokeMethod(this, [this, id = **added] { returnKeyboardAfterAdding(id); },
                                      Qt::QueuedConnection);
    });
    presentEditor(sheet);
}

void ConnectionListView::returnKeyboardAfterAdding(const QUuid& profileID)
{
    SidebarItem item;
    item.profileID = profileID;
    // Makes the new profile's row current if the rebuilt tree shows it; nothing changes when a
    // search hides it.
    for (int s = 0; s < m_list->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_list->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i) {
            if (isRow(section->child(i)) && itemOf(section->child(i)) == item)
                m_list->setCurrentItem(section->child(i));
        }
    }
    // As a window manager does when a window's dialog closes.
    if (isVisible() && !window()->isActiveWindow())
        window()->activateWindow();
    // Keyboard focus goes to the active session's terminal when that session has a view model,
    // otherwise to the list.
    if (m_sessionManager) {
        if (TerminalSession* session = m_sessionManager->activeSession()) {
            if (TerminalViewModel* viewModel = m_sessionManager->viewModel(session->id())) {
                viewModel->setTerminalFocusRequested(true);
                return;
            }
        }
    }
    m_list->setFocus(Qt::OtherFocusReason);
}

void ConnectionListView::editProfile(const ConnectionProfilePtr& profile)
{
    // Ignored while another sheet is open.
    if (!profile || m_editor)
        return;
    QPointer<ConnectionListModel> model = m_model;
    // The sheet has written its entries into the stored profile already.
    presentEditor(new ConnectionEditorSheet(
        profile,
        [model](const ConnectionProfilePtr&) {
            if (!model || !model->objectStore())
                return false;
            try {
                model->objectStore()->save();
            } catch (const ObjectStoreError& e) {
                model->setError(e.description());
                return false;
            }
            model->setError(std::nullopt);
            model->loadProfiles();
            return true;
        },
        this));
}

void ConnectionListView::deleteSelection()
{
    // The snapshot is taken first because every successful delete reloads the model and rebuilds
    // the tree.
    const QList<SidebarItem> items = selectedItems();
    for (const SidebarItem& item : items) {
        // This Computer cannot be deleted and is skipped within a mixed selection.
        if (item.thisComputer)
            continue;
        // Each delete sets or clears the model's error, so after the loop error() reflects only
        // the last attempt.
        if (const ConnectionProfilePtr profile = m_model->profile(item.profileID))
            m_model->deleteProfile(profile);
    }
    m_list->clearSelection();
}

QMenu* ConnectionListView::makeContextMenu(const SidebarItem& item, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Every row offers Connect; This Computer gets nothing more.
    menu->addAction(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Connect"), this,
                    [this, item] { open({item}); });
    if (item.thisComputer)
        return menu;
    // Edit and Delete are added only when the profile is found in the filtered list.
    if (const ConnectionProfilePtr profile = m_model->profile(item.profileID)) {
        menu->addAction(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("Edit…"), this,
                        [this, profile] { editProfile(profile); });
        menu->addSeparator();
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete"), style()->standardIcon(QStyle::SP_TrashIcon)),
                        QStringLiteral("Delete"), this, [this, profile] { m_model->deleteProfile(profile); });
    }
    return menu;
}

void ConnectionListView::showContextMenu(const QPoint& position)
{
    // Clicks on empty space, section headers or Add a Server give no menu.
    QTreeWidgetItem* treeItem = m_list->itemAt(position);
    if (!isRow(treeItem))
        return;
    QMenu* menu = makeContextMenu(itemOf(treeItem), this);
    // popup() does not block, and the menu deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(position));
}
