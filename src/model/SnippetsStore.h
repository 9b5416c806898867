#pragma once

#include "model/CommandSnippet.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ObjectStore;

// The one holder of the command snippets while the program runs: the list in
// palette order (most used first, then most recently used or edited), the
// search, use counting, adding and saving, plus two pieces of shared
// interface state: whether the snippet palette shows, and the last storage
// error as a user-facing message. Main thread only.
class SnippetsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPaletteVisible READ isPaletteVisible WRITE setPaletteVisible NOTIFY isPaletteVisibleChanged)
public:
    static inline const QString loadErrorPrefix = QStringLiteral("Snippets could not be loaded: ");
    static inline const QString saveErrorPrefix = QStringLiteral("The snippet changes could not be saved: ");

    // Takes the store's context, used for every later fetch and save. Starts
    // empty; call reloadSnippets() once after making it.
    explicit SnippetsStore(ObjectStore& modelContext, QObject* parent = nullptr);
    ~SnippetsStore() override;

    ObjectStore& modelContext() const { return m_modelContext; }

    QList<CommandSnippetPtr> allSnippets() const { return m_allSnippets; }
    void setAllSnippets(const QList<CommandSnippetPtr>& snippets);

    bool isPaletteVisible() const { return m_isPaletteVisible; }
    void setPaletteVisible(bool visible);

    std::optional<QString> persistenceError() const { return m_persistenceError; }
    void setPersistenceError(const std::optional<QString>& message);

    // The snippets, in list order, whose title, else content, else one of
    // whose tags contains the lower-cased query. An empty query gives the
    // whole list; the query is not trimmed.
    QList<CommandSnippetPtr> filteredSnippets(const QString& query) const;

    // Counts one use, dates the snippet now and saves (a failure shows in
    // persistenceError()).
    void recordUsage(const CommandSnippetPtr& snippet);

    // Makes, inserts and saves a new snippet; true when it was saved. When
    // the save fails the new snippet is taken out of the context again.
    bool addSnippet(const QString& title, const QString& content, const QStringList& tags);

    // Refetches the list: use count descending, then last change descending.
    void reloadSnippets();

    // Saves the context; on success clears the error and reloads.
    bool saveSnippets();

Q_SIGNALS:
    void allSnippetsChanged();
    void isPaletteVisibleChanged(bool visible);
    void persistenceErrorChanged();

private:
    ObjectStore& m_modelContext;
    QList<CommandSnippetPtr> m_allSnippets;
    bool m_isPaletteVisible = false;
    std::optional<QString> m_persistenceError;
};
