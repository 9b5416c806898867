/*
 * Keeps an in-memory list of command snippets in step with an ObjectStore context. Every change to
 * a record (recordUsage, addSnippet) goes through saveSnippets, which sets or clears the
 * user-facing persistence error and, after a good save, refetches the list. filteredSnippets
 * searches only that cached list, so it shows the state of the last successful reload.
 */
#include "model/SnippetsStore.h"

#include "platform/ObjectStore.h"
#include "platform/Observable.h"

SnippetsStore::SnippetsStore(ObjectStore& modelContext, QObject* parent)
    : QObject(parent)
    , m_modelContext(modelContext)
{
}

SnippetsStore::~SnippetsStore() = default;

void SnippetsStore::setAllSnippets(const QList<CommandSnippetPtr>& snippets)
{
    // Lists always notify: a reload may bring the same records in the same
    // order with new counts and dates.
    m_allSnippets = snippets;
    Q_EMIT allSnippetsChanged();
}

void SnippetsStore::setPaletteVisible(bool visible)
{
    if (assignIfChanged(m_isPaletteVisible, visible))
        Q_EMIT isPaletteVisibleChanged(visible);
}

void SnippetsStore::setPersistenceError(const std::optional<QString>& message)
{
    if (assignIfChanged(m_persistenceError, message))
        Q_EMIT persistenceErrorChanged();
}

QList<CommandSnippetPtr> SnippetsStore::filteredSnippets(const QString& query) const
{
    if (query.isEmpty())
        return m_allSnippets;
    const QString needle = query.toLower();
    QList<CommandSnippetPtr> result;
    for (const CommandSnippetPtr& snippet : m_allSnippets) {
        // Tags are checked only when neither title nor content matched. For example, the query
        // "Git" becomes "git", which matches a title "git status" without looking at its tags.
        bool keep = snippet->title().toLower().contains(needle)
                    || snippet->content().toLower().contains(needle);
        if (!keep) {
            for (const QString& tag : snippet->tags()) {
                if (tag.toLower().contains(needle)) {
                    keep = true;
                    break;
                }
            }
        }
        if (keep)
            result.append(snippet);
    }
    return result;
}

void SnippetsStore::recordUsage(const CommandSnippetPtr& snippet)
{
    if (!snippet)
        return;
    snippet->setUsageCount(snippet->usageCount() + 1);
    // After the save, the reload may move this snippet up the list, because the list is ordered by
    // use count first.
    snippet->setUpdatedAt(QDateTime::currentDateTimeUtc());
    saveSnippets();
}

bool SnippetsStore::addSnippet(const QString& title, const QString& content, const QStringList& tags)
{
    const CommandSnippetPtr snippet = CommandSnippet::create(title, content, tags);
    m_modelContext.insert(snippet);
    const bool saved = saveSnippets();
    // Without the removal, the unsaved snippet would stay inserted in the context.
    if (!saved)
        m_modelContext.remove(snippet);
    return saved;
}

void SnippetsStore::reloadSnippets()
{
    try {
        setAllSnippets(m_modelContext.fetch<CommandSnippet>(
            {{QStringLiteral("usageCount"), false}, {QStringLiteral("updatedAt"), false}}));
    } catch (const ObjectStoreError& error) {
        // On failure the previous list stays and allSnippetsChanged is not emitted.
        setPersistenceError(loadErrorPrefix + error.description());
    }
}

bool SnippetsStore::saveSnippets()
{
    try {
        m_modelContext.save();
    } catch (const ObjectStoreError& error) {
        setPersistenceError(saveErrorPrefix + error.description());
        return false;
    }
    // The error is cleared before the reload, so a load error raised by that reload stays visible.
    // True is still returned in that case.
    setPersistenceError(std::nullopt);
    reloadSnippets();
    return true;
}
