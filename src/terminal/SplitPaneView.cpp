/*
 * Turns the manager's split layout and per-pane sessions into a widget tree: one cell per visible
 * pane, holding either the session's terminal view under an outline frame or a grey placeholder,
 * arranged by one or three StableSplitViews. Manager signals schedule a queued rebuild that
 * compares the layout and pane session IDs with the last build and, when they match, only
 * refreshes the outlines. Views are kept per session ID across rebuilds, and the split fractions
 * live in this object, so divider positions survive a rebuild.
 */
#include "terminal/SplitPaneView.h"

#include "session/SessionManagerViewModel.h"
#include "session/TerminalSession.h"
#include "terminal/ContentUnavailableView.h"
#include "terminal/SplitGeometry.h"
#include "terminal/StableSplitView.h"
#include "terminal/TerminalView.h"
#include "widgets/FlushColumn.h"

#include <QFrame>
#include <QGridLayout>

namespace {

// A fixed dark grey, the same in light and dark appearance.
const QColor placeholderFill(85, 85, 85);

} // namespace

SplitPaneView::SplitPaneView(SessionManagerViewModel* manager, ThemeStore* themeStore, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_themeStore(themeStore)
{
    flushColumn(this);
    if (m_manager) {
        connect(m_manager, &SessionManagerViewModel::splitLayoutChanged, this, &SplitPaneView::scheduleRebuild);
        connect(m_manager, &SessionManagerViewModel::paneSessionIDsChanged, this, &SplitPaneView::scheduleRebuild);
        connect(m_manager, &SessionManagerViewModel::sessionsChanged, this, &SplitPaneView::scheduleRebuild);
        connect(m_manager, &SessionManagerViewModel::viewModelsChanged, this, &SplitPaneView::scheduleRebuild);
        // A change of active session only moves the outline; it never rebuilds.
        connect(m_manager, &SessionManagerViewModel::activeSessionIDChanged, this, &SplitPaneView::updateOutlines);
    }
    rebuild(true);
}

SplitPaneView::~SplitPaneView() = default;

QWidget* SplitPaneView::paneCell(int pane) const
{
    // Out-of-range panes give null here, and false in the predicates below.
    return pane >= 0 && pane < m_cells.size() ? m_cells[pane].widget.data() : nullptr;
}

TerminalView* SplitPaneView::paneView(int pane) const
{
    return pane >= 0 && pane < m_cells.size() ? m_cells[pane].view.data() : nullptr;
}

bool SplitPaneView::isPlaceholder(int pane) const
{
    return pane >= 0 && pane < m_cells.size() && !m_cells[pane].view;
}

bool SplitPaneView::isOutlined(int pane) const
{
    // isHidden is the frame's own flag, so the answer holds even while the pane view itself is not
    // on screen.
    return pane >= 0 && pane < m_cells.size() && m_cells[pane].outline && !m_cells[pane].outline->isHidden();
}

StableSplitView* SplitPaneView::rootSplit() const
{
    return qobject_cast<StableSplitView*>(m_root.data());
}

void SplitPaneView::setSnippetPaletteSupport(const SnippetPaletteSupport& support)
{
    // The support is kept for views made in later rebuilds and given now to every live view.
    m_paletteSupport = support;
    for (const QPointer<TerminalView>& view : std::as_const(m_views)) {
        if (view)
            view->setSnippetPaletteSupport(support);
    }
}

void SplitPaneView::setAssistantPaneSupport(const AssistantPaneSupport& support)
{
    m_assistantSupport = support;
    for (const QPointer<TerminalView>& view : std::as_const(m_views)) {
        if (view)
            view->setAssistantPaneSupport(support);
    }
}

void SplitPaneView::rebuildNow()
{
    // This skips the queue but not the comparison, so an unchanged layout only refreshes the
    // outlines.
    rebuild(false);
}

void SplitPaneView::scheduleRebuild()
{
    // Changes come in bursts (a close changes the tabs, the controllers and
    // the slots) and sometimes from inside an event of a pane: rebuild once,
    // afterwards.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(false); }, Qt::QueuedConnection);
}

void SplitPaneView::rebuild(bool force)
{
    // Cleared first, so a change made during this rebuild schedules another.
    m_rebuildScheduled = false;
    const SplitLayout layout = m_manager ? m_manager->splitLayout() : SplitLayout::single;
    QList<std::optional<QUuid>> sessions;
    // One entry per visible pane, in pane order: the session's ID, or empty; four panes with
    // sessions only in panes 0 and 2 give [a, none, b, none].
    for (int pane = 0; pane < visiblePaneCount(layout); ++pane) {
        TerminalSession* session = m_manager ? m_manager->sessionForPane(pane) : nullptr;
        // A session without a controller is on its way out: an empty pane.
        if (session && m_manager->viewModel(session->id()))
            sessions.append(session->id());
        else
            sessions.append(std::nullopt);
    }
    if (!force && m_built && layout == m_builtLayout && sessions == m_builtSessions) {
        updateOutlines();
        return;
    }
    m_built = true;
    m_builtLayout = layout;
    m_builtSessions = sessions;

    QPointer<QWidget> oldRoot = m_root;
    // Views of sessions that are no longer on screen go with the old tree.
    QHash<QUuid, QPointer<TerminalView>> oldViews;
    oldViews.swap(m_views);
    m_cells.clear();
    for (int pane = 0; pane < sessions.size(); ++pane) {
        const std::optional<QUuid>& id = sessions[pane];
        Cell cell;
        cell.sessionID = id;
        cell.widget = new QWidget;
        auto* grid = new QGridLayout(cell.widget);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        if (id) {
            // A view already made for this session is taken out of the old set and re-parented
            // into the new cell by the grid, so deleting the old tree does not destroy it.
            TerminalView* view = oldViews.take(*id);
            if (!view) {
                // New views get the current palette and assistant supports at once, the same ones
                // the setters pushed to older views.
                view = new TerminalView(m_manager, m_themeStore, m_manager->sessionForPane(pane));
                view->setSnippetPaletteSupport(m_paletteSupport);
                view->setAssistantPaneSupport(m_assistantSupport);
            }
            grid->addWidget(view, 0, 0);
            view->show();
            cell.view = view;
            m_views.insert(*id, view);

            auto* outline = new QFrame(cell.widget);
            outline->setObjectName(QStringLiteral("activePaneOutline"));
            // The outline shares grid cell 0,0 with the view, is raised above it, and leaves mouse
            // events and focus to the terminal.
            outline->setAttribute(Qt::WA_TransparentForMouseEvents);
            outline->setFocusPolicy(Qt::NoFocus);
            grid->addWidget(outline, 0, 0);
            outline->raise();
            cell.outline = outline;
        } else {
            auto* placeholder = new ContentUnavailableView(SymbolIcon::Name::terminal, tr("No Session"),
                                                           tr("Open a connection to fill this pane."));
            // Placeholders use the fixed dark fill, so their light text reads the same in either
            // appearance.
            placeholder->setFillColor(placeholderFill);
            grid->addWidget(placeholder, 0, 0);
        }
        m_cells.append(cell);
    }

    QWidget* root = nullptr;
    // Grid panes 0 and 1 form the top row and 2 and 3 the bottom, each row with its own column
    // fraction, and a third split divides the two rows.
    auto cellAt = [this](int pane) { return m_cells[pane].widget.data(); };
    switch (layout) {
    case SplitLayout::single:
        root = cellAt(0);
        break;
    case SplitLayout::horizontal:
        // The fractions are passed by address and stay in this object, so a dragged divider keeps
        // its share when the tree is rebuilt for the same layout.
        root = new StableSplitView(StableSplitView::Axis::horizontal, &m_horizontalFraction,
                                   SplitGeometry::minimumPaneWidth, cellAt(0), cellAt(1));
        break;
    case SplitLayout::vertical:
        root = new StableSplitView(StableSplitView::Axis::vertical, &m_verticalFraction,
                                   SplitGeometry::minimumPaneHeight, cellAt(0), cellAt(1));
        break;
    case SplitLayout::grid: {
        auto* top = new StableSplitView(StableSplitView::Axis::horizontal, &m_gridTopColumnFraction,
                                        SplitGeometry::minimumPaneWidth, cellAt(0), cellAt(1));
        auto* bottom = new StableSplitView(StableSplitView::Axis::horizontal, &m_gridBottomColumnFraction,
                                           SplitGeometry::minimumPaneWidth, cellAt(2), cellAt(3));
        root = new StableSplitView(StableSplitView::Axis::vertical, &m_gridRowFraction,
                                   SplitGeometry::minimumPaneHeight, top, bottom);
        break;
    }
    }
    m_root = root;
    // The new root is added before the old one is removed and deleted; the reused views have
    // already moved into the new cells.
    this->layout()->addWidget(root);
    if (oldRoot) {
        this->layout()->removeWidget(oldRoot);
        delete oldRoot.data();
    }
    // Give the new tree its size at once, so that it never shows (or
    // reports) the default size of a fresh widget.
    root->setGeometry(contentsRect());
    root->show();
    // Views that were not taken over were children of the old tree.
    for (const QPointer<TerminalView>& view : std::as_const(oldViews))
        delete view.data();
    updateOutlines();
}

void SplitPaneView::updateOutlines()
{
    const std::optional<QUuid> active = m_manager ? m_manager->activeSessionID() : std::nullopt;
    // In a single layout no outline shows, not even for the active session.
    const bool outlines = m_builtLayout != SplitLayout::single;
    QColor accent = palette().color(QPalette::Highlight);
    // The border takes the palette's highlight colour: a highlight of (0, 122, 255) gives rgba(0,
    // 122, 255, outlineOpacity) at outlineWidth pixels.
    const QString style = QStringLiteral("QFrame#activePaneOutline { border: %1px solid rgba(%2, %3, %4, %5); }")
                              .arg(int(outlineWidth))
                              .arg(accent.red())
                              .arg(accent.green())
                              .arg(accent.blue())
                              .arg(outlineOpacity);
    for (const Cell& cell : std::as_const(m_cells)) {
        // Placeholder cells have no outline and are skipped.
        if (!cell.outline)
            continue;
        const bool shown = outlines && active && cell.sessionID == active;
        cell.outline->setStyleSheet(style);
        cell.outline->setVisible(shown);
        // Raising again keeps the shown outline above its view.
        if (shown)
            cell.outline->raise();
    }
}
