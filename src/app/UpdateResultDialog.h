#pragma once

#include "app/UpdateCheckResult.h"

class QMessageBox;
class QWidget;

// The message that tells the user the outcome of an update check: a newer
// version with a button to its release page, "up to date", or the failure.
class UpdateResultDialog
{
public:
    static constexpr const char* releasePageButtonTitle = "View Release Page";

    // A message box for the result, not shown yet; deleted when closed.
    static QMessageBox* create(const UpdateCheckResult& result, QWidget* parent = nullptr);
    // Creates the message box and shows it without blocking.
    static QMessageBox* show(const UpdateCheckResult& result, QWidget* parent = nullptr);
};
