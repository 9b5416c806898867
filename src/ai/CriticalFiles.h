#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The files and folders a system cannot do without, by class, and what a
// path written in a command reaches of them. A path may be a glob
// (/etc/*.conf, /etc/ssh/ssh_host_*): it reaches every entry some name it
// covers could be. A folder reaches what lies below it when the command
// works through folders (rm -r, chmod -R). A name search (find START -name
// PATTERN, or START/**/PATTERN with a shell's globstar) reaches the entries
// below START whose name the pattern covers; in a folder of files with any
// name (a database's data) it goes by the names typically found there.
//
// Paths are given as ShellCommandLines::resolvedPath gives them: absolute,
// or "~/…" below the own home folder; others reach nothing.
class CriticalFiles
{
public:
    enum class Kind {
        identity, // accounts, passwords, sudo, PAM, the SSH server's setup and keys, authorized keys
        boot, // mounts, the boot loader, kernels
        programs, // programs and libraries
        packages, // the package manager's database
        databases, // a database server's data
        services, // the units and scripts that start services
        network, // network setup and name resolution
        logs, // the system's logs (not critical, but what emptying them loses)
    };

    // What the system needs of a file's permissions.
    enum class Access {
        any, // nothing beyond its owner reading it and no one else writing it
        readableByAll, // every user's programs read it
        secret, // no one but its owner (and group) may read it
    };

    struct Entry
    {
        // "/etc/passwd", "/etc/ssh/ssh_host_*"; a last part "**" stands for
        // everything below the folder.
        QString pattern;
        Kind kind;
        Access access = Access::any;
        // Programs that must stay runnable.
        bool executable = false;
        // Names that live in a "**" folder, for a name search from above it.
        QStringList typicalNames;
    };

    // Entries reached by `path`; with `below`, also those below it.
    static std::vector<const Entry*> reached(const QString& path, bool below);
    // Entries a name search from `start` for `name` reaches.
    static std::vector<const Entry*> reachedByName(const QString& start, const QString& name);

    // Writing new content into a file of this kind destroys what the
    // system keeps there (for services and network setup it is how one
    // configures them, so only emptying counts).
    static bool contentIsData(Kind kind);
    // The file must stay owned by root.
    static bool ownedByRoot(const Entry& entry);

    // Whether some name matches both globs (*, ?, […], \x); with
    // `dotIsSpecial` a wildcard does not match a leading dot, as in a shell.
    static bool globsMeet(QStringView a, QStringView b, bool dotIsSpecial = true);
};
