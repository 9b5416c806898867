#pragma once

#include "settings/UpdateControls.h"

#include <functional>

class UpdateChecker;
class UserDefaults;

// The settings' update controls over the program's update checker; a check
// asked for here goes through the application, which shows its outcome.
class UpdateCheckerControls : public UpdateControls
{
    Q_OBJECT
public:
    UpdateCheckerControls(UpdateChecker& checker, UserDefaults& defaults, std::function<void()> checkNow,
                          QObject* parent = nullptr);

    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    std::optional<QDateTime> lastUpdateCheckDate() const override;
    QString feedAddress() const override;
    void setFeedAddress(const QString& address) override;
    void checkForUpdates() override;

private:
    UpdateChecker& m_checker;
    UserDefaults& m_defaults;
    std::function<void()> m_checkNow;
};
