#pragma once

#include "settings/SettingsEnvironment.h"
#include "settings/SettingsForm.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SegmentedControl;

// The General tab: the appearance, the (unavailable) sync of connections,
// the update checker's controls and what this build is.
//
// Appearance writes "appColorScheme" through the theme store at once. The
// update controls act on the checker directly (automatic checks, the feed's
// address, "Check Now"); "Last checked" follows the checker. The About links
// come from settings with no default and are hidden while unset.
class GeneralSettingsTab : public SettingsForm
{
    Q_OBJECT
public:
    static inline const QString privacyPolicyURLKey = QStringLiteral("about.privacyPolicyURL");
    static inline const QString termsURLKey = QStringLiteral("about.termsURL");
    static inline const QString supportEmailKey = QStringLiteral("about.supportEmail");

    explicit GeneralSettingsTab(const SettingsEnvironment& environment, QWidget* parent = nullptr);

    // "1.2 (41)", "1.2" without a build, "—" without a version.
    static QString versionText(const QString& version, const QString& build);
    // The date and time in the user's locale, or "Never".
    static QString lastCheckedText(const std::optional<QDateTime>& date);
    // Index of the appearance segment for a stored value; -1 for none of them.
    static int appearanceIndex(const QString& rawValue);
    // The link targets: a web page only when http or https, the support
    // address as a mail link with its subject; none when unusable.
    static std::optional<QUrl> pageLink(const QString& address);
    static std::optional<QUrl> supportLink(const QString& address);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showAppearance();
    void showUpdateState();
    void addLink(QFormLayout* form, const QString& title, const QString& objectName,
                 const std::optional<QUrl>& target);

    SettingsEnvironment m_environment;
    SegmentedControl* m_appearance = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QLineEdit* m_feedField = nullptr;
    QLabel* m_lastChecked = nullptr;
    QPushButton* m_checkNow = nullptr;
    QList<QLabel*> m_links;
};
