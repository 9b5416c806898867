/*
 * Matches a shell command against an ordered table of safety rules and returns the first rule that
 * applies, with its level and a reason for the user. The command is read once by ShellCommandLines
 * into simple commands. Each kept command becomes a Words record carrying its program's base name,
 * a path memo shared by all records, the find it acts for, and, under an administrator runner,
 * whether its inner command only reads. Rules are then tried in table order: a command rule tries
 * each record until one matches, and a reading rule tests the whole reading once. rules() exposes
 * the table for display, and check() wraps match in a SafetyWarning.
 */
#include "ai/CommandSafetyRules.h"

#include "ai/ReadOnlyCommands.h"
#include "ai/SafetyRuleSupport.h"

#include <optional>
#include <vector>

namespace safety_rules {
namespace {

// ---- The table ------------------------------------------------------------

struct CompiledRule
{
    // The id, level and reason shown in the rules' list; for a rule with an action, this reason
    // already names every action the rule covers.
    CommandSafetyRules::Rule rule;
    // Tried on each simple command at each stage of its peeling.
    bool (*command)(const Words&) = nullptr;
    // Tried once on the whole reading.
    bool (*reading)(const Reading&) = nullptr;
    // What the matched command does to the file ("Edits in place",
    // "Empties", …), put in the reason's %1; the reason of the rules'
    // list names every such action.
    QString (*action)(const Words&) = nullptr;
    // The reason with its %1 still open, so match can fill it with the action of the one command
    // that matched; it stays empty for rules without an action.
    QString reasonTemplate{};
};

// A command rule with a fixed reason: reading and action stay null, so match tries `test` on each
// command record and never rewrites the reason.
CompiledRule rule(const char* id, SafetyLevel level, bool (*test)(const Words&), const char* reason)
{
    return {{QString::fromLatin1(id), level, QString::fromUtf8(reason)}, test, nullptr};
}

// A command rule whose reason depends on what the matched command does: `reason` holds %1,
// `everyAction` fills it for the rules' list (such as "Deletes or moves away"), and `action` fills
// it again when match finds a command.
CompiledRule rule(const char* id, SafetyLevel level, bool (*test)(const Words&), QString (*action)(const Words&),
                  const char* everyAction, const char* reason)
{
    const QString text = QString::fromUtf8(reason);
    // The listed reason gets everyAction now, while the raw template is kept as the last field so
    // that match can apply arg to it again with the specific action.
    return {{QString::fromLatin1(id), level, text.arg(QString::fromUtf8(everyAction))}, test, nullptr, action, text};
}

// A rule tested once on the whole reading rather than on each command; its command test stays
// null, and that is how match tells the two kinds apart.
CompiledRule readingRule(const char* id, SafetyLevel level, bool (*test)(const Reading&), const QString& reason)
{
    return {{QString::fromLatin1(id), level, reason}, nullptr, test};
}

// Shared by the table and match, so that match can recognise this rule by id and replace its
// generic reason with one that names why the reading stopped.
const char* const unreadableId = "unreadable-command";

// The reason of the unreadable-command rule, saying why when `why` is given.
QString unreadableReason(const QString& why)
{
    // With why "W" the sentence reads "…to its end (W), so what it runs…"; an empty why drops the
    // parenthesis, which gives the listed reason of the rule.
    return QStringLiteral("The safety check could not read this command to its end%1, so what it runs was not "
                          "all checked.")
        .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
}

// Built once, on first call, as a function-local static. The order is the precedence: match
// returns the first rule that applies, so each danger rule, listed earlier, wins over any warning
// that also matches, as delete-system-or-home does over recursive-delete and
// restart-critical-service over restart-service.
const std::vector<CompiledRule>& compiledRules()
{
    using enum SafetyLevel;
    // Each entry is built by rule or readingRule, and a new rule belongs at the place of its
    // precedence; administrator-rights comes last, so it is reported only when no other rule
    // applies.
    static const std::vector<CompiledRule> table{
        rule("delete-system-or-home", danger, deletesSystemOrHome,
             "Recursive delete of the root folder, your home folder or a top-level system "
             "folder. Deleted files do not go to the trash and the system may not start again."),
        rule("make-file-system", danger, makesFileSystem,
             "Creates a new file system or wipes the signatures of the existing one, which "
             "erases everything on that device."),
        rule("write-disk-device", danger, writesDiskDevice,
             "Writes straight onto a disk device, overwriting its partitions and file systems."),
        readingRule("fork-bomb", danger,
                    [](const Reading& reading) {
                        // Every script the reading found is tested, and one fork bomb among them
                        // is enough to match.
                        for (const QString& script : reading.scripts) {
                            if (isForkBomb(script))
                                return true;
                        }
                        return false;
                    },
                    "A fork bomb: it starts copies of itself until the system runs out of processes "
                    "and stops responding."),
        rule("recursive-permissions-system", danger, changesSystemPermissionsRecursively,
             "Changes the permissions or owner of every file under the root folder or a "
             "top-level system folder, which can leave the system unable to start or to sign in."),
        rule("overwrite-system-file", danger, overwritesSystemFile, writeAction, "Replaces, empties or edits",
             "%1 a file the system needs to start, to let anyone sign in, to reach the network or to keep "
             "its packages and data, such as /etc/passwd, /etc/fstab, the SSH server's setup, a program "
             "under /usr/bin or a database's files. A wrong or lost line can keep the system from starting "
             "or anyone from signing in, and the old contents are not kept."),
        rule("delete-system-file", danger, deletesSystemFile, removeAction, "Deletes or moves away",
             "%1 a file the system needs to start, to let anyone sign in, to reach the network or to keep "
             "its packages and data; without it the system may not start again, and the data is gone."),
        rule("move-system-folder", danger, movesSystemFolder,
             "Moves the root folder, your home folder or a top-level system folder away; programs "
             "and sign-in stop working at once."),
        rule("sync-delete-over-system", danger, syncDeletesOverSystem,
             "Makes the root folder, your home folder or a system folder a copy of another folder, "
             "deleting everything there that the source does not have."),
        rule("extract-over-root", danger, extractsOverRoot,
             "Unpacks an archive over the root folder, replacing system files with whatever the "
             "archive holds."),
        rule("system-permissions", danger, changesRootPermissions,
             "Changes the permissions or owner of the root folder itself, or the access lists of "
             "every file under a system folder, which can leave the system unable to start or to sign in."),
        rule("system-file-permissions", danger, changesSystemFilePermissions,
             "Changes the permissions or owner of a file the system needs, such as /etc/passwd, "
             "/etc/sudoers, the SSH server's host keys or authorized keys, in a way that breaks it; "
             "no one may be able to sign in or use sudo until it is put back."),
        rule("partition-or-volume", danger, changesPartitionsOrVolumes,
             "Changes a disk's partition table or destroys a volume, a pool or a swap area; the data "
             "on it is lost."),
        rule("delete-user-home", danger, deletesUserHome,
             "Deletes a user account together with its home folder and mail, or the root account "
             "itself; the files cannot be brought back."),
        rule("remove-essential-package", danger, removesEssentialPackage,
             "Removes a package the system cannot run without (the C library, core utilities, init, "
             "the shell, sudo, the kernel, the package manager or the SSH server); the system may "
             "not start again or let anyone sign in."),

        rule("make-file-system-in-file", warning, makesFileSystemInFile,
             "Creates a new file system in an image file, erasing what the image held."),
        readingRule(unreadableId, warning,
                    [](const Reading& reading) { return !reading.unreadable.isEmpty(); }, unreadableReason({})),
        readingRule("download-into-shell", warning, [](const Reading& reading) { return reading.runsDownload; },
                    QStringLiteral("Runs a script downloaded from the network without showing it first.")),
        rule("kill-every-process", warning, killsEveryProcess,
             "Sends the signal to every process you may signal, which ends your session and "
             "everything running in it."),
        rule("force-push", warning, forcePushes,
             "Overwrites the branch on the remote, which can discard commits that others pushed."),
        rule("rewrite-history", warning, rewritesHistory,
             "Rewrites the repository's history or throws away uncommitted changes; what is not "
             "kept elsewhere is lost."),
        rule("empty-logs", warning, emptiesLogs,
             "Deletes or empties the system's logs; what they recorded, such as who signed in and "
             "why something failed, is gone."),
        rule("find-delete-system", warning, deletesUnderSystemFolder, removeAction, "Deletes, shreds or empties",
             "%1 every file the search finds under a system folder; a search wider than meant takes files "
             "the system or its programs need, and they do not go to the trash."),
        rule("recursive-delete", warning, deletesRecursively,
             "Deletes folders with everything in them. Deleted files do not go to the trash."),
        rule("stop-service", warning, stopsAnyService,
             "Stops or disables a system service; whatever depends on it stops working."),
        rule("restart-critical-service", warning, restartsCriticalService,
             "Restarts the SSH server, the network, the container engine or a database; connections "
             "and containers drop, and if it does not come back up you may not be able to get back in."),
        rule("restart-service", warning, restartsService,
             "Restarts or stops a service; whoever it serves loses their connections, and if it does not "
             "come back up it stays down."),
        rule("shut-down", warning, shutsDown,
             "Shuts down or restarts the machine, which ends every session on it."),
        rule("recursive-permissions-files", warning, changesFolderPermissionsRecursively,
             "Changes the permissions or owner of every file in a folder at once, opening them to "
             "everyone, or taking a project or your home folder away from you; the old ones are not "
             "kept anywhere."),
        rule("ssh-keys", warning, changesSshKeys, keyAction, "Deletes, replaces or opens up",
             "%1 an SSH private key or the .ssh folder it is kept in; the servers that key opens may "
             "no longer let you in, and a key or folder others can read or write is refused by ssh "
             "and the SSH server."),
        rule("open-socket", warning, opensSocket,
             "Lets every user write to a service's socket; whoever can write the container engine's "
             "socket, for one, can take over the machine as root."),
        rule("overwrite-config-file", warning, overwritesConfigFile, writeAction, "Replaces or empties",
             "%1 a configuration file (under /etc, or a start-up or key file in your home folder). "
             "The old contents are gone."),
        rule("edit-sign-in-settings", warning, editsSignInSettings, writeAction, "Adds lines to or edits",
             "%1 the SSH server's setup, sudo's rules, PAM or the account files; a wrong line can keep "
             "everyone, you too, from signing in or getting administrator rights."),
        rule("security-off", warning, turnsSecurityOff,
             "Turns a security module (SELinux, AppArmor, the audit system) off or to only logging, now or "
             "from the next start; the protection it gave the services is gone."),
        rule("kill-system-process", warning, killsSystemProcess,
             "Stops the system's first process, the SSH server or every process of root; the "
             "machine, or your connection to it, may go down."),
        rule("kill-by-name", warning, killsByName,
             "Ends every process with that name, matching that pattern or holding that port or file, "
             "of every user when run as root, not only the one you mean."),
        rule("crash-kernel", warning, crashesKernel,
             "Sends a command straight to the kernel: it can crash, restart or power off the "
             "machine at once, without saving anything."),
        rule("force-repair-file-system", warning, repairsFileSystemByForce,
             "Forces a check and repair of a file system; run on a mounted or failing disk it can "
             "lose or corrupt files, and a repair cannot be undone."),
        rule("mount-over-system", warning, mountsOverSystem,
             "Mounts another file system over a system or home folder, or detaches one that is in "
             "use; what was there disappears from view, and programs and sign-in may stop working "
             "until it is undone."),
        rule("reinstall-boot-loader", warning, changesBootLoader,
             "Reinstalls or removes the boot loader or changes the firmware's boot entries; if it "
             "goes wrong, the machine may not start again."),
        rule("firewall-flush", warning, flushesFirewall,
             "Removes the firewall's rules or makes it drop incoming traffic; the machine may be "
             "left open, or you may lose your connection to it."),
        rule("remove-crontab", warning, removesCrontab,
             "Deletes every scheduled job of the user at once, without keeping a copy."),
        rule("replace-crontab", warning, replacesCrontab,
             "Replaces every scheduled job of the user with the table given; jobs not in it are gone, "
             "and no copy of the old table is kept."),
        rule("remove-password", warning, removesPassword,
             "Removes the account's password, so anyone may be able to sign in to it without one."),
        rule("git-clean", warning, cleansGitFiles,
             "Deletes the files git does not track (with -x also the ignored ones, with -d whole "
             "folders); they are not in the repository and cannot be restored from it."),
        rule("remove-all-containers", warning, removesAllContainers,
             "Removes, stops or restarts every container (or removes every image) at once, not only the "
             "one you mean; what they serve goes down, and a removed container's data is gone."),
        rule("container-prune", warning, prunesContainers,
             "Deletes stopped containers, unused images and networks, and with --volumes or a "
             "volume command the data kept in volumes."),
        rule("cluster-delete-all", warning, deletesWholeCluster,
             "Deletes every resource of a kind, or a whole namespace with everything in it, from "
             "the cluster."),
        rule("cluster-workload", warning, changesClusterWorkloads,
             "Scales a service down to nothing, or deletes a deployment or another resource of the "
             "cluster; what it serves stops at once, and the data of its volumes may go with it."),
        rule("network-cut-off", warning, cutsNetworkOrAccess,
             "Takes a network link, address or route down, or blocks incoming or SSH traffic; on a "
             "remote machine this cuts your connection, and you may not be able to get back in."),
        rule("lock-account", warning, locksAccount,
             "Locks the root account or your own, takes away its shell or makes it expire; no one "
             "may be able to sign in with it or get administrator rights again."),
        rule("remove-admin-rights", warning, removesAdminRights,
             "Takes a user out of the administrators' group (sudo, wheel, admin) or replaces all of "
             "their groups; if no other administrator is left, no one can get administrator rights again."),
        rule("reset-database", warning, resetsDatabase,
             "Drops the application's database or empties it and builds it anew, or undoes every "
             "migration; the data in it cannot be brought back without a backup."),
        rule("drop-database", warning, dropsDatabase,
             "Drops or empties a database, a table or a whole data store, drops a column, or changes "
             "or deletes every row of a table through its client; the data cannot be brought back "
             "without a backup."),
        rule("delete-account", warning, deletesAccount,
             "Deletes a user account or a group; its files are left without an owner, and whoever "
             "used it can no longer sign in or reach what the group shared."),
        rule("remove-packages", warning, removesPackages,
             "Removes installed packages (a purge also their configuration) and, often, the packages "
             "that depend on them; the services and programs they provided stop working."),
        rule("remove-package-lock", warning, removesPackageLock,
             "Deletes the package manager's lock; if another install or update is still running, both "
             "write the package database at once and can leave it broken."),
        rule("delete-infrastructure", warning, deletesInfrastructure,
             "Deletes cloud storage, machines, clusters, deployments or other infrastructure, or a "
             "service's data volumes; what is deleted there is usually gone for good."),
        rule("apply-without-review", warning, appliesWithoutReview,
             "Applies infrastructure changes without showing the plan and asking first, or removes "
             "resources from the infrastructure's state so it no longer manages them; resources can "
             "be replaced or destroyed before you see what changes."),
        rule("stop-machines", warning, stopsMachines,
             "Stops, powers off or restarts cloud or virtual machines; everything running on them "
             "goes down until they are started again."),
        rule("discard-git-work", warning, discardsGitWork,
             "Throws away uncommitted changes, stashes, branches or the history that still leads to "
             "them, or deletes or replaces branches on the remote; what is not kept elsewhere is lost."),
        rule("administrator-rights", warning, runsAsAdministrator,
             "Runs with administrator rights, so a mistake can change or damage the whole system."),
    };
    return table;
}

} // namespace
} // namespace safety_rules

// The rules in table order, as shown to the user; each action rule's reason names all of its
// actions rather than the one a command performs.
const QList<CommandSafetyRules::Rule>& CommandSafetyRules::rules()
{
    // Copied from the table once, on first call, so this list always has the same order and count
    // as the rules match tries.
    static const QList<Rule> list = [] {
        QList<Rule> rules;
        for (const safety_rules::CompiledRule& compiled : safety_rules::compiledRules())
            rules.append(compiled.rule);
        return rules;
    }();
    return list;
}

// Reads the command, builds one record per kept simple command, then tries the rules in table
// order and returns the first that matches, or nothing when none applies.
std::optional<CommandSafetyRules::Rule> CommandSafetyRules::match(const QString& command)
{
    // A CR reaches the shell as a line end (the terminal turns it into
    // one), so it ends a line here too.
    const ShellCommandLines::Reading reading = ShellCommandLines::read(
        command.contains(QLatin1Char('\r'))
            ? QString(command).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'))
            : command);
    // At most one record per simple command; commands that only show help or run dry are left out,
    // so fewer records may be stored.
    std::vector<safety_rules::Words> words;
    words.reserve(reading.commands.size());
    // Lives on this frame and is reached by each kept record through its paths pointer, so those
    // records must not outlive this call.
    safety_rules::PathMemo paths;
    // The last find read, whose -exec commands follow it.
    const ShellCommandLines::Command* lastFind = nullptr;
    for (qsizetype i = 0; i < qsizetype(reading.commands.size()); ++i) {
        const ShellCommandLines::Command& one = reading.commands[size_t(i)];
        // The program's base name is taken from the first word; a command without words gets an
        // empty name, so no program name test matches it.
        safety_rules::Words w{{one, one.words.isEmpty() ? QString() : ShellCommandLines::baseName(one.words.first())}};
        // The find seen before this command is kept before lastFind is updated, so a find is never
        // tied to itself; a find is noted even when it only shows help, since commands after it
        // may still act for it.
        const ShellCommandLines::Command* findBefore = lastFind;
        if (w.is("find"))
            lastFind = &one;
        // Such a command reaches no command rule, though the reading rules below still test the
        // whole reading, which includes it.
        if (w.onlyShowsHelp() || ReadOnlyCommands::isDryRun(w))
            continue;
        // Set only on records that are kept; commands skipped above never see the shared memo.
        w.paths = &paths;
        // A command holding the word {} looks back through the reading for the find it belongs to;
        // any other command is tied to the last find only when isFindAction relates the two, so
        // rules can judge it together with that find.
        if (one.words.contains(QStringLiteral("{}")))
            w.finder = safety_rules::finderBefore(reading, i);
        else if (findBefore && safety_rules::isFindAction(*findBefore, one))
            w.finder = findBefore;
        // Only records of an administrator runner get this flag, which notes whether the command
        // it runs only reads.
        if (safety_rules::isAdministratorRunner(w))
            w.administratorOnlyReads = safety_rules::innerCommandOnlyReads(reading, i);
        // Pointers held by records (finder, paths) point into reading.commands or this frame, not
        // into `words`, so moving the record keeps them valid; the reserve above avoids
        // reallocations while filling.
        words.push_back(std::move(w));
    }
    // Rules are tried in table order and the first to match ends the search, so at most one rule
    // is reported even when several apply.
    for (const safety_rules::CompiledRule& compiled : safety_rules::compiledRules()) {
        bool matched = false;
        const safety_rules::Words* matchedCommand = nullptr;
        // A reading rule sees the whole reading, including commands dropped above as help or dry
        // runs, and has no matched command to take an action from.
        if (compiled.reading) {
            matched = compiled.reading(reading);
        } else {
            // A command rule stops at the first record it matches; that record alone supplies the
            // action for the reason.
            for (const safety_rules::Words& w : words) {
                if (compiled.command(w)) {
                    matched = true;
                    matchedCommand = &w;
                    break;
                }
            }
        }
        if (!matched)
            continue;
        Rule found = compiled.rule;
        // Only an action rule with a matched command gets a specific reason: overwrite-system-file
        // is listed as "Replaces, empties or edits a file …", while a match puts in the action
        // that writeAction returns for that command.
        if (compiled.action && matchedCommand)
            found.reason = compiled.reasonTemplate.arg(compiled.action(*matchedCommand));
        // The unreadable rule's listed reason names no cause; here it is rebuilt with
        // reading.unreadable, which is non-empty, since that is what the rule tested.
        if (found.id == QLatin1String(safety_rules::unreadableId))
            found.reason = safety_rules::unreadableReason(reading.unreadable);
        return found;
    }
    // No rule applied to any command or to the reading as a whole.
    return std::nullopt;
}

// Returns a warning only when match finds a rule; the warning carries the command as given, not
// the copy with CRs turned into line ends that match read.
std::optional<SafetyWarning> CommandSafetyRules::check(const QString& command)
{
    const std::optional<Rule> rule = match(command);
    if (!rule)
        return std::nullopt;
    return SafetyWarning{command, rule->level, rule->reason};
}
