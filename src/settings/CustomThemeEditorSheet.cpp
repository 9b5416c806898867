/*
 * Edits a copy of a TerminalTheme: the name field and four colour wells write into m_draft, and
 * every change goes through refresh. refresh retitles the sheet, enables Save, repaints the
 * preview and redraws each well's icon. Each colour role maps to three float fields of the theme
 * through pointers to members, so color and setColor share one path for every role, with alpha
 * read only for selection. Save hands the draft to the callback and then accepts; Cancel rejects
 * without calling it. Only the latest colour dialog is kept, and opening another schedules the
 * previous one for deletion.
 */
#include "settings/CustomThemeEditorSheet.h"

#include "settings/SheetTitleLabel.h"
#include "settings/ThemeRow.h"
#include "widgets/SettingsChromeModifier.h"
#include "widgets/SheetButtonBar.h"

#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Role = CustomThemeEditorSheet::ColorRole;

// One grid row per entry: the role it edits, the label shown beside it and its button's object
// name.
struct ColorRow
{
    Role role;
    const char* label;
    const char* objectName;
};

// The order of this table gives the order of the grid rows.
constexpr ColorRow colorRows[] = {
    {Role::background, "Background", "backgroundColorButton"},
    {Role::foreground, "Foreground", "foregroundColorButton"},
    {Role::cursor, "Cursor", "cursorColorButton"},
    {Role::selection, "Selection", "selectionColorButton"},
};

struct Channels
{
    float TerminalTheme::*red;
    float TerminalTheme::*green;
    float TerminalTheme::*blue;
};

// Selection breaks out of the switch to the final return, which also gives every path a return
// value.
Channels channels(Role role)
{
    switch (role) {
    case Role::background:
        return {&TerminalTheme::backgroundRed, &TerminalTheme::backgroundGreen, &TerminalTheme::backgroundBlue};
    case Role::foreground:
        return {&TerminalTheme::foregroundRed, &TerminalTheme::foregroundGreen, &TerminalTheme::foregroundBlue};
    case Role::cursor:
        return {&TerminalTheme::cursorRed, &TerminalTheme::cursorGreen, &TerminalTheme::cursorBlue};
    case Role::selection:
        break;
    }
    return {&TerminalTheme::selectionRed, &TerminalTheme::selectionGreen, &TerminalTheme::selectionBlue};
}

// Spaces and tabs at either end do not count; other white space does.
bool isBlankName(const QString& name)
{
    // Example: "" and " \t " are blank and block Save, but "\n" is not blank, so it can be saved.
    for (const QChar c : name) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// The colour on a rounded well, over a checkerboard where it is translucent.
QIcon wellIcon(const QColor& color, const QColor& border, QSize size)
{
    // Drawn at twice the size with a device pixel ratio of 2, so the icon stays sharp on
    // high-density screens.
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset places the one-pixel outline on pixel centres, so it is not cut off at
    // the edges.
    shape.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    p.setClipPath(shape);
    if (color.alphaF() < 1) {
        // Translucent: the colour as it is over a checkerboard on the right,
        // opaque on the left.
        constexpr int square = 5;
        for (int y = 0; y < size.height(); y += square) {
            for (int x = size.width() / 2; x < size.width(); x += square)
                p.fillRect(x, y, square, square, ((x + y) / square) % 2 ? QColor(204, 204, 204) : Qt::white);
        }
        QColor opaque = color;
        opaque.setAlphaF(1);
        // The left half shows the opaque colour and the right half shows the real alpha over the
        // checkerboard.
        p.fillRect(QRectF(0, 0, size.width() / 2.0, size.height()), opaque);
        p.fillRect(QRectF(size.width() / 2.0, 0, size.width() / 2.0, size.height()), color);
    } else {
        p.fillPath(shape, color);
    }
    // Clipping is turned off so the outline's full stroke is drawn, not only its inner half.
    p.setClipping(false);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    return QIcon(pixmap);
}

// The button is 16 by 10 larger than the icon (60 by 30) to leave room for its frame.
constexpr QSize wellSize(44, 20);

} // namespace

CustomThemeEditorSheet::CustomThemeEditorSheet(const TerminalTheme& draft, SaveAction onSave, QWidget* parent)
    : QDialog(parent)
    , m_draft(draft)
    , m_onSave(std::move(onSave))
{
    setWindowModality(Qt::WindowModal);
    SettingsChromeModifier::apply(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);

    m_titleLabel = new SheetTitleLabel(QString(), this);
    root->addWidget(m_titleLabel);

    auto* nameSection = new QGroupBox(QStringLiteral("Name"), this);
    auto* nameLayout = new QVBoxLayout(nameSection);
    m_nameField = new QLineEdit(nameSection);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(QStringLiteral("Theme name"));
    m_nameField->setAccessibleName(QStringLiteral("Theme name"));
    // Set before the textChanged handler is connected, so no refresh runs while the widgets are
    // still missing.
    m_nameField->setText(m_draft.name);
    nameLayout->addWidget(m_nameField);
    root->addWidget(nameSection);

    auto* colorSection = new QGroupBox(QStringLiteral("Colors"), this);
    auto* colorLayout = new QGridLayout(colorSection);
    // Column 1 is an empty stretch that pushes the buttons in column 2 to the right edge.
    colorLayout->setColumnStretch(1, 1);
    colorLayout->setVerticalSpacing(6);
    int row = 0;
    for (const ColorRow& entry : colorRows) {
        const QString label = QString::fromLatin1(entry.label);
        colorLayout->addWidget(new QLabel(label, colorSection), row, 0);
        auto* button = new QPushButton(colorSection);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setAccessibleName(label);
        button->setToolTip(label);
        button->setAutoDefault(false);
        button->setIconSize(wellSize);
        button->setFixedSize(wellSize + QSize(16, 10));
        const Role role = entry.role;
        connect(button, &QPushButton::clicked, this, [this, role] { chooseColor(role); });
        colorLayout->addWidget(button, row, 2);
        // Stored by role value, so refresh can find each well's button from its table entry.
        m_colorButtons[size_t(role)] = button;
        ++row;
    }
    root->addWidget(colorSection);

    auto* previewSection = new QGroupBox(QStringLiteral("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewSection);
    previewLayout->setContentsMargins(8, 8, 8, 8);
    m_preview = new ThemePreviewCard(m_draft, sampleLines(), previewSection);
    previewLayout->addWidget(m_preview);
    root->addWidget(previewSection);

    auto* buttons = new SheetButtonBar(QStringLiteral("Save"), QStringLiteral("saveButton"), this);
    m_cancelButton = buttons->cancelButton();
    m_saveButton = buttons->confirmButton();
    QFont saveFont = m_saveButton->font();
    saveFont.setWeight(QFont::DemiBold);
    m_saveButton->setFont(saveFont);
    root->addLayout(buttons);

    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &CustomThemeEditorSheet::save);
    refresh();
    // The width is fixed at 440 and the height is the natural height of the content.
    resize(440, sizeHint().height());
}

CustomThemeEditorSheet::~CustomThemeEditorSheet()
{
    if (m_colorDialog)
        m_colorDialog->deleteLater();
}

QColorDialog* CustomThemeEditorSheet::colorDialog() const
{
    return m_colorDialog;
}

QString CustomThemeEditorSheet::title() const
{
    // Only an empty name falls back to "New Theme"; a blank name such as "  " is used as typed.
    return m_draft.name.isEmpty() ? QStringLiteral("New Theme") : m_draft.name;
}

bool CustomThemeEditorSheet::canSave() const
{
    return !isBlankName(m_draft.name);
}

QColor CustomThemeEditorSheet::color(ColorRole role) const
{
    const Channels c = channels(role);
    // The three channels make an opaque colour. Selection then takes its alpha clamped to 0..1, so
    // a stored 1.4 shows as 1.0.
    QColor result = ThemeRow::opaqueColor(m_draft.*c.red, m_draft.*c.green, m_draft.*c.blue);
    if (role == ColorRole::selection)
        result.setAlphaF(std::clamp(m_draft.selectionAlpha, 0.0f, 1.0f));
    return result;
}

void CustomThemeEditorSheet::setColor(ColorRole role, const QColor& color)
{
    const Channels c = channels(role);
    const RgbaComponents picked = rgbaComponents(color);
    m_draft.*c.red = picked.red;
    m_draft.*c.green = picked.green;
    m_draft.*c.blue = picked.blue;
    // Alpha is written only for roles that supportsOpacity allows; for the others, only the three
    // colour channels change.
    if (supportsOpacity(role))
        m_draft.selectionAlpha = picked.alpha;
    refresh();
}

QList<ThemePreviewCard::SampleLine> CustomThemeEditorSheet::sampleLines()
{
    return {
        {QColor(48, 209, 88), QStringLiteral("$ ls -la /etc")},
        // Plain output, in the theme's foreground as the terminal draws it.
        {QColor(), QStringLiteral("drwxr-xr-x  root  root  4096")},
        {QColor(90, 200, 245), QStringLiteral("-rw-r--r--  root  root   483 hosts")},
        {QColor(255, 214, 10), QStringLiteral("$ _")},
    };
}

void CustomThemeEditorSheet::save()
{
    if (!canSave())
        return;
    // The callback may be empty; the sheet accepts either way.
    if (m_onSave)
        m_onSave(m_draft);
    accept();
}

void CustomThemeEditorSheet::refresh()
{
    const QString heading = title();
    setWindowTitle(heading);
    m_titleLabel->setText(heading);
    m_saveButton->setEnabled(canSave());
    m_preview->setTheme(m_draft);
    // The outline uses the placeholder text colour at half opacity, so it follows the current
    // palette.
    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(0.5);
    for (const ColorRow& entry : colorRows)
        m_colorButtons[size_t(entry.role)]->setIcon(wellIcon(color(entry.role), border, wellSize));
}

void CustomThemeEditorSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The wells' outline follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange && m_saveButton)
        refresh();
}

void CustomThemeEditorSheet::chooseColor(ColorRole role)
{
    // Only the latest dialog is tracked; an earlier one is scheduled for deletion rather than
    // reused.
    if (m_colorDialog)
        m_colorDialog->deleteLater();
    auto* dialog = new QColorDialog(this);
    dialog->setObjectName(QStringLiteral("colorDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    // The opacity control first: without it the dialog drops the alpha.
    dialog->setOption(QColorDialog::ShowAlphaChannel, supportsOpacity(role));
    dialog->setCurrentColor(color(role));
    // The dialog deletes itself on close, in addition to the replacement above.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // colorSelected fires only when the dialog is confirmed, so cancelling the dialog leaves the
    // draft unchanged.
    connect(dialog, &QColorDialog::colorSelected, this, [this, role](const QColor& picked) { setColor(role, picked); });
    m_colorDialog = dialog;
    // open() shows it window-modal over the sheet and returns at once.
    dialog->open();
}
