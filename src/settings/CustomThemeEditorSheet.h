#pragma once

#include "model/TerminalTheme.h"
#include "settings/ThemePreviewCard.h"

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class QColorDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet in which a custom theme is named and coloured, with a preview
// of its background. It edits a private copy of the theme and hands the
// whole of it to `onSave` when "Save" is pressed; every other way out
// discards it. Only the name and the four colours change: the id, font and
// cursor fields pass through as they came.
class CustomThemeEditorSheet : public QDialog
{
    Q_OBJECT
public:
    using SaveAction = std::function<void(const TerminalTheme&)>;

    // The four colours, in the order of their rows.
    enum class ColorRole { background, foreground, cursor, selection };

    CustomThemeEditorSheet(const TerminalTheme& draft, SaveAction onSave, QWidget* parent = nullptr);
    ~CustomThemeEditorSheet() override;

    const TerminalTheme& draft() const { return m_draft; }

    // "New Theme" while the name is empty, else the name.
    QString title() const;
    // False while the name is empty once spaces and tabs are taken off its ends.
    bool canSave() const;

    // The row's colour as the picker shows it: opaque, except the selection
    // with its opacity.
    QColor color(ColorRole role) const;
    // What picking a colour in the row does: its sRGB channels are stored,
    // and its opacity only for the selection.
    void setColor(ColorRole role, const QColor& color);
    static bool supportsOpacity(ColorRole role) { return role == ColorRole::selection; }

    // The picker opened from a row's colour button, while it is open.
    QColorDialog* colorDialog() const;
    ThemePreviewCard* previewCard() const { return m_preview; }

    // The lines shown on the preview card, each in its own colour.
    static QList<ThemePreviewCard::SampleLine> sampleLines();

    void save();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void chooseColor(ColorRole role);

    TerminalTheme m_draft;
    SaveAction m_onSave;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_nameField = nullptr;
    std::array<QPushButton*, 4> m_colorButtons{};
    ThemePreviewCard* m_preview = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPointer<QColorDialog> m_colorDialog;
};
