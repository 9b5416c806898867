/*
 * A dialog that mirrors the session manager: reload rebuilds every row from the manager's session
 * list and keeps a parallel list of session pointers, so a list row number maps to its session.
 * Clicks, activation, the context menu, Delete or Backspace and drags become manager calls
 * (select, close, move). The manager's and each session's change signals then schedule one queued
 * reload, so the list always ends up showing the manager's state rather than what the view did.
 */
#include "terminal/SessionSwitcherSheet.h"

#include "session/TerminalSession.h"
#include "terminal/StatusDotColor.h"
#include "widgets/SymbolIcon.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPixmap dotPixmap(const QColor& color, int diameter, qreal ratio)
{
    // The pixmap is allocated in device pixels and tagged with the ratio, so the dot is painted in
    // logical units yet stays sharp: diameter 8 at ratio 2 gives a 16 by 16 pixmap drawn as an
    // 8-unit circle.
    QPixmap pixmap(QSize(diameter, diameter) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return pixmap;
}

} // namespace

SessionSwitcherSheet::SessionSwitcherSheet(SessionManagerViewModel* manager, QWidget* parent)
    : QDialog(parent)
    , m_manager(manager)
{
    setWindowTitle(tr("Sessions"));
    setWindowModality(Qt::WindowModal);
    resize(420, 360);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Sessions"), this);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    m_list = new QListWidget(this);
    // Rows can be dragged within the list only; the model's resulting rowsMoved signal is what
    // reorders the sessions.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setUniformItemSizes(true);
    m_list->installEventFilter(this);
    layout->addWidget(m_list);
    // A single click and an activation both choose a row, so either one selects that session and
    // closes the sheet.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { chooseRow(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseRow(m_list->row(item)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &SessionSwitcherSheet::showRowMenu);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int, const QModelIndex&, int destination) {
                // Only the source row and the destination are passed on; with single selection a
                // move carries one row.
                rowsMoved(first, destination);
            });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done = buttons->addButton(tr("Done"), QDialogButtonBox::RejectRole);
    // Done is not an auto-default button, so Return does not close the sheet through it.
    done->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (m_manager) {
        // Manager changes, whatever caused them, reach the list only through the coalesced reload.
        connect(m_manager, &SessionManagerViewModel::sessionsChanged, this, &SessionSwitcherSheet::scheduleReload);
        connect(m_manager, &SessionManagerViewModel::activeSessionIDChanged, this,
                &SessionSwitcherSheet::scheduleReload);
    }
    // The first fill runs at once so the sheet never opens empty.
    reload();
}

QString SessionSwitcherSheet::statusText(const SessionStatus& status)
{
    switch (status.kind()) {
    case SessionStatus::Kind::reconnecting:
        // Attempt 3 gives "Reconnecting (3)..."; a failure with the message "timeout" gives
        // "Failed: timeout".
        return QStringLiteral("Reconnecting (%1)...").arg(status.attempt());
    case SessionStatus::Kind::disconnected:
        return QStringLiteral("Disconnected");
    case SessionStatus::Kind::failed:
        return QStringLiteral("Failed: ") + status.message();
    case SessionStatus::Kind::idle:
        return QStringLiteral("Idle");
    case SessionStatus::Kind::connecting:
        return QStringLiteral("Connecting...");
    case SessionStatus::Kind::connected:
        return QStringLiteral("Connected");
    }
    // A kind outside the cases above yields an empty string.
    return QString();
}

TerminalSession* SessionSwitcherSheet::sessionAt(int row) const
{
    // m_rows holds guarded pointers, so a session destroyed since the last reload yields null just
    // like an out-of-range row.
    return row >= 0 && row < m_rows.size() ? m_rows[row].data() : nullptr;
}

void SessionSwitcherSheet::chooseRow(int row)
{
    TerminalSession* session = sessionAt(row);
    // Rows whose session is gone, and a sheet without a manager, do nothing and leave the sheet
    // open.
    if (!session || !m_manager)
        return;
    m_manager->selectSession(session);
    accept();
}

void SessionSwitcherSheet::closeRow(int row)
{
    TerminalSession* session = sessionAt(row);
    if (!session || !m_manager)
        return;
    m_manager->closeSession(session);
    // Closing the last session also closes the sheet, as nothing is left to choose.
    if (m_manager->sessions().isEmpty())
        accept();
}

void SessionSwitcherSheet::scheduleReload()
{
    // Several signals in one pass of the event loop, such as a title and a status change, cost one
    // reload, and the list is never cleared from inside one of its own handlers.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QMetaObject::invokeMethod(this, &SessionSwitcherSheet::reload, Qt::QueuedConnection);
}

void SessionSwitcherSheet::reload()
{
    // Cleared first, so a change made while reloading schedules another reload.
    m_reloadScheduled = false;
    // The old per-session connections are dropped before rows are rebuilt, so a session that left
    // the manager no longer triggers reloads and the remaining ones are not connected twice.
    for (const QMetaObject::Connection& connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_list->clear();
    m_rows.clear();
    if (!m_manager)
        return;
    const std::optional<QUuid> active = m_manager->activeSessionID();
    for (TerminalSession* session : m_manager->sessions()) {
        auto* item = new QListWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // A row is active only when the manager has an active ID and it equals this session's.
        QWidget* row = makeRow(session, active && *active == session->id());
        item->setSizeHint(row->sizeHint());
        // Assistive tools get the title and the status together, for example "build, Connected".
        item->setData(Qt::AccessibleTextRole, session->title() + QStringLiteral(", ") + statusText(session->status()));
        m_list->setItemWidget(item, row);
        // Items and m_rows are appended in the same order, so list row i and m_rows[i] stay paired
        // until the next reload.
        m_rows.append(session);
        m_sessionConnections.append(
            connect(session, &TerminalSession::titleChanged, this, &SessionSwitcherSheet::scheduleReload));
        m_sessionConnections.append(
            connect(session, &TerminalSession::statusChanged, this, &SessionSwitcherSheet::scheduleReload));
    }
}

QWidget* SessionSwitcherSheet::makeRow(TerminalSession* session, bool active)
{
    auto* row = new QWidget;
    // The row widget lets mouse events through to the list, so clicks and drags act on the
    // underlying item.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(10);

    auto* dot = new QLabel(row);
    dot->setPixmap(dotPixmap(statusDotColor(session->status()), 8, devicePixelRatioF()));
    dot->setObjectName(QStringLiteral("statusDot"));
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The title is the remote program's, a failure's text the server's:
    // plain before they are ever set.
    auto* title = new QLabel(row);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setText(session->title());
    texts->addWidget(title);
    auto* status = new QLabel(row);
    status->setObjectName(QStringLiteral("status"));
    status->setTextFormat(Qt::PlainText);
    status->setText(statusText(session->status()));
    QFont caption = status->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.88);
    status->setFont(caption);
    QPalette secondary = status->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(0.6);
    secondary.setColor(QPalette::WindowText, text);
    status->setPalette(secondary);
    texts->addWidget(status);
    layout->addLayout(texts, 1);

    if (active) {
        auto* check = new QLabel(row);
        check->setObjectName(QStringLiteral("checkmark"));
        // The active row ends with a 14-pixel checkmark in a fixed blue; other rows have no third
        // column.
        check->setPixmap(SymbolIcon::pixmap(SymbolIcon::Name::checkmark, 14, QColor(0, 122, 255), devicePixelRatioF()));
        layout->addWidget(check, 0, Qt::AlignVCenter);
    }
    return row;
}

void SessionSwitcherSheet::showRowMenu(const QPoint& position)
{
    // The position is in viewport coordinates, which both itemAt and the mapping to global
    // coordinates use; a click on empty space shows no menu.
    QListWidgetItem* item = m_list->itemAt(position);
    if (!item)
        return;
    // The row is read before exec, which blocks until the menu closes.
    const int row = m_list->row(item);
    QMenu menu(this);
    QAction* close = menu.addAction(SymbolIcon::icon(SymbolIcon::Name::xmark, palette().color(QPalette::WindowText)),
                                    tr("Close"));
    if (menu.exec(m_list->viewport()->mapToGlobal(position)) == close)
        closeRow(row);
}

void SessionSwitcherSheet::rowsMoved(int first, int destination)
{
    if (!m_manager || first < 0 || first >= m_rows.size())
        return;
    // The manager gets a one-element list because selection is single.
    m_manager->moveSessions({first}, destination);
    // The list shows the manager's order again, whatever the view did.
    scheduleReload();
}

bool SessionSwitcherSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Delete or Backspace on the list closes the current row's session and the key is
        // consumed; without a current row the key goes on as usual.
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && m_list->currentRow() >= 0) {
            closeRow(m_list->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
