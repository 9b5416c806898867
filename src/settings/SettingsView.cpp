/*
 * Builds the settings window's tab widget by walking allTabs in order, creating each tab's view
 * from the environment and adding it, so a tab's index always equals its position in allTabs. That
 * shared order maps indices to Tab values for selection, saving and icons. The chosen tab is
 * restored from user defaults and written back on each change, and the tab icons are repainted in
 * the window text colour whenever the palette changes.
 */
#include "settings/SettingsView.h"

#include "platform/UserDefaults.h"
#include "settings/AISettingsView.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/KeyManagementView.h"
#include "settings/SettingsForm.h"
#include "settings/TerminalSettingsTab.h"
#include "settings/ThemePickerView.h"
#include "widgets/SettingsChromeModifier.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// This order is the tab order; every index-to-Tab lookup in this file depends on it.
const QList<SettingsView::Tab> allTabs{SettingsView::Tab::general, SettingsView::Tab::terminal,
                                       SettingsView::Tab::themes,  SettingsView::Tab::ai,
                                       SettingsView::Tab::keys,    SettingsView::Tab::snippets};

SymbolIcon::Name symbol(SettingsView::Tab tab)
{
    switch (tab) {
    case SettingsView::Tab::general:
        return SymbolIcon::Name::gearshape;
    case SettingsView::Tab::terminal:
        return SymbolIcon::Name::terminal;
    case SettingsView::Tab::themes:
        return SymbolIcon::Name::paintpalette;
    case SettingsView::Tab::ai:
        return SymbolIcon::Name::sparkles;
    case SettingsView::Tab::keys:
        return SymbolIcon::Name::key;
    case SettingsView::Tab::snippets:
        return SymbolIcon::Name::textBadgePlus;
    }
    // Reached only for a value outside the enum's named cases.
    return SymbolIcon::Name::gearshape;
}

} // namespace

SettingsView::SettingsView(const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("settingsView"));
    setFixedSize(fixedWidth, fixedHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setIconSize(QSize(18, 18));
    layout->addWidget(m_tabs);

    for (const Tab tab : allTabs) {
        QWidget* content = nullptr;
        switch (tab) {
        case Tab::general:
            content = new GeneralSettingsTab(m_environment, m_tabs);
            break;
        case Tab::terminal:
            content = new TerminalSettingsTab(m_environment, m_tabs);
            break;
        case Tab::themes:
            // themeStore is dereferenced without a check, so the environment must provide it.
            content = new ThemePickerView(*m_environment.themeStore, m_tabs);
            break;
        case Tab::ai:
            content = new AISettingsView(m_environment, m_tabs);
            break;
        case Tab::keys:
            content = new KeyManagementView(m_environment, m_tabs);
            break;
        case Tab::snippets:
            // A missing factory, or one returning null, shows the placeholder instead.
            content = m_environment.snippetsTab ? m_environment.snippetsTab(m_tabs) : nullptr;
            if (!content)
                content = pendingTab(title(tab), QStringLiteral("Snippets are not available until the saved workspace "
                                                                "has opened."));
            break;
        }
        // Each tab's view carries its raw value under the property "settingsTab".
        content->setProperty("settingsTab", rawValue(tab));
        m_tabs->addTab(content, title(tab));
    }
    paintTabIcons();

    UserDefaults* defaults = m_environment.defaults;
    // The stored string must match a raw value exactly: "keys" opens SSH Keys at index 4, while
    // "Keys" or a missing value gives nullopt and opens General at index 0.
    const std::optional<Tab> stored = tabFromRawValue(defaults->stringValue(selectedTabKey));
    m_tabs->setCurrentIndex(int(allTabs.indexOf(stored.value_or(Tab::general))));
    // Connected after the index is restored, so restoring does not write the value back; only the
    // defaults pointer is captured.
    connect(m_tabs, &QTabWidget::currentChanged, this, [defaults](int index) {
        // currentChanged can report -1 when no tab is current; such indices are not saved.
        if (index >= 0 && index < allTabs.size())
            defaults->setString(selectedTabKey, rawValue(allTabs.at(index)));
    });
}

QString SettingsView::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::general:
        return QStringLiteral("general");
    case Tab::terminal:
        return QStringLiteral("terminal");
    case Tab::themes:
        return QStringLiteral("themes");
    case Tab::ai:
        return QStringLiteral("ai");
    case Tab::keys:
        return QStringLiteral("keys");
    case Tab::snippets:
        return QStringLiteral("snippets");
    }
    return QString();
}

std::optional<SettingsView::Tab> SettingsView::tabFromRawValue(const QString& rawValue)
{
    // A linear, case-sensitive match against each raw value.
    for (const Tab tab : allTabs) {
        if (SettingsView::rawValue(tab) == rawValue)
            return tab;
    }
    return std::nullopt;
}

QString SettingsView::title(Tab tab)
{
    switch (tab) {
    case Tab::general:
        return QStringLiteral("General");
    case Tab::terminal:
        return QStringLiteral("Terminal");
    case Tab::themes:
        return QStringLiteral("Themes");
    case Tab::ai:
        return QStringLiteral("AI");
    case Tab::keys:
        return QStringLiteral("SSH Keys");
    case Tab::snippets:
        return QStringLiteral("Snippets");
    }
    return QString();
}

SettingsView::Tab SettingsView::selectedTab() const
{
    // value() turns an index of -1 into General.
    return allTabs.value(m_tabs->currentIndex(), Tab::general);
}

void SettingsView::selectTab(Tab tab)
{
    // allTabs holds every enumerator, so indexOf finds each Tab.
    m_tabs->setCurrentIndex(int(allTabs.indexOf(tab)));
}

QWidget* SettingsView::tabWidget(Tab tab) const
{
    return m_tabs->widget(int(allTabs.indexOf(tab)));
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Repainting here lets the icons follow a switch between light and dark.
    if (event->type() == QEvent::PaletteChange)
        paintTabIcons();
}

void SettingsView::paintTabIcons()
{
    // The symbols take the text colour, so they stay readable in light and
    // dark (the children's palettes may not have changed yet).
    const QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < allTabs.size(); ++i)
        m_tabs->setTabIcon(i, SymbolIcon::icon(symbol(allTabs.at(i)), color));
}

QWidget* SettingsView::pendingTab(const QString& title, const QString& text)
{
    auto* pending = new QWidget(m_tabs);
    pending->setObjectName(QStringLiteral("pendingTab"));
    SettingsChromeModifier::apply(pending);
    auto* layout = new QVBoxLayout(pending);
    // Stretches of 1 above and 2 below place the text a third of the way down the free space
    // rather than centred.
    layout->addStretch(1);
    auto* heading = new QLabel(title, pending);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setBold(true);
    // The heading is a quarter larger than the default font.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = SettingsForm::secondaryLabel(text, pending);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch(2);
    return pending;
}
