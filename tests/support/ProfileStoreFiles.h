#pragma once

#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "platform/ObjectStore.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Store files for tests of connection profiles: the schema of the workspace
// store (connections and snippets) and new store paths, each not used
// before, in one temporary folder that lives as long as this object.
class ProfileStoreFiles
{
public:
    static QList<EntityDescription> schema()
    {
        return {ConnectionProfile::entityDescription(), CommandSnippet::entityDescription()};
    }

    QString freshPath() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_counter)); }
    // A store at a fresh path, open, holding `profiles` (saved).
    std::unique_ptr<ObjectStore> freshStore(const QList<ConnectionProfilePtr>& profiles = {})
    {
        auto store = std::make_unique<ObjectStore>(freshPath(), schema());
        store->open();
        if (!profiles.isEmpty()) {
            for (const ConnectionProfilePtr& profile : profiles)
                store->insert(profile);
            store->save();
        }
        return store;
    }
    // Another file in the same folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};
