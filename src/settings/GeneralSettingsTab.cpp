/*
 * Builds the General settings form, section by section, from one SettingsEnvironment, and keeps a
 * few widgets in step with their sources. The appearance picker writes through the theme store and
 * is set again from the stored setting whenever the store signals a change. The update rows exist
 * only when the environment has an update controller, and that controller's signals refresh them.
 * The About links are read from stored settings and checked by pageLink and supportLink; an
 * unusable one is left out. The static helpers hold the formatting and validation and need no
 * widget.
 */
#include "settings/GeneralSettingsTab.h"

#include "model/ThemeStore.h"
#include "platform/UserDefaults.h"
#include "settings/UpdateControls.h"
#include "widgets/SegmentedControl.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The stored values in segment order, so index 0 is "auto" and shows as System. Both
// appearanceIndex and the picker's activated index depend on this order.
const QStringList appearanceValues{QStringLiteral("auto"), QStringLiteral("light"), QStringLiteral("dark")};

QLabel* valueLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(const SettingsEnvironment& environment, QWidget* parent)
    : SettingsForm(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("generalTab"));
    ThemeStore* themeStore = m_environment.themeStore;

    QFormLayout* appearance = addSection(QStringLiteral("Appearance"), QStringLiteral("appearanceSection"));
    m_appearance = new SegmentedControl({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")},
                                        lastSection());
    m_appearance->setObjectName(QStringLiteral("appearancePicker"));
    m_appearance->setMaximumWidth(300);
    appearance->addRow(QStringLiteral("Appearance:"), m_appearance);
    // The lambda captures the store pointer rather than this. value() yields an empty string for
    // an index outside the list.
    connect(m_appearance, &SegmentedControl::activated, this, [themeStore](int index) {
        themeStore->setAppColorScheme(ThemeStore::colorSchemeFromRawValue(appearanceValues.value(index)));
    });
    // The picker is set from the store's signal rather than at the click, so a change made
    // elsewhere shows here too.
    connect(themeStore, &ThemeStore::appColorSchemeChanged, this, &GeneralSettingsTab::showAppearance);
    showAppearance();

    QFormLayout* sync = addSection(QStringLiteral("Sync"), QStringLiteral("syncSection"));
    auto* syncToggle = new QCheckBox(QStringLiteral("Sync connections with iCloud"), lastSection());
    syncToggle->setObjectName(QStringLiteral("syncToggle"));
    // The checkbox is fixed unchecked and disabled, and nothing connects to it.
    syncToggle->setChecked(false);
    syncToggle->setEnabled(false);
    sync->addRow(QString(), syncToggle);
    addFooter(QStringLiteral("Sync is not available on Linux. Connection names, hosts and settings are kept in a "
                             "local database on this computer; passwords and SSH keys stay in this computer's "
                             "keyring."));

    // The Updates section and every update widget exist only when the environment has an update
    // controller. showUpdateState depends on this, since it is connected and called only inside
    // this block.
    if (UpdateControls* updates = m_environment.updates) {
        QFormLayout* form = addSection(QStringLiteral("Updates"), QStringLiteral("updatesSection"));
        m_automaticChecks = new QCheckBox(QStringLiteral("Check for updates automatically"), lastSection());
        m_automaticChecks->setObjectName(QStringLiteral("automaticChecksToggle"));
        m_automaticChecks->setChecked(updates->automaticallyChecksForUpdates());
        form->addRow(QString(), m_automaticChecks);
        connect(m_automaticChecks, &QCheckBox::toggled, updates, &UpdateControls::setAutomaticallyChecksForUpdates);

        m_feedField = new QLineEdit(updates->feedAddress(), lastSection());
        m_feedField->setObjectName(QStringLiteral("feedField"));
        m_feedField->setPlaceholderText(QStringLiteral("https://example.org/brisvane/update.json"));
        m_feedField->setClearButtonEnabled(true);
        form->addRow(QStringLiteral("Update feed:"), m_feedField);
        // textEdited is used rather than textChanged, so the address filled in at construction is
        // not written back. Each keystroke passes on the text as typed.
        connect(m_feedField, &QLineEdit::textEdited, updates, &UpdateControls::setFeedAddress);

        auto* lastRow = new QWidget(lastSection());
        auto* lastLayout = new QHBoxLayout(lastRow);
        lastLayout->setContentsMargins(0, 0, 0, 0);
        m_lastChecked = valueLabel(QString(), QStringLiteral("lastCheckedLabel"), lastRow);
        m_lastChecked->setForegroundRole(QPalette::PlaceholderText);
        lastLayout->addWidget(m_lastChecked, 1);
        m_checkNow = new QPushButton(QStringLiteral("Check Now"), lastRow);
        m_checkNow->setObjectName(QStringLiteral("checkNowButton"));
        lastLayout->addWidget(m_checkNow);
        form->addRow(QStringLiteral("Last checked:"), lastRow);
        connect(m_checkNow, &QPushButton::clicked, updates, &UpdateControls::checkForUpdates);
        connect(updates, &UpdateControls::canCheckForUpdatesChanged, this, &GeneralSettingsTab::showUpdateState);
        connect(updates, &UpdateControls::lastUpdateCheckDateChanged, this, &GeneralSettingsTab::showUpdateState);
        // Called once here because the signals fire only on a later change.
        showUpdateState();
        addFooter(QStringLiteral("Brisvane reads the version named by the update feed and, when it is newer, shows "
                                 "a link to its release page. It downloads and installs nothing."));
    }

    QFormLayout* about = addSection(QStringLiteral("About"), QStringLiteral("aboutSection"));
    about->addRow(QStringLiteral("Version:"), valueLabel(versionText(m_environment.version, m_environment.build),
                                                         QStringLiteral("versionLabel"), lastSection()));
    // Dereferenced without a check, so the environment must carry defaults.
    const UserDefaults& defaults = *m_environment.defaults;
    addLink(about, QStringLiteral("Privacy Policy"), QStringLiteral("privacyPolicyLink"),
            pageLink(defaults.stringValue(privacyPolicyURLKey)));
    addLink(about, QStringLiteral("Terms & Refunds"), QStringLiteral("termsLink"),
            pageLink(defaults.stringValue(termsURLKey)));
    addLink(about, QStringLiteral("Contact Support"), QStringLiteral("supportLink"),
            supportLink(defaults.stringValue(supportEmailKey)));
    addStretch();
}

QString GeneralSettingsTab::versionText(const QString& version, const QString& build)
{
    // For example, "1.2" with "41" gives "1.2 (41)", and "" with "41" gives an em dash followed by
    // " (41)".
    const QString shortVersion = version.isEmpty() ? QStringLiteral("\u2014") : version;
    if (build.isEmpty())
        return shortVersion;
    return shortVersion + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString GeneralSettingsTab::lastCheckedText(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("Never");
    return QLocale().toString(date->toLocalTime(), QLocale::ShortFormat);
}

int GeneralSettingsTab::appearanceIndex(const QString& rawValue)
{
    // indexOf gives -1 for a string not in the list. The cast narrows qsizetype to int.
    return int(appearanceValues.indexOf(rawValue));
}

std::optional<QUrl> GeneralSettingsTab::pageLink(const QString& address)
{
    // StrictMode makes malformed input invalid rather than repaired. A host is required, so
    // "https:page" yields nothing even though its scheme is allowed.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

std::optional<QUrl> GeneralSettingsTab::supportLink(const QString& address)
{
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    // One plain address: no second recipient, header or query slipped in.
    if (at <= 0 || at == trimmed.size() - 1 || trimmed.count(QLatin1Char('@')) != 1)
        return std::nullopt;
    // Any one of these characters rejects the whole address; none is stripped.
    for (const QChar c : trimmed) {
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('?') || c == QLatin1Char('&')
            || c == QLatin1Char('<') || c == QLatin1Char('>') || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    // The URL is built from parts rather than parsed, so the address can only ever be the path,
    // and the fixed subject is the only query.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    // StrictMode here because the subject is already percent-encoded.
    url.setQuery(QStringLiteral("subject=Brisvane%20support"), QUrl::StrictMode);
    return url;
}

// Reads the defaults rather than the store. An unset key counts as "auto" and so shows System.
void GeneralSettingsTab::showAppearance()
{
    // The stored text, so a value none of the three selects no segment.
    m_appearance->setCurrentIndex(appearanceIndex(
        m_environment.defaults->stringValue(ThemeStore::appColorSchemeKey, QStringLiteral("auto"))));
}

void GeneralSettingsTab::showUpdateState()
{
    UpdateControls* updates = m_environment.updates;
    // Reached only when updates is set, so the pointer and both widgets are non-null.
    m_lastChecked->setText(lastCheckedText(updates->lastUpdateCheckDate()));
    m_checkNow->setEnabled(updates->canCheckForUpdates());
}

void GeneralSettingsTab::addLink(QFormLayout* form, const QString& title, const QString& objectName,
                                 const std::optional<QUrl>& target)
{
    // With no target the link gets no row at all; it is not shown disabled.
    if (!target)
        return;
    // The title is ours; the stored address never becomes markup.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">") + title.toHtmlEscaped() + QStringLiteral("</a>"),
                            lastSection());
    link->setObjectName(objectName);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    const QUrl url = *target;
    connect(link, &QLabel::linkActivated, this, [url] { QDesktopServices::openUrl(url); });
    form->addRow(QString(), link);
    // Kept so that changeEvent can reset each link's text on a palette change.
    m_links.append(link);
}

void GeneralSettingsTab::changeEvent(QEvent* event)
{
    SettingsForm::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // A link takes its colour from the palette when its text is read: read
    // it again, so it stays readable after a switch between light and dark.
    for (QLabel* link : std::as_const(m_links)) {
        const QString text = link->text();
        // clear() comes first because QLabel ignores setText with the text it already has. The
        // round trip makes the label lay out its rich text again.
        link->clear();
        link->setText(text);
    }
}
