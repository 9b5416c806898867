/*
 * Shows one TabButton per session of the manager in a horizontally scrolled row. Arrow buttons
 * appear only when the tabs overflow, and the new-tab button opens a local shell on click or, on
 * press and hold, a menu of server profiles. rebuildTabs() follows sessionsChanged: it reuses
 * existing tab widgets and wires new ones to select, close and reorder through the manager.
 * updateActive() follows activeSessionIDChanged. Changes in the scroll bar's range and value
 * enable or disable the arrows and keep the active tab in view. A drop on a tab goes through
 * dropOnTab() and the pure dropMove() to the manager's moveSessions().
 */
#include "terminal/TabStrip.h"

#include "platform/ObjectStore.h"
#include "platform/ObjectStoreError.h"
#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "widgets/SymbolIcon.h"
#include "terminal/TabButton.h"

#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

TabStrip::TabStrip(SessionManagerViewModel* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* outer = new QHBoxLayout(this);
    // The only outer margin is 6 px on the right; updateScrolling() subtracts it when measuring
    // the room for tabs.
    outer->setContentsMargins(0, 0, 6, 0);
    outer->setSpacing(0);
    const auto makeScrollButton = [this](Qt::ArrowType arrow, const QString& name) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        // Auto-repeat keeps scrolling tab by tab while an arrow is held down.
        button->setAutoRepeat(true);
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setFixedSize(20, TabButton::tabHeight);
        // Both arrows start hidden; updateScrolling() shows them only when the tabs overflow.
        button->hide();
        return button;
    };
    m_scrollLeft = makeScrollButton(Qt::LeftArrow, tr("Scroll Tabs Left"));
    m_scrollRight = makeScrollButton(Qt::RightArrow, tr("Scroll Tabs Right"));
    connect(m_scrollLeft, &QToolButton::clicked, this, [this] { scrollByTab(-1); });
    connect(m_scrollRight, &QToolButton::clicked, this, [this] { scrollByTab(1); });
    outer->addWidget(m_scrollLeft);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off, the row moves only through the arrows, the wheel filter and
    // ensureWidgetVisible().
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Routes the viewport's wheel events to eventFilter(), which turns them into sideways
    // scrolling.
    m_scroll->viewport()->installEventFilter(this);
    // Takes all the room its tabs want (see updateScrolling()); what is left
    // goes to the stretch after the new-tab button.
    outer->addWidget(m_scroll, 1000);

    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    // The row's 6 px side margins are part of its layout size hint, which becomes the scroll
    // area's maximum width.
    m_rowLayout->setContentsMargins(6, 4, 6, 4);
    m_rowLayout->setSpacing(0);

    m_newTab = new QToolButton(this);
    m_newTab->setAutoRaise(true);
    m_newTab->setIcon(SymbolIcon::icon(SymbolIcon::Name::plus, palette().color(QPalette::WindowText)));
    m_newTab->setIconSize(QSize(14, 14));
    m_newTab->setToolTip(tr("New local shell (click and hold for servers)"));
    m_newTab->setAccessibleName(tr("New Tab"));
    // With a delayed popup, a click emits clicked() for a local shell and a press held down opens
    // the menu.
    m_newTab->setPopupMode(QToolButton::DelayedPopup);
    m_newTab->setStyleSheet(QStringLiteral("QToolButton { padding-left: 8px; padding-right: 8px; }"
                                           "QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_newTab->setFixedHeight(TabButton::tabHeight);
    m_newTabMenu = new QMenu(m_newTab);
    m_newTab->setMenu(m_newTabMenu);
    // The menu is rebuilt just before each showing, so it lists the profiles as they are at that
    // moment.
    connect(m_newTabMenu, &QMenu::aboutToShow, this, &TabStrip::populateNewTabMenu);
    connect(m_newTab, &QToolButton::clicked, this, [this] {
        if (m_manager)
            m_manager->requestLocalShell(std::nullopt, false);
    });
    // The trailing stretch stays last, because rebuildTabs() inserts tabs by index in front of it.
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    // The new-tab button stands outside the scrolled tabs, right after them
    // while they fit and at the strip's right end once they overflow.
    outer->addWidget(m_scrollRight);
    outer->addWidget(m_newTab);
    outer->addStretch(1);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // The range changes whenever the row's width changes, for example when tabs are added or the
    // strip is resized.
    connect(bar, &QScrollBar::rangeChanged, this, &TabStrip::updateScrollButtons);
    // The active tab stays in sight as tabs come and go or the strip resizes.
    connect(bar, &QScrollBar::rangeChanged, this, &TabStrip::showActiveTab);
    connect(bar, &QScrollBar::valueChanged, this, &TabStrip::updateScrollButtons);

    if (m_manager) {
        connect(m_manager, &SessionManagerViewModel::sessionsChanged, this, &TabStrip::rebuildTabs);
        connect(m_manager, &SessionManagerViewModel::activeSessionIDChanged, this, &TabStrip::updateActive);
    }
    rebuildTabs();
}

QSize TabStrip::sizeHint() const
{
    return QSize(400, stripHeight);
}

void TabStrip::setProfilesProvider(ProfilesProvider provider)
{
    m_profilesProvider = std::move(provider);
}

QList<ConnectionProfilePtr> TabStrip::profiles() const
{
    // A provider, when set, takes the place of reading the store.
    if (m_profilesProvider)
        return m_profilesProvider();
    ObjectStore* store = m_manager ? m_manager->objectStore() : nullptr;
    if (!store || !store->isOpen())
        return {};
    try {
        // Profiles are sorted by name in ascending order.
        return store->fetch<ConnectionProfile>({SortDescriptor{QStringLiteral("name"), true}});
    } catch (const ObjectStoreError&) {
        // A store that cannot be read offers no servers; the menu's other
        // items still work.
        return {};
    }
}

std::optional<std::pair<int, int>> TabStrip::dropMove(const QList<QUuid>& order, const QString& payload,
                                                     int targetIndex)
{
    // The payload is the dragged session's id as text; text that does not parse gives a null id
    // and is rejected.
    const QUuid dropped = QUuid::fromString(payload.trimmed());
    // Drops out of range, or of a tab onto itself, move nothing.
    if (dropped.isNull() || targetIndex < 0 || targetIndex >= order.size() || dropped == order[targetIndex])
        return std::nullopt;
    const int from = order.indexOf(dropped);
    if (from < 0)
        return std::nullopt;
    // Dropped on a tab to its right it lands after it, on one to its left
    // before it.
    return std::make_pair(from, targetIndex > from ? targetIndex + 1 : targetIndex);
}

bool TabStrip::dropOnTab(const QString& payload, const QUuid& target)
{
    if (!m_manager)
        return false;
    QList<QUuid> order;
    for (TerminalSession* session : m_manager->sessions())
        order.append(session->id());
    // If the target session has left the list, indexOf() gives −1 and dropMove() rejects the drop.
    const std::optional<std::pair<int, int>> move = dropMove(order, payload, order.indexOf(target));
    if (!move)
        return false;
    m_manager->moveSessions({move->first}, move->second);
    return true;
}

void TabStrip::rebuildTabs()
{
    // Tabs of sessions still open are kept and put in the new order: a tab
    // may be inside its own drag while the order changes under it. Tabs of
    // closed sessions go once their own event (a close click) has finished.
    QHash<TerminalSession*, TabButton*> kept;
    for (TabButton* tab : std::as_const(m_tabs)) {
        // Every tab is taken out of the layout first, so they can be reinserted in the manager's
        // order.
        m_rowLayout->removeWidget(tab);
        if (tab->session() && m_manager && m_manager->sessions().contains(tab->session())
            && !kept.contains(tab->session())) {
            kept.insert(tab->session(), tab);
        } else {
            tab->hide();
            tab->deleteLater();
        }
    }
    m_tabs.clear();
    if (!m_manager) {
        updateScrolling();
        return;
    }
    int position = 0;
    for (TerminalSession* session : m_manager->sessions()) {
        // take() removes the tab from the map, so each kept tab is placed at most once.
        TabButton* tab = kept.take(session);
        if (!tab) {
            tab = new TabButton(session, m_row);
            // The callbacks hold a guarded pointer and do nothing once the session has been
            // destroyed.
            QPointer<TerminalSession> target = session;
            tab->onSelect = [this, target] {
                if (m_manager && target)
                    m_manager->selectSession(target);
            };
            tab->onClose = [this, target] {
                if (m_manager && target)
                    m_manager->closeSession(target);
            };
            const QUuid id = session->id();
            // The drop target is captured by id rather than by position, so it stays correct after
            // the tabs are reordered.
            tab->onDrop = [this, id](const QString& payload) { return dropOnTab(payload, id); };
        }
        // The increasing position puts the tabs in session order in front of the trailing stretch.
        m_rowLayout->insertWidget(position++, tab);
        tab->show();
        m_tabs.append(tab);
    }
    updateScrolling();
    updateActive();
}

void TabStrip::updateScrolling()
{
    // The tab area is never wider than its tabs, so the new-tab button
    // follows the last tab.
    const int contentWidth = m_rowLayout->sizeHint().width();
    // Five tabs, for example, want 5 × 182 + 12 = 922 px.
    if (m_scroll->maximumWidth() != contentWidth)
        m_scroll->setMaximumWidth(contentWidth);
    const QMargins margins = layout()->contentsMargins();
    // The room counts the strip's width less its outer margins and the new-tab button, but not the
    // arrows. For example, 800 px with a 38 px button leaves 756 px: four tabs (740) fit, while
    // five (922) overflow.
    const int room = width() - margins.left() - margins.right() - m_newTab->sizeHint().width();
    const bool overflows = contentWidth > room;
    m_scrollLeft->setVisible(overflows);
    m_scrollRight->setVisible(overflows);
    updateScrollButtons();
}

void TabStrip::showActiveTab()
{
    for (TabButton* tab : std::as_const(m_tabs)) {
        if (tab->isActive())
            m_scroll->ensureWidgetVisible(tab, m_rowLayout->contentsMargins().right(), 0);
    }
}

void TabStrip::updateScrollButtons()
{
    const QScrollBar* bar = m_scroll->horizontalScrollBar();
    // Each arrow is enabled only when the row can still scroll in its direction.
    m_scrollLeft->setEnabled(bar->value() > bar->minimum());
    m_scrollRight->setEnabled(bar->value() < bar->maximum());
}

void TabStrip::scrollByTab(int direction)
{
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // Each click moves by one tab pitch of 182 px; the scroll bar keeps the value within its
    // range.
    bar->setValue(bar->value() + direction * (TabButton::tabWidth + 2 * TabButton::outerPadding));
}

void TabStrip::updateActive()
{
    const std::optional<QUuid> active = m_manager ? m_manager->activeSessionID() : std::nullopt;
    for (TabButton* tab : std::as_const(m_tabs)) {
        // When there is no active id, every tab is drawn inactive.
        const bool isActive = active && tab->session() && tab->session()->id() == *active;
        tab->setActive(isActive);
    }
    showActiveTab();
}

void TabStrip::populateNewTabMenu()
{
    m_newTabMenu->clear();
    const QColor iconColor = palette().color(QPalette::WindowText);
    QAction* local = m_newTabMenu->addAction(SymbolIcon::icon(SymbolIcon::Name::terminal, iconColor),
                                             tr("New Local Shell"));
    connect(local, &QAction::triggered, this, [this] {
        if (m_manager)
            m_manager->requestLocalShell(std::nullopt, false);
    });
    QList<ConnectionProfilePtr> servers;
    for (const ConnectionProfilePtr& profile : profiles()) {
        // Profiles that are null or local are left out of the server list.
        if (profile && profile->authType() != AuthType::local)
            servers.append(profile);
    }
    if (!servers.isEmpty()) {
        m_newTabMenu->addSeparator();
        for (const ConnectionProfilePtr& profile : std::as_const(servers)) {
            QAction* item = m_newTabMenu->addAction(SymbolIcon::icon(SymbolIcon::Name::serverRack, iconColor),
                                                    QString(profile->name()).replace(u'&', QStringLiteral("&&")));
            connect(item, &QAction::triggered, this, [this, profile] {
                if (m_manager)
                    m_manager->openSession(profile);
            });
        }
    }
    m_newTabMenu->addSeparator();
    QAction* server = m_newTabMenu->addAction(tr("New Server Connection…"));
    // Creating a server connection is left to whoever listens to the strip's signal.
    connect(server, &QAction::triggered, this, &TabStrip::newServerConnectionRequested);
}

void TabStrip::paintEvent(QPaintEvent*)
{
    // A bar a shade apart from the window behind the panes.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    QColor bar = window;
    const double mix = 0.045;
    // Blends 4.5 % of the text colour into the window colour. A white window with black text gives
    // 0.955 in each channel.
    bar.setRgbF(window.redF() * (1 - mix) + text.redF() * mix, window.greenF() * (1 - mix) + text.greenF() * mix,
                window.blueF() * (1 - mix) + text.blueF() * mix);
    painter.fillRect(rect(), bar);
}

void TabStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrolling();
}

void TabStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Symbols are drawn in the text colour: redraw them for a new palette.
    if (event->type() == QEvent::PaletteChange)
        m_newTab->setIcon(SymbolIcon::icon(SymbolIcon::Name::plus, palette().color(QPalette::WindowText)));
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event)
{
    // The strip only scrolls sideways: a vertical wheel moves it too.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        // A horizontal wheel delta is used when there is one, otherwise the vertical one. Halving
        // it turns a 120-unit notch into 60 px, and a positive delta moves the row back toward its
        // start.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        // The event is consumed so the viewport does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
