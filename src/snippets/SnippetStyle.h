#pragma once

#include "widgets/SystemColors.h"

#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class QWidget;
class RoundedPanel;

// The look shared by the snippet palette, sheets and manager: the desktop's
// own colours under the names the views use (never the terminal theme's),
// fonts in pixel sizes, and the small parts they are built from.
namespace SnippetStyle {

using SystemColors::accent;
using SystemColors::controlBackground;
using SystemColors::label;
using SystemColors::setBackground;
using SystemColors::setTextColor;
using SystemColors::windowBackground;
using SystemColors::withOpacity;

// The label colour faded to each strength.
QColor secondaryLabel(const QPalette& palette);
QColor tertiaryLabel(const QPalette& palette);
QColor separator(const QPalette& palette);
QColor quaternaryFill(const QPalette& palette);
QColor systemRed();

// The application font at a pixel size and weight, or the fixed-pitch font.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Plain text, never markup, in the font and colour.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A section caption: 11 px semibold in the tertiary label colour, indented 4.
QLabel* caption(const QString& text, QWidget* parent);
// A capsule around a short text on the quaternary fill.
QLabel* chip(const QString& text, int pixelSize, int horizontalPadding, QWidget* parent);
// A one-pixel line in the separator colour, horizontal unless `vertical`,
// starting `indent` pixels in from the leading edge.
QWidget* divider(QWidget* parent, int indent = 0, bool vertical = false);
// A button without bezel or background, its text in the colour. It never
// takes Return as a default button.
QPushButton* plainButton(const QString& text, const QColor& color, QWidget* parent);

// The bar across the top of a snippet sheet: "Cancel" at the leading edge,
// the title in the middle and the confirming button at the trailing edge.
struct SheetBar
{
    QWidget* bar;
    QPushButton* cancel;
    QLabel* title;
    QPushButton* confirm;
};
SheetBar sheetBar(const QString& title, const QString& confirmTitle, QWidget* parent);
// A snippet sheet's whole frame: the bar, a divider and, below them, a
// scrolling column on the window background (parts 20 apart, inset 20)
// for the caller to fill.
struct SheetFrame
{
    SheetBar bar;
    QWidget* body;
    QVBoxLayout* column;
};
SheetFrame sheetFrame(QDialog* sheet, const QString& title, const QString& confirmTitle);
// Adds a captioned section to the column: the caption over a box of radius
// 10 in the fill, outlined in the separator colour. The box has no layout.
RoundedPanel* section(const QString& caption, const QColor& fill, QVBoxLayout* column, QWidget* body);
// A frameless single-line field without a background of its own.
QLineEdit* plainLineEdit(const QString& prompt, int pixelSize, QWidget* parent);

// Enables the confirming button and draws it in the accent colour, or
// disables it and draws it in the tertiary label colour.
void setConfirmEnabled(QPushButton* button, bool enabled);

// A window-modal warning alert on the parent's window, deleted when closed:
// the title as title and text, the message as plain text under it, and one
// "OK" button that also answers Escape. Not yet opened.
QMessageBox* alert(const QString& title, const QString& message, QWidget* parent);
// Puts a new message into such an alert, as plain text.
void setAlertMessage(QMessageBox* alert, const QString& message);

} // namespace SnippetStyle
