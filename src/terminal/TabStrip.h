#pragma once

#include "model/ConnectionProfile.h"
#include "session/SessionManagerViewModel.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QMenu;
class QScrollArea;
class QToolButton;
class QHBoxLayout;
class SessionManagerViewModel;
class TabButton;

// The row of tabs above a window's panes: one fixed-width tab per session in
// tab order, then the new-tab button, in a 34 px strip. When the tabs do not
// fit they scroll sideways, with a button at each end that scrolls by a tab,
// and the new-tab button stays in sight at the right. Tabs select and close their sessions and are
// reordered by dragging one onto another. A click on the new-tab button
// opens a local shell; pressing and holding it opens its menu with "New
// Local Shell", the saved servers and "New Server Connection…".
class TabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 34;

    explicit TabStrip(SessionManagerViewModel* manager, QWidget* parent = nullptr);

    // Where the saved profiles of the new-tab menu come from, asked each
    // time the menu opens; by default the manager's object store, sorted by
    // name (the window's connection list can serve them without a read).
    using ProfilesProvider = std::function<QList<ConnectionProfilePtr>()>;
    void setProfilesProvider(ProfilesProvider provider);

    // The move a drop of `payload` on the tab at `targetIndex` makes, as the
    // position taken out and the offset it goes before; none when the drop
    // is refused (not an id, an unknown id, or the tab's own id).
    static std::optional<std::pair<int, int>> dropMove(const QList<QUuid>& order, const QString& payload,
                                                       int targetIndex);

    QList<TabButton*> tabButtons() const { return m_tabs; }
    QToolButton* newTabButton() const { return m_newTab; }
    // The buttons that scroll the tabs; shown only while the tabs overflow.
    QToolButton* scrollLeftButton() const { return m_scrollLeft; }
    QToolButton* scrollRightButton() const { return m_scrollRight; }
    QMenu* newTabMenu() const { return m_newTabMenu; }
    // Fills the new-tab menu from the current profiles (done as it opens).
    void populateNewTabMenu();

    QSize sizeHint() const override;

Q_SIGNALS:
    // "New Server Connection…" was chosen.
    void newServerConnectionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTabs();
    void updateActive();
    // Fits the tab area to its tabs and shows the scroll buttons while they
    // overflow.
    void updateScrolling();
    void updateScrollButtons();
    void showActiveTab();
    void scrollByTab(int direction);
    bool dropOnTab(const QString& payload, const QUuid& target);
    QList<ConnectionProfilePtr> profiles() const;

    QPointer<SessionManagerViewModel> m_manager;
    ProfilesProvider m_profilesProvider;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QList<TabButton*> m_tabs;
    QToolButton* m_newTab = nullptr;
    QToolButton* m_scrollLeft = nullptr;
    QToolButton* m_scrollRight = nullptr;
    QMenu* m_newTabMenu = nullptr;
};
