#pragma once

#include "model/SSHKey.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QUuid>

#include <optional>

class QComboBox;
class QLabel;
class QWidget;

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
