#pragma once

#include "model/CommandSnippet.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that asks for the values of a snippet's placeholders before the
// snippet is inserted: one field per distinct name, in order of first
// appearance, and a live preview of the filled text. "Insert" (or Return in
// the last field) hands the filled text to the caller's action once every
// value is non-empty (spaces count), then closes the sheet. Cancel hands
// nothing back. The sheet changes no stored data.
//
// Values start empty each time the sheet is shown. Filling is the
// snippet's own: each "{{name}}" is replaced by its value in one pass, so a
// value that holds another placeholder's token goes in as typed.
class PlaceholderFillView : public QDialog
{
    Q_OBJECT
public:
    using ConfirmAction = std::function<void(const QString&)>;

    PlaceholderFillView(CommandSnippetPtr snippet, ConfirmAction onConfirm, QWidget* parent = nullptr);
    ~PlaceholderFillView() override;

    CommandSnippetPtr snippet() const { return m_snippet; }
    QStringList names() const { return m_names; }
    QHash<QString, QString> values() const { return m_values; }
    bool allPlaceholdersFilled() const;
    QString filledContent() const;

    // Return in the field of the name at `index`: the next field takes the
    // focus, or the last one confirms once everything is filled.
    void submitField(int index);
    // Hands the filled text to the caller and closes; only when filled.
    void fillAndConfirm();

    // Parts, for tests.
    QLineEdit* field(int index) const { return m_fields.value(index); }
    QLabel* fieldLabel(int index) const { return m_labels.value(index); }
    QLabel* preview() const { return m_preview; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    CommandSnippetPtr m_snippet;
    ConfirmAction m_onConfirm;
    QStringList m_names;
    QHash<QString, QString> m_values;
    QList<QLineEdit*> m_fields;
    QList<QLabel*> m_labels;
    QLabel* m_preview = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_cancel = nullptr;
};
