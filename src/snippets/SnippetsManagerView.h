#pragma once

#include "model/CommandSnippet.h"
#include "snippets/AddEditSnippetView.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SnippetCardView;
class SnippetsStore;

// The "Snippets" tab of the settings window: every saved snippet as a card
// in one column, narrowed by a filter field, with a button that opens the
// editor for a new snippet and, on each card, edit and delete. Deleting acts
// at once, without confirmation. The tab keeps no snippet data of its own:
// it reads and changes the shared store.
//
// The store's error shows in the alert "Snippet Storage Error" while the
// tab is on screen with no sheet open; closing the alert clears it. A delete
// whose save fails is undone at once (the card stays, the error shows), so
// no later save of the shared context deletes the snippet behind the user.
class SnippetsManagerView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString storageErrorTitle = QStringLiteral("Snippet Storage Error");
    static inline const QString emptyTitle = QStringLiteral("No Snippets Yet");
    static inline const QString emptyHint =
        QStringLiteral("Save frequently used commands as snippets.\nUse Ctrl+Shift+Space to insert them instantly.");

    // The store outlives the view.
    explicit SnippetsManagerView(SnippetsStore& store, QWidget* parent = nullptr);
    ~SnippetsManagerView() override;

    QString searchText() const;
    void setSearchText(const QString& text);
    // The store's snippets for the filter text, in store order.
    QList<CommandSnippetPtr> displayedSnippets() const;

    void showAddSheet();
    void showEditSheet(const CommandSnippetPtr& snippet);
    void deleteSnippet(const CommandSnippetPtr& snippet);

    // Parts, for the settings window and for tests.
    QLineEdit* filterField() const { return m_filterField; }
    QToolButton* clearButton() const { return m_clearButton; }
    QToolButton* addButton() const { return m_addButton; }
    QWidget* emptyState() const { return m_emptyState; }
    QPushButton* emptyAddButton() const { return m_emptyAddButton; }
    QList<SnippetCardView*> cards() const;
    AddEditSnippetView* addSheet() const { return m_addSheet; }
    AddEditSnippetView* editSheet() const { return m_editSheet; }
    QMessageBox* storageAlert() const { return m_alert; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void rebuild();
    void render();
    void scheduleRender();
    void openSheet(const CommandSnippetPtr& snippet);
    void updateAlert();

    SnippetsStore& m_store;
    QWidget* m_body = nullptr;
    QLineEdit* m_filterField = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QWidget* m_emptyState = nullptr;
    QPushButton* m_emptyAddButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cardColumn = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QList<QPointer<SnippetCardView>> m_cards;
    QList<QMetaObject::Connection> m_snippetConnections;
    QPointer<AddEditSnippetView> m_addSheet;
    QPointer<AddEditSnippetView> m_editSheet;
    QPointer<QMessageBox> m_alert;
    bool m_renderScheduled = false;
    bool m_rebuildScheduled = false;
};
