#pragma once

#include "model/CommandSnippet.h"
#include "model/ConnectionProfile.h"
#include "platform/ObjectStore.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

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
    // Another file in the same folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};
