#pragma once

#include "model/SSHKey.h"

#include <QColor>
#include <QFuture>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SSHKeyStore;

// Pieces the connection and key sheets are built from.

// A word-wrapped label in the placeholder colour, for hints under a form.
QLabel* secondaryLabel(const QString& text, QWidget* parent);

// A 40 × 40 badge: the icon on a rounded square tinted with the accent colour.
QPixmap headerBadge(const QIcon& icon, const QColor& accent, qreal dpr);

// Sorts keys by name, case-insensitively in the user's locale; keys of the
// same name keep their order.
void sortKeysByName(QList<SSHKey>& keys);

// "name (TYPE)", as a key is listed in a picker.
QString keyTitle(const SSHKey& key);

// Fills the picker with a prompt row, then the keys (each with its id as
// item data), and selects the selected key. A selected key that is no longer
// listed stays selected, shown as no row.
void fillKeyPicker(QComboBox* picker, const QList<SSHKey>& keys, const std::optional<QUuid>& selected);

// Reads the store's keys and hands them to `apply` on the context's thread;
// a store that fails hands over nothing. The future finishes once that is
// done, and is cancelled when the context goes first.
QFuture<void> loadKeysInto(QObject* context, SSHKeyStore& store, std::function<void(QList<SSHKey>)> apply);

// The top of a sheet: a 40 × 40 badge beside a bold title over a secondary
// subtitle.
struct SheetHeader
{
    QHBoxLayout* layout;
    QLabel* icon;
    QLabel* title;
    QLabel* subtitle;
};
SheetHeader sheetHeader(const QString& title, const QString& subtitle, QWidget* parent);

// Adds a divider to the sheet's root layout and returns the bar for the
// buttons under it, for the caller to fill and add.
QHBoxLayout* sheetFooter(QVBoxLayout* root, QWidget* parent);

// A key picker ("keyPicker") with an "Import Key…" button ("importKeyButton")
// under it, in one row widget.
QWidget* keyPickerRow(QWidget* parent, QComboBox** picker, QPushButton** importButton);
