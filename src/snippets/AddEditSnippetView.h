#pragma once

#include "model/CommandSnippet.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SnippetsStore;

// The sheet in which the user writes a new snippet ("New Snippet", no
// snippet given) or changes one ("Edit Snippet"): a name, the command text,
// which may hold placeholders, and tags typed as one comma-separated line.
// Nothing reaches the snippet or the store before Save; the sheet closes
// itself only when the store reports a successful save, and otherwise stays
// open with the user's entries and shows the store's message in the alert
// "Snippet Not Saved".
//
// The store's context is shared by every window: an edit whose save failed
// is undone when the sheet closes without a later successful save, so no
// unrelated save writes it afterwards.
class AddEditSnippetView : public QDialog
{
    Q_OBJECT
public:
    static inline const QString notSavedTitle = QStringLiteral("Snippet Not Saved");
    static inline const QString notSavedFallback = QStringLiteral("The snippet could not be saved.");

    // `snippet` null: create mode. The store outlives the sheet.
    AddEditSnippetView(SnippetsStore& store, CommandSnippetPtr snippet, QWidget* parent = nullptr);
    ~AddEditSnippetView() override;

    bool isEditing() const { return m_snippet != nullptr; }
    CommandSnippetPtr snippet() const { return m_snippet; }

    // Leading and trailing blanks removed: the tab and the Unicode space
    // separators, never line breaks.
    static QString trimmedBlanks(const QString& text);
    // Both the name and the command hold something besides blanks.
    static bool canSave(const QString& title, const QString& content);
    // The tags a comma-separated line stands for: the pieces between commas
    // with blanks trimmed, empty ones dropped; order, case and repeats kept.
    static QStringList parsedTags(const QString& tagsText);

    bool canSave() const;
    QStringList parsedTags() const;
    QStringList detectedPlaceholders() const;
    // The command as typed, character for character.
    QString content() const;
    std::optional<QString> saveError() const { return m_saveError; }

    // Writes through the store; closes on success, raises the alert otherwise.
    void save();

    // Parts, for tests.
    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* tagsField() const { return m_tagsField; }
    QPlainTextEdit* contentEditor() const { return m_contentEditor; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* sheetTitle() const { return m_sheetTitle; }
    QWidget* placeholderNote() const { return m_placeholderNote; }
    QLabel* placeholderNoteText() const { return m_placeholderText; }
    QMessageBox* saveErrorAlert() const { return m_alert; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void refresh();
    void setSaveError(const std::optional<QString>& message);

    SnippetsStore& m_store;
    CommandSnippetPtr m_snippet;
    std::optional<QString> m_saveError;
    bool m_hasPendingFailedEdit = false;
    bool m_loaded = false;
    // The editor's raw text right after the stored command was put in.
    std::optional<QString> m_loadedText;

    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_tagsField = nullptr;
    QPlainTextEdit* m_contentEditor = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_sheetTitle = nullptr;
    QWidget* m_placeholderNote = nullptr;
    QLabel* m_placeholderText = nullptr;
    QPointer<QMessageBox> m_alert;
};
