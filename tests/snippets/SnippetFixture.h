#pragma once

#include "model/CommandSnippet.h"
#include "model/SnippetsStore.h"
#include "platform/ObjectStore.h"
#include "support/ProfileStoreFiles.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <QtTest>

#include <memory>

// A real store file with the snippet store on it, for tests of the snippet
// views. The file can be read back through a second, independent store to
// see what was really written.
class SnippetFixture
{
public:
    SnippetFixture()
        : path(files.freshPath())
        , context(path, ProfileStoreFiles::schema())
        , store(context)
    {
        context.open();
    }

    ~SnippetFixture()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CommandSnippetPtr add(const QString& title, const QString& content, const QStringList& tags = {})
    {
        if (!store.addSnippet(title, content, tags))
            return nullptr;
        for (const CommandSnippetPtr& snippet : store.allSnippets()) {
            if (snippet->title() == title)
                return snippet;
        }
        return nullptr;
    }

    // The snippets as the file holds them, read through a fresh store.
    QList<CommandSnippetPtr> stored() const
    {
        ObjectStore reader(path, ProfileStoreFiles::schema());
        reader.open();
        QList<CommandSnippetPtr> result;
        for (const CommandSnippetPtr& snippet : reader.fetch<CommandSnippet>({{QStringLiteral("updatedAt"), false}})) {
            // Detached copies: the reader goes away.
            auto copy = CommandSnippet::create(snippet->title(), snippet->content(), snippet->tags());
            copy->setId(snippet->id());
            copy->setUsageCount(snippet->usageCount());
            result.append(copy);
        }
        return result;
    }

    CommandSnippetPtr storedNamed(const QString& title) const
    {
        for (const CommandSnippetPtr& snippet : stored()) {
            if (snippet->title() == title)
                return snippet;
        }
        return nullptr;
    }

    // Saves fail from now on, as on a read-only disk.
    void failSaves(bool fail) { context.setQueryOnly(fail); }

    ProfileStoreFiles files;
    QString path;
    ObjectStore context;
    SnippetsStore store;
};

// The visible window-modal message box on top of `owner`, if any.
inline QMessageBox* openAlert(QWidget* owner)
{
    for (QMessageBox* box : owner->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}

