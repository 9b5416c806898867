#pragma once

#include "model/ThemeStore.h"
#include "session/SessionManagerViewModel.h"
#include "session/SplitLayout.h"
#include "terminal/TerminalView.h"

#include <QFrame>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QFrame;
class SessionManagerViewModel;
class StableSplitView;
class TerminalView;
class ThemeStore;

// The panes of a window in its current layout: one pane, two side by side
// (each at least 200 px wide while there is room), two stacked (each at
// least 100 px high) or a 2×2 grid whose rows are divided independently.
// Each visible pane shows the terminal pane of the session the manager puts
// there, or a "No Session" placeholder; outside the single layout the pane
// of the active session carries an accent outline that lets clicks through.
//
// The container keeps one share per divider, so every layout finds its
// dividers where they were left; the shares start at one half whenever a
// container is made and are never stored. A session that stays on screen
// across a change keeps its pane view; its terminal is the session's own in
// any case.
class SplitPaneView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double outlineWidth = 2;
    static constexpr double outlineOpacity = 0.6;

    SplitPaneView(SessionManagerViewModel* manager, ThemeStore* themeStore, QWidget* parent = nullptr);
    ~SplitPaneView() override;

    SessionManagerViewModel* manager() const { return m_manager; }

    // The requested share of the left or top pane of each divider.
    double horizontalFraction() const { return m_horizontalFraction; }
    double verticalFraction() const { return m_verticalFraction; }
    double gridRowFraction() const { return m_gridRowFraction; }
    double gridTopColumnFraction() const { return m_gridTopColumnFraction; }
    double gridBottomColumnFraction() const { return m_gridBottomColumnFraction; }

    // What is on screen now, by visible pane number (null outside them).
    QWidget* paneCell(int pane) const;
    TerminalView* paneView(int pane) const;
    bool isPlaceholder(int pane) const;
    bool isOutlined(int pane) const;
    // The outermost split, or null in the single layout.
    StableSplitView* rootSplit() const;

    // Every pane, now and later, shows the snippet palette through this.
    void setSnippetPaletteSupport(const SnippetPaletteSupport& support);
    void setAssistantPaneSupport(const AssistantPaneSupport& support);

    // Brings the panes up to date with the manager now instead of on the
    // next turn of the event loop.
    void rebuildNow();

private:
    struct Cell
    {
        QPointer<QWidget> widget;
        QPointer<TerminalView> view;
        QPointer<QFrame> outline;
        std::optional<QUuid> sessionID;
    };

    void scheduleRebuild();
    void rebuild(bool force);
    Cell makeCell(int pane);
    void updateOutlines();

    QPointer<SessionManagerViewModel> m_manager;
    QPointer<ThemeStore> m_themeStore;
    SnippetPaletteSupport m_paletteSupport;
    AssistantPaneSupport m_assistantSupport;
    double m_horizontalFraction = 0.5;
    double m_verticalFraction = 0.5;
    double m_gridRowFraction = 0.5;
    double m_gridTopColumnFraction = 0.5;
    double m_gridBottomColumnFraction = 0.5;

    QPointer<QWidget> m_root;
    QList<Cell> m_cells;
    QHash<QUuid, QPointer<TerminalView>> m_views;
    SplitLayout m_builtLayout = SplitLayout::single;
    QList<std::optional<QUuid>> m_builtSessions;
    bool m_built = false;
    bool m_rebuildScheduled = false;
};
