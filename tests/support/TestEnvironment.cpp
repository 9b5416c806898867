/*
 * Points the process's XDG config, data and cache variables at folders made inside one temporary
 * directory, and names a folder for test artefacts.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
{
    const QString base = m_dir.path();
    for (const char* sub : {"config", "data", "cache"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")));
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::configHome() const
{
    return m_dir.path() + QStringLiteral("/config");
}

QString TestEnvironment::dataHome() const
{
    return m_dir.path() + QStringLiteral("/data");
}

QString TestEnvironment::outputDir()
{
    // Falls back to brisvane-test-output under the system temporary folder, and mkpath makes the
    // folder in either case.
    QString dir = qEnvironmentVariable("BRISVANE_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/brisvane-test-output");
    QDir().mkpath(dir);
    return dir;
}
