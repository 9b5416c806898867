/*
 * Builds the shared look of the snippet views from a widget's current palette: faded strengths of
 * the label colour, fonts in pixel sizes, and small ready-made parts such as plain labels, chips,
 * dividers, flat buttons, sheet frames, captioned sections and warning alerts. Each part reads its
 * colours from the parent's palette once, when it is made, so a view that wants new colours after
 * a palette change builds its parts again. sheetFrame composes sheetBar, a divider and a scrolling
 * body, and section adds captioned boxes to that body's column. alert and setAlertMessage keep
 * every message in plain text.
 */
#include "snippets/SnippetStyle.h"

#include "snippets/RoundedPanel.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SnippetStyle {

QColor secondaryLabel(const QPalette& palette)
{
    // The faded colours differ only in this factor: the label colour at 0.72 here, 0.5 for
    // tertiary, 0.16 for separators and 0.08 for the quaternary fill.
    return withOpacity(label(palette), 0.72);
}

QColor tertiaryLabel(const QPalette& palette)
{
    return withOpacity(label(palette), 0.5);
}

QColor separator(const QPalette& palette)
{
    return withOpacity(label(palette), 0.16);
}

QColor quaternaryFill(const QPalette& palette)
{
    return withOpacity(label(palette), 0.08);
}

QColor systemRed()
{
    // Unlike the others this does not come from the palette, so it is the same colour in light and
    // dark.
    return QColor(0xd3, 0x2f, 0x2f);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    // A default QFont starts as the application font, so only the size and weight are overridden.
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    // Keeps the system's fixed-pitch family and overrides only size and weight, as font() does.
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // Plain text format keeps snippet names and commands from being read as rich text, whatever
    // characters they contain.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    setTextColor(result, color);
    return result;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* result = textLabel(text, font(11, QFont::DemiBold), tertiaryLabel(parent->palette()), parent);
    result->setContentsMargins(4, 0, 0, 0);
    return result;
}

QLabel* chip(const QString& text, int pixelSize, int horizontalPadding, QWidget* parent)
{
    const QPalette& palette = parent->palette();
    QLabel* result = textLabel(text, font(pixelSize, QFont::Medium), tertiaryLabel(palette), parent);
    const QColor fill = quaternaryFill(palette);
    // Half the text height plus the 2 px top and bottom padding gives fully round ends: a 16 px
    // line height gives (16 + 4) / 2 = 10.
    const int radius = (QFontMetrics(result->font()).height() + 4) / 2;
    // The style sheet paints the capsule and restates the tertiary text colour with its alpha, so
    // text and fill come from the same palette read.
    result->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); color: rgba(%5, %6, %7, %8);"
                                         " border-radius: %9px; padding: 2px %10px; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha())
                              .arg(tertiaryLabel(palette).red())
                              .arg(tertiaryLabel(palette).green())
                              .arg(tertiaryLabel(palette).blue())
                              .arg(tertiaryLabel(palette).alpha())
                              .arg(radius)
                              .arg(horizontalPadding));
    // Fixed policy keeps the chip at its text's width instead of stretching across a layout row.
    result->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return result;
}

QWidget* divider(QWidget* parent, int indent, bool vertical)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // The indent applies only to horizontal lines; a vertical divider ignores it.
    layout->setContentsMargins(vertical ? 0 : indent, 0, 0, 0);
    layout->setSpacing(0);
    auto* line = new QWidget(holder);
    setBackground(line, separator(parent->palette()));
    layout->addWidget(line);
    if (vertical) {
        // Holder and line are both pinned to 1 px across, so the layout cannot widen them; along
        // the other axis they stretch.
        holder->setFixedWidth(1);
        line->setFixedWidth(1);
    } else {
        holder->setFixedHeight(1);
        line->setFixedHeight(1);
    }
    return holder;
}

QPushButton* plainButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a click on the button does not take keyboard focus away from a text
    // field.
    button->setFocusPolicy(Qt::TabFocus);
    setTextColor(button, color);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 4px; }"));
    return button;
}

SheetBar sheetBar(const QString& title, const QString& confirmTitle, QWidget* parent)
{
    const QPalette& palette = parent->palette();
    auto* bar = new QWidget(parent);
    setBackground(bar, controlBackground(palette));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 20, 14);
    QPushButton* cancel = plainButton(QStringLiteral("Cancel"), secondaryLabel(palette), bar);
    // The object names let callers and tests find the cancel, title and confirm parts by name.
    cancel->setObjectName(QStringLiteral("cancelButton"));
    row->addWidget(cancel);
    // Equal stretches on both sides centre the title between the two buttons; when the buttons
    // differ in width it sits off the bar's centre, towards the narrower one.
    row->addStretch(1);
    QLabel* titleLabel = textLabel(title, font(13, QFont::DemiBold), label(palette), bar);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    row->addWidget(titleLabel);
    row->addStretch(1);
    QPushButton* confirm = plainButton(confirmTitle, accent(palette), bar);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setFont(font(13, QFont::DemiBold));
    row->addWidget(confirm);
    return {bar, cancel, titleLabel, confirm};
}

SheetFrame sheetFrame(QDialog* sheet, const QString& title, const QString& confirmTitle)
{
    // Sheet and body take the window background and the bar the control background, so the bar
    // stands apart above the divider.
    setBackground(sheet, windowBackground(sheet->palette()));
    auto* root = new QVBoxLayout(sheet);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    const SheetBar bar = sheetBar(title, confirmTitle, sheet);
    root->addWidget(bar.bar);
    root->addWidget(divider(sheet));

    auto* scroll = new QScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the body follows the viewport's width; with horizontal scrolling off, only a
    // vertical bar can appear.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    setBackground(body, windowBackground(sheet->palette()));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    scroll->setWidget(body);
    // Stretch 1 gives the scroll area all the height left under the bar and divider.
    root->addWidget(scroll, 1);
    return {bar, body, column};
}

RoundedPanel* section(const QString& captionText, const QColor& fill, QVBoxLayout* column, QWidget* body)
{
    // The stack has no parent of its own; addLayout below makes the column its owner.
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    stack->addWidget(caption(captionText, body));
    auto* box = new RoundedPanel(fill, separator(body->palette()), 10, body);
    stack->addWidget(box);
    column->addLayout(stack);
    return box;
}

QLineEdit* plainLineEdit(const QString& prompt, int pixelSize, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(prompt);
    field->setFont(font(pixelSize));
    QPalette palette = field->palette();
    // A transparent Base colour removes the field's own background, so it shows whatever it sits
    // on.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

void setConfirmEnabled(QPushButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // Takes colours from the parent's palette when there is one, as the other parts do; a
    // parentless button falls back to its own.
    const QPalette& palette = button->parentWidget() ? button->parentWidget()->palette() : button->palette();
    setTextColor(button, enabled ? accent(palette) : tertiaryLabel(palette));
}

QMessageBox* alert(const QString& title, const QString& message, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    // Deletes itself when closed, so a caller holding the pointer must drop it on finished, as the
    // manager view does.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    // The title is also the main text, so it shows even where a window title is not drawn.
    box->setText(title);
    setAlertMessage(box, message);
    // The one button is reject, escape and default button at once, so Return, Escape and a click
    // all close the box the same way.
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box->setEscapeButton(ok);
    box->setDefaultButton(ok);
    return box;
}

void setAlertMessage(QMessageBox* alert, const QString& message)
{
    // setInformativeText creates the informative label on first use, so the lookup below runs
    // after it; if no label carries that name, the format is left as it is.
    alert->setInformativeText(message);
    // Messages come from the store and the system: never markup.
    if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

} // namespace SnippetStyle
