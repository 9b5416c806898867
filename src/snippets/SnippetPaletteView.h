#pragma once

#include "model/CommandSnippet.h"
#include "snippets/AddEditSnippetView.h"
#include "snippets/PlaceholderFillView.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class SnippetsStore;

// The keyboard-driven search over the saved snippets, laid over a terminal
// pane: a dimmed backdrop and a card with the search field, the matching
// snippets and a footer. Typing filters, Up/Down move the highlight (and
// wrap), Return or a click chooses, Escape or a click on the backdrop
// dismisses. A chosen snippet without placeholders is counted and its text
// handed to the insert action as stored; one with placeholders is filled in
// through the fill sheet first. "New Snippet" opens the editor.
//
// The palette does not decide when it exists: the pane shows it while the
// store's palette flag is set. It only ever clears the flag (dismissal and
// after an insertion), which hides the palettes of every pane.
class SnippetPaletteView : public QWidget
{
    Q_OBJECT
public:
    using InsertAction = std::function<void(const QString&)>;

    static constexpr int maximumCardWidth = 560;
    static constexpr int cardSideInset = 24;
    static constexpr int cardTopOffset = 80;
    static constexpr int maximumListHeight = 320;

    // The store outlives the palette. `onInsert` receives the text to send.
    SnippetPaletteView(SnippetsStore& store, InsertAction onInsert, QWidget* parent = nullptr);
    ~SnippetPaletteView() override;

    // "1 snippet", "0 snippets", "2 snippets".
    static QString countText(int count);
    // The empty state's message for a query: "No snippets saved yet" or
    // "No results for "<query>"".
    static QString emptyMessage(const QString& query);
    static inline const QString emptyHint = QStringLiteral("Add snippets in Settings → Snippets");

    QString query() const;
    void setQuery(const QString& query);
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    // The store's snippets for the query, in store order; an empty query
    // (not trimmed) lists them all.
    QList<CommandSnippetPtr> displayedSnippets() const;

    void moveSelection(int delta);
    void confirmSelection();
    void chooseSnippet(const CommandSnippetPtr& snippet);
    void hidePalette();
    void showAddSheet();

    // Parts, for the pane and for tests.
    QWidget* card() const { return m_card; }
    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* clearButton() const { return m_clearButton; }
    QListView* list() const { return m_list; }
    QWidget* emptyState() const { return m_emptyState; }
    QLabel* emptyMessageLabel() const { return m_emptyMessage; }
    QLabel* emptyHintLabel() const { return m_emptyHint; }
    QLabel* countLabel() const { return m_countLabel; }
    QPushButton* newSnippetButton() const { return m_newSnippetButton; }
    PlaceholderFillView* fillSheet() const { return m_fillSheet; }
    AddEditSnippetView* addSheet() const { return m_addSheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildCard();
    QWidget* buildFooter();
    void queryChanged();
    void render();
    void setSelectedID(const std::optional<QUuid>& id);
    void markSelection();
    void pointerMoved(const QMouseEvent* event);
    void layoutCard();
    void insert(const CommandSnippetPtr& snippet, const QString& text);

    SnippetsStore& m_store;
    InsertAction m_onInsert;
    std::optional<QUuid> m_selectedID;
    // Where the pointer was last seen over the list, in screen coordinates.
    QPoint m_restingPointer;

    QWidget* m_card = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_clearButton = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel* m_rows = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QLabel* m_emptyHint = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_newSnippetButton = nullptr;
    QPointer<PlaceholderFillView> m_fillSheet;
    QPointer<AddEditSnippetView> m_addSheet;
};
