#pragma once

#include "model/TerminalTheme.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CustomThemeEditorSheet;
class QFileDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;
class QVBoxLayout;
class ThemeRow;
class QScrollArea;
class ThemeStore;

// The Themes tab: the built-in themes and the user's own, with the selected
// one checked. Clicking a theme selects it for every terminal at once. The
// user's themes are created and edited in the theme editor sheet, deleted,
// imported from a JSON file and exported as JSON (to a file and the
// clipboard) from here; every change is kept by the store at once.
class ThemePickerView : public QWidget
{
    Q_OBJECT
public:
    // A larger theme file is refused unread.
    static constexpr qint64 maximumImportBytes = 1024 * 1024;

    explicit ThemePickerView(ThemeStore& store, QWidget* parent = nullptr);
    ~ThemePickerView() override;

    QList<ThemeRow*> builtInRows() const { return m_builtInRows; }
    QList<ThemeRow*> customRows() const { return m_customRows; }
    // The "Custom" section is left out while there are no custom themes.
    bool showsCustomSection() const;

    // What "New Theme" starts from: the default dark colours with the
    // store's font.
    static TerminalTheme newThemeDraft(const ThemeStore& store);
    void newTheme();
    void editTheme(const TerminalTheme& theme);
    // The editor while it is open.
    CustomThemeEditorSheet* editor() const;
    // Replaces the custom theme with the same id in place, or adds it as a
    // new custom theme and selects it.
    void saveEditedTheme(const TerminalTheme& theme);
    void deleteTheme(const TerminalTheme& theme);

    // The theme as JSON text, or nothing when it cannot be encoded.
    std::optional<QString> exportText(const TerminalTheme& theme) const;
    // Copies the JSON to the clipboard and offers to save it as a file.
    void exportTheme(const TerminalTheme& theme);
    // Writes the JSON file whole; a failure is shown and leaves the file as it was.
    bool writeExportFile(const TerminalTheme& theme, const QString& path);

    // Asks for a theme file to import.
    void chooseImportFile();
    // Adds the theme in the file under a new id and selects it. A file that
    // is too large, unreadable or not a theme is shown as "Import Failed" and
    // changes nothing. Colour channels outside 0 to 1 are brought into it.
    // A theme the settings file did not take is listed until the program
    // quits, and said so in "Theme Not Saved" (false).
    bool importFile(const QString& path);

    // The context menu of a theme's row; the caller owns it.
    QMenu* contextMenu(const TerminalTheme& theme, QWidget* parent);

    // The file dialog or alert while one is open.
    QFileDialog* fileDialog() const;
    QMessageBox* alert() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildCustomRows();
    void updateIcons();
    void updateScrollBar();
    void updateChecks();
    ThemeRow* makeRow(const TerminalTheme& theme, QWidget* parent);
    void showRowMenu(ThemeRow* row, const QPoint& position);
    void showAlert(const QString& title, const QString& message);
    void tellNotSaved(const QString& themeName, const QString& what);
    void openFileDialog(QFileDialog* dialog, std::function<void(const QString&)> onChosen);

    ThemeStore& m_store;
    QLabel* m_customHeader = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_customGroup = nullptr;
    QVBoxLayout* m_customLayout = nullptr;
    QList<ThemeRow*> m_builtInRows;
    QList<ThemeRow*> m_customRows;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_newButton = nullptr;
    QPointer<CustomThemeEditorSheet> m_editor;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_alert;
};
