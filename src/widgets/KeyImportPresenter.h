#pragma once

#include <QFuture>

#include <functional>

class QWidget;

// Shows the key import sheet over `parent`. After the sheet has stored a key
// it awaits `onImported` (which reloads the caller's key list) and closes.
// Sheets offer "Import Key…" only when they were given one; the window that
// owns them hands down the settings' import sheet.
using KeyImportPresenter =
    std::function<void(QWidget* parent, std::function<QFuture<void>()> onImported)>;
