#pragma once

// What the safety rules share: a simple command as the rules look at it,
// what its words are as paths, what it writes, and the rules themselves,
// which CommandSafetyRules tries in the order of its table. Internal to
// the rules' own files.

#include "ai/CommandWords.h"
#include "ai/CriticalFiles.h"
#include "ai/ShellCommandLines.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace safety_rules {

using Command = ShellCommandLines::Command;
using Reading = ShellCommandLines::Reading;

// ---- Reading a command's words --------------------------------------------

// What a path is to the system: the root, a folder the system is made of,
// a home, a disk, a file it needs.
struct PathClass
{
    bool root = false; // "/" or everything at its top
    bool topLevel = false; // a folder right under "/"
    bool systemTop = false; // a top-level folder of the system (/usr, /etc, …)
    bool systemFolder = false; // one level further down (/usr/lib, /etc/ssh, /var/log, /etc/*)
    bool home = false; // a home folder or everything in one (~, ~/*, /home/x, /home/*)
    bool device = false; // a disk, a partition or another device that holds data or the machine
    bool criticalFile = false; // a file the system cannot start or let anyone sign in without
    bool configFile = false; // under /etc, or a dot file of the home folder
    // The critical files and logs the path names (a glob: covers), and
    // those it holds when it is a folder worked through.
    std::vector<const CriticalFiles::Entry*> named;
    std::vector<const CriticalFiles::Entry*> below;
};

enum class WriteKind {
    append, // adds to the end
    replace, // writes it anew
    empty, // leaves it empty (> file, truncate, cp /dev/null)
    edit, // copies over it, moves onto it or edits it in place
};

struct Write
{
    QString target;
    WriteKind kind;
};

// The classes of the paths the commands of one reading name.
struct PathMemo
{
    QHash<QString, PathClass> byWord;
    QHash<QString, PathClass> byPlace;
};

// One simple command as the rules look at it.
struct Words : CommandWords
{
    // What the rules found out, kept for the next rule: words as paths
    // (shared by the commands of one reading, which often name the same
    // paths), and the files this command writes.
    PathMemo* paths = nullptr;
    mutable std::optional<std::vector<Write>> writes{};
    struct Removed
    {
        QStringList paths;
        bool throughFolders = false;
    };
    mutable std::optional<Removed> removed{};
    mutable std::optional<QStringList> engineWords{};

    // The find command whose found files "{}" (or its start folders)
    // stand for, when this one is the command of its -exec or -delete.
    const Command* finder = nullptr;
    // A runner of administrator rights (sudo) whose command only reads.
    bool administratorOnlyReads = false;

    // Only shows help or a version: --help or --version before any "--"
    // (never for a shell builtin: bash's kill kills anyway), or "help" as
    // the first operand of a tool that has subcommands. A redirection still
    // writes its target, so a command with one counts.
    bool onlyShowsHelp() const
    {
        for (qsizetype i = 0; i < command.redirects.size(); i += 2) {
            if (command.redirects[i].contains(QLatin1Char('>')))
                return false;
        }
        for (qsizetype i = 1; i < size(); ++i) {
            const QString& word = command.words[i];
            if (word == QLatin1String("--"))
                break;
            if (word == QLatin1String("--help") || word == QLatin1String("--version"))
                return !ShellCommandLines::isBuiltin(at(0));
        }
        return size() > 1 && command.words[1] == QLatin1String("help")
            && is("git", "terraform", "tofu", "terragrunt", "helm", "docker", "podman", "kubectl", "oc", "aws",
                  "gcloud", "gsutil", "az", "gh", "glab", "pulumi", "vagrant", "heroku", "rclone", "systemctl",
                  "loginctl", "nmcli", "ufw", "nvme", "zpool", "zfs", "cryptsetup", "redis-cli");
    }
};

// ---- Small helpers the rules share ----------------------------------------

// The subcommand of git, after its own options.
inline qsizetype gitSubcommand(const Words& w)
{
    qsizetype i = 1;
    while (i < w.size() && w[i].startsWith(QLatin1Char('-'))) {
        const QString& word = w[i];
        const bool takesNext = word == QLatin1String("-C") || word == QLatin1String("-c")
            || word == QLatin1String("--git-dir") || word == QLatin1String("--work-tree")
            || word == QLatin1String("--namespace") || word == QLatin1String("--config-env");
        i += takesNext ? 2 : 1;
    }
    return i;
}

inline QString gitVerb(const Words& w)
{
    return w.name == QLatin1String("git") ? w.at(gitSubcommand(w)) : QString();
}

inline bool anyOf(const std::vector<const CriticalFiles::Entry*>& entries, bool logs)
{
    for (const CriticalFiles::Entry* entry : entries) {
        if ((entry->kind == CriticalFiles::Kind::logs) == logs)
            return true;
    }
    return false;
}

inline bool critical(const std::vector<const CriticalFiles::Entry*>& entries)
{
    return anyOf(entries, false);
}

inline bool logs(const std::vector<const CriticalFiles::Entry*>& entries)
{
    return anyOf(entries, true);
}

inline bool isWholeSystemOrHome(const PathClass& c)
{
    return c.root || c.systemTop || c.systemFolder || c.home;
}

// The files the command writes, worked out once a command.
std::vector<Write> computeWrites(const Words& w);

inline const std::vector<Write>& writesOf(const Words& w)
{
    if (!w.writes)
        w.writes = computeWrites(w);
    return *w.writes;
}

inline bool recursive(const Words& w)
{
    return w.flag(QLatin1Char('r'), {"recursive"}) || w.flag(QLatin1Char('R'));
}

// systemctl's subcommand and units, after its options.
inline QStringList serviceManagerOperands(const Words& w)
{
    return w.operands(1, QStringLiteral("HMtpsn"), {QStringLiteral("host"), QStringLiteral("machine"),
                                                   QStringLiteral("type"), QStringLiteral("property"),
                                                   QStringLiteral("signal")});
}

// docker's subcommand words, after its own options; worked out once a
// command, as a container engine's command is asked by many rules.
inline const QStringList& engineOperands(const Words& w)
{
    if (!w.engineWords)
        w.engineWords = w.operands(1, QStringLiteral("Hcl"), {QStringLiteral("host"), QStringLiteral("context"),
                                                            QStringLiteral("config"), QStringLiteral("log-level")});
    return *w.engineWords;
}

// kubectl's subcommand words, after its own options.
inline QStringList clusterOperands(const Words& w)
{
    return w.operands(1, QStringLiteral("nlfcok"), {QStringLiteral("namespace"), QStringLiteral("selector"),
                                                   QStringLiteral("filename"), QStringLiteral("context"),
                                                   QStringLiteral("output"), QStringLiteral("kubeconfig"),
                                                   QStringLiteral("kustomize")});
}

// ---- Paths and writes (SafetyRulePaths.cpp, SafetyRuleWrites.cpp) ---------

PathClass classify(const QString& word, const QString& dir);
PathClass classify(const Words& w, const QString& word);

// Whether any of the words, as a path, passes the test.
inline bool anyPath(const Words& w, const QStringList& words, const std::function<bool(const PathClass&)>& test)
{
    for (const QString& word : words) {
        if (test(classify(w, word)))
            return true;
    }
    return false;
}

bool writesTo(const Words& w, const std::function<bool(const PathClass&)>& test,
              std::initializer_list<WriteKind> kinds);

// What the command does to the file it writes or removes, for a reason:
// "Edits in place", "Empties", "Overwrites", "Adds lines to", "Deletes",
// "Shreds", "Moves away", …
QString writeAction(const Words& w);
QString removeAction(const Words& w);

// ---- Dangers (SafetyRuleDangers.cpp) --------------------------------------

bool deletesSystemOrHome(const Words& w);
bool makesFileSystem(const Words& w);
bool makesFileSystemInFile(const Words& w);
bool writesDiskDevice(const Words& w);
bool isForkBomb(const QString& script);
bool changesSystemPermissionsRecursively(const Words& w);
bool overwritesSystemFile(const Words& w);
QStringList removedPaths(const Words& w, bool* throughFolders);
bool deletesSystemFile(const Words& w);
bool movesSystemFolder(const Words& w);
bool syncDeletesOverSystem(const Words& w);
bool extractsOverRoot(const Words& w);
bool changesRootPermissions(const Words& w);
bool changesPartitionsOrVolumes(const Words& w);
bool deletesUserHome(const Words& w);

// ---- Warnings (SafetyRuleWarnings.cpp) ------------------------------------

bool killsEveryProcess(const Words& w);
bool forcePushes(const Words& w);
bool rewritesHistory(const Words& w);
bool deletesRecursively(const Words& w);
bool stopsService(const Words& w);
bool shutsDown(const Words& w);
bool overwritesConfigFile(const Words& w);
bool killsSystemProcess(const Words& w);
bool crashesKernel(const Words& w);
bool isIptables(const Words& w);
bool flushesFirewall(const Words& w);
bool removesCrontab(const Words& w);
bool removesPassword(const Words& w);
bool cleansGitFiles(const Words& w);
bool prunesContainers(const Words& w);
bool deletesWholeCluster(const Words& w);

// ---- Access and data (SafetyRuleAccessAndDataWarnings.cpp) ----------------

QStringList lowerTokens(const QString& text);
bool isSshPort(const QString& value);
bool cutsNetwork(const Words& w);
bool locksAccount(const Words& w);
bool dropsDatabase(const Words& w);
bool onlyQueries(const Words& w);
bool deletesInfrastructure(const Words& w);
bool discardsGitWork(const Words& w);

// ---- The system's files, packages, logs, services (SafetyRuleSystem.cpp) ---

bool changesSystemFilePermissions(const Words& w);
bool changesFolderPermissionsRecursively(const Words& w);
QStringList removedPackages(const Words& w, bool* removes);
bool removesEssentialPackage(const Words& w);
bool removesPackages(const Words& w);
bool restartsService(const Words& w);
bool opensSocket(const Words& w);
bool opensSshFolder(const Words& w);
bool emptiesLogs(const Words& w);
bool killsByName(const Words& w);
bool restartsCriticalService(const Words& w);
bool stopsServiceOtherwise(const Words& w);
bool removesAdminRights(const Words& w);
bool deniesAllHosts(const Words& w);
bool closesCloudSshPort(const Words& w);

// ---- Accounts, security, locks, keys (SafetyRuleAdministration.cpp) ---------

bool deletesAccount(const Words& w);
bool turnsSecurityOff(const Words& w);
bool removesPackageLock(const Words& w);
// A path in a home's .ssh folder; `privateKey` says whether it names a
// private key there.
bool isSshFolderPath(const QString& path, bool* privateKey);
bool destroysPrivateKey(const Words& w);
bool changesSshKeys(const Words& w);
QString keyAction(const Words& w);
bool editsSignInSettings(const Words& w);

// ---- Applications, containers, schedules (SafetyRuleApplications.cpp) ------

bool resetsDatabase(const Words& w);
bool replacesCrontab(const Words& w);
bool removesAllContainers(const Words& w);
bool deletesUnderSystemFolder(const Words& w);

// ---- Data, clusters, disks, administrators (SafetyRuleInfrastructure.cpp) --

bool changesEveryRow(const QStringList& tokens, qsizetype i);
bool changesClusterWorkloads(const Words& w);
bool appliesWithoutReview(const Words& w);
bool stopsMachines(const Words& w);
bool repairsFileSystemByForce(const Words& w);
bool mountsOverSystem(const Words& w);
bool changesBootLoader(const Words& w);
bool cutsNetworkOrAccess(const Words& w);
bool stopsAnyService(const Words& w);
bool runsAsAdministrator(const Words& w);
const Command* finderBefore(const Reading& reading, qsizetype index);
bool isFindAction(const Command& find, const Command& command);
bool innerCommandOnlyReads(const Reading& reading, qsizetype index);

// sudo and the other runners of a command with administrator rights.
inline bool isAdministratorRunner(const Words& w)
{
    return w.is("sudo", "doas", "pkexec", "run0", "sudo-rs");
}

} // namespace safety_rules
