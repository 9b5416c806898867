/*
 * Adapts the update checker to the settings' UpdateControls interface. Reading the state and
 * switching automatic checks pass straight through to the checker. The feed address is read and
 * written in the user defaults under the checker's own key. A check asked for here runs the
 * checkNow callback rather than calling the checker directly.
 */
#include "app/UpdateCheckerControls.h"

#include "app/UpdateChecker.h"
#include "platform/UserDefaults.h"

UpdateCheckerControls::UpdateCheckerControls(UpdateChecker& checker, UserDefaults& defaults,
                                             std::function<void()> checkNow, QObject* parent)
    : UpdateControls(parent), m_checker(checker), m_defaults(defaults), m_checkNow(std::move(checkNow))
{
    // Re-emits the checker's two signals as this object's own, so a settings view bound to these
    // controls refreshes without holding the checker.
    connect(&m_checker, &UpdateChecker::canCheckForUpdatesChanged, this, &UpdateControls::canCheckForUpdatesChanged);
    connect(&m_checker, &UpdateChecker::lastUpdateCheckDateChanged, this,
            &UpdateControls::lastUpdateCheckDateChanged);
}

bool UpdateCheckerControls::canCheckForUpdates() const
{
    return m_checker.canCheckForUpdates();
}

bool UpdateCheckerControls::automaticallyChecksForUpdates() const
{
    return m_checker.automaticallyChecksForUpdates();
}

void UpdateCheckerControls::setAutomaticallyChecksForUpdates(bool on)
{
    m_checker.setAutomaticallyChecksForUpdates(on);
}

std::optional<QDateTime> UpdateCheckerControls::lastUpdateCheckDate() const
{
    return m_checker.lastUpdateCheckDate();
}

QString UpdateCheckerControls::feedAddress() const
{
    return m_defaults.stringValue(QString::fromLatin1(UpdateChecker::feedUrlKey));
}

void UpdateCheckerControls::setFeedAddress(const QString& address)
{
    // Surrounding whitespace is dropped. A blank address removes the key entirely instead of
    // storing an empty string, so the checker then finds no feed address at all.
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        m_defaults.remove(QString::fromLatin1(UpdateChecker::feedUrlKey));
    else
        m_defaults.setString(QString::fromLatin1(UpdateChecker::feedUrlKey), trimmed);
}

void UpdateCheckerControls::checkForUpdates()
{
    // Does nothing when no callback was given, or while the checker cannot start a check (no
    // usable feed address, or a check already running).
    if (m_checkNow && m_checker.canCheckForUpdates())
        m_checkNow();
}
