#pragma once

#include "settings/SettingsEnvironment.h"

#include <QString>
#include <QWidget>

#include <optional>

class QTabWidget;

// The settings window's content: six tabs (General, Terminal, Themes, AI,
// SSH Keys, Snippets), each with its symbol, at a fixed 660 × 620. The tab
// last chosen is stored under "settingsSelectedTab" the moment it changes and
// shown again next time; a stored value that is none of the six (letter case counts) opens
// General. The Themes and Snippets tabs show the views the application
// provides, or say that they are not available yet.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    enum class Tab { general, terminal, themes, ai, keys, snippets };

    static inline const QString selectedTabKey = QStringLiteral("settingsSelectedTab");
    static constexpr int fixedWidth = 660;
    static constexpr int fixedHeight = 620;

    explicit SettingsView(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString& rawValue);
    static QString title(Tab tab);

    Tab selectedTab() const;
    void selectTab(Tab tab);
    QTabWidget* tabs() const { return m_tabs; }
    QWidget* tabWidget(Tab tab) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintTabIcons();
    QWidget* pendingTab(const QString& title, const QString& text);

    SettingsEnvironment m_environment;
    QTabWidget* m_tabs;
};
