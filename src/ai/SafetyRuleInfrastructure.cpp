// The warnings for databases' rows, clusters, infrastructure and
// machines, disks, mounts and the boot loader, and administrator rights.

#include "ai/SafetyRuleSupport.h"

#include "ai/ReadOnlyCommands.h"

namespace safety_rules {

// ---- Databases' rows ---------------------------------------------------------

// UPDATE that sets every row (no WHERE before the statement ends), and
// ALTER TABLE … DROP of a column or a partition.
bool changesEveryRow(const QStringList& tokens, qsizetype i)
{
    // Matches only lower-case keyword tokens, and i must index a valid token of tokens.
    const QString& token = tokens[i];
    if (token == QLatin1String("update")) {
        bool set = false;
        // SET is looked for only two to four tokens after UPDATE. In update users set, for
        // example, it stands at i+2.
        for (qsizetype k = i + 2; k < tokens.size() && k <= i + 4 && !set; ++k)
            set = tokens[k] == QLatin1String("set");
        // With no SET in that window the statement is not treated as an UPDATE at all, so the
        // result is false.
        if (!set)
            return false;
        qsizetype k = i + 2;
        // Scans forward to the first ';' or 'where'. For update users set a = 1 ; it stops on ';'
        // and gives true, while update users set a = 1 where id = 2 stops on where and gives
        // false. Running off the end of the tokens also counts as no WHERE.
        while (k < tokens.size() && tokens[k] != QLatin1String(";") && tokens[k] != QLatin1String("where"))
            ++k;
        return k >= tokens.size() || tokens[k] == QLatin1String(";");
    }
    if (token == QLatin1String("alter") && tokens.value(i + 1) == QLatin1String("table")) {
        // These are words after DROP that name something other than data. Dropping an index,
        // constraint or default gives false, while drop column x, drop partition p or a bare
        // column name gives true.
        static const QSet<QString> keeps{
            QStringLiteral("index"), QStringLiteral("key"), QStringLiteral("constraint"), QStringLiteral("primary"),
            QStringLiteral("foreign"), QStringLiteral("default"), QStringLiteral("not"), QStringLiteral("check"),
            QStringLiteral("trigger"), QStringLiteral("identity"), QStringLiteral("expression"),
            QStringLiteral("unique"), QStringLiteral("statistics"), QStringLiteral("rule"),
            QStringLiteral("policy")};
        // Every DROP up to ';' is checked, so alter table t drop constraint c, drop column x is
        // true because of its second clause.
        for (qsizetype k = i + 2; k < tokens.size() && tokens[k] != QLatin1String(";"); ++k) {
            if (tokens[k] == QLatin1String("drop") && !keeps.contains(tokens.value(k + 1)))
                return true;
        }
    }
    // Any other token, including alter not followed by table, gives false.
    return false;
}

// ---- Clusters, infrastructure and machines ----------------------------------

namespace {

// Any one of three forms of zero copies is enough. The first is a word ending in one of the
// settings, compared lower-cased so --Replicas=0 counts. The second is one of the option names
// whose value w.value reads as exactly "0". The third is docker or podman service scale with a
// target such as web=0.
bool scalesToZero(const Words& w)
{
    for (const QString& word : w.all()) {
        const QString lower = word.toLower();
        for (const char* setting : {"replicas=0", "replicacount=0", "desired-count=0", "desired-capacity=0",
                                    "max-size=0", "--size=0", "max-instances=0"}) {
            if (lower.endsWith(QLatin1String(setting)))
                return true;
        }
    }
    for (const char* option : {"replicas", "desired-count", "desired-capacity", "max-size", "size"}) {
        if (w.value(QChar(), option) == QLatin1String("0"))
            return true;
    }
    if (w.is("docker", "podman")) {
        const QStringList operands = engineOperands(w);
        if (operands.value(0) == QLatin1String("service") && operands.value(1) == QLatin1String("scale")) {
            for (const QString& target : operands.mid(2)) {
                if (target.endsWith(QLatin1String("=0")))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

bool changesClusterWorkloads(const Words& w)
{
    // Scaling to zero is tried first for every listed tool, so kubectl scale --replicas=0 warns
    // before any verb is looked at.
    if (w.is("kubectl", "oc", "aws", "gcloud", "az", "helm", "docker", "podman") && scalesToZero(w))
        return true;
    // For docker and podman this branch settles the result. Only service or stack followed by rm
    // or remove is true, and nothing below is reached.
    if (w.is("docker", "podman")) {
        const QStringList& operands = engineOperands(w);
        return (operands.value(0) == QLatin1String("service") || operands.value(0) == QLatin1String("stack"))
            && (operands.value(1) == QLatin1String("rm") || operands.value(1) == QLatin1String("remove"));
    }
    if (!w.is("kubectl", "oc"))
        return false;
    const QStringList operands = clusterOperands(w);
    // Only kubectl or oc delete goes on; get, apply and the rest give false.
    if (operands.value(0) != QLatin1String("delete"))
        return false;
    // The kind is the first operand cut at any '/' and then at any '.'. So deployment/web gives
    // deployment, and deployments.apps gives deployments.
    const QString kind = operands.value(1).section(QLatin1Char('/'), 0, 0).section(QLatin1Char('.'), 0, 0);
    if (kind.isEmpty()) // what a manifest describes
        return !w.value(QLatin1Char('f'), "filename").isNull() || !w.value(QLatin1Char('k'), "kustomize").isNull();
    // Pods and events come back or do not matter; everything else is gone.
    for (const QString& one : kind.split(QLatin1Char(','))) {
        // Any kind in a comma list other than pods or events makes it true. kubectl delete
        // pods,svc warns because of svc, while delete po/x does not.
        if (one != QLatin1String("pod") && one != QLatin1String("pods") && one != QLatin1String("po")
            && one != QLatin1String("event") && one != QLatin1String("events") && one != QLatin1String("ev"))
            return true;
    }
    return false;
}

bool appliesWithoutReview(const Words& w)
{
    if (!w.is("terraform", "tofu", "terragrunt", "pulumi", "cdk"))
        return false;
    const QStringList operands = w.operands();
    // The approval switches may stand anywhere among the words and must match exactly, so
    // -auto-approve=false does not count.
    const auto autoApproved = [&] {
        for (const QString& word : w.all()) {
            if ((word == QLatin1String("-auto-approve") || word == QLatin1String("--auto-approve")
                 || word == QLatin1String("-auto-approve=true") || word == QLatin1String("--auto-approve=true")
                 || word == QLatin1String("--terragrunt-non-interactive") || word == QLatin1String("--non-interactive")))
                return true;
        }
        return false;
    };
    if (w.is("terraform", "tofu", "terragrunt")) {
        // apply or import anywhere in the operands needs a switch as well: terraform apply
        // -auto-approve is true, and terraform apply alone is false.
        if ((operands.contains(QStringLiteral("apply")) || operands.contains(QStringLiteral("import"))) && autoApproved())
            return true;
        // state rm and state push warn even without an approval switch.
        const qsizetype state = operands.indexOf(QStringLiteral("state"));
        return state >= 0
            && (operands.value(state + 1) == QLatin1String("rm") || operands.value(state + 1) == QLatin1String("push"));
    }
    // pulumi up or update counts with -y, --yes, --skip-preview or -f.
    if (w.is("pulumi"))
        return (operands.value(0) == QLatin1String("up") || operands.value(0) == QLatin1String("update"))
            && (w.flag(QLatin1Char('y'), {"yes", "skip-preview"}) || w.flag(QLatin1Char('f')));
    // cdk deploy counts only when --require-approval has the value never.
    if (w.is("cdk"))
        return operands.value(0) == QLatin1String("deploy") && w.value(QChar(), "require-approval") == QLatin1String("never");
    return false;
}

bool stopsMachines(const Words& w)
{
    if (!w.is("aws", "gcloud", "az", "doctl", "hcloud", "scw", "linode-cli", "openstack", "exo", "virsh", "lxc",
              "incus", "multipass", "vagrant", "VBoxManage", "vboxmanage"))
        return false;
    const QStringList operands = w.operands();
    // Only the first five operands are searched, so gcloud compute instances stop vm1 finds stop
    // at the third.
    const auto verbIn = [&](std::initializer_list<const char*> verbs) {
        for (const QString& operand : operands.mid(0, 5)) {
            for (const char* verb : verbs) {
                if (operand == QLatin1String(verb))
                    return true;
            }
        }
        return false;
    };
    if (w.is("aws"))
        return verbIn({"stop-instances", "reboot-instances", "stop-db-instance", "stop-db-cluster",
                       "reboot-db-instance"});
    // gcloud and az also need instances or vm among the operands, so stopping some other resource
    // of theirs gives false.
    if (w.is("gcloud"))
        return operands.contains(QStringLiteral("instances")) && verbIn({"stop", "suspend", "reset"});
    if (w.is("az"))
        return operands.contains(QStringLiteral("vm")) && verbIn({"stop", "deallocate", "restart"});
    if (w.is("doctl"))
        return verbIn({"power-off", "shutdown", "power-cycle", "reboot"});
    if (w.is("hcloud", "scw", "linode-cli", "openstack", "exo"))
        return verbIn({"poweroff", "shutdown", "reset", "reboot", "stop", "suspend", "shelve"});
    if (w.is("virsh"))
        return verbIn({"shutdown", "reboot", "suspend", "reset"});
    if (w.is("lxc", "incus", "multipass"))
        return verbIn({"stop", "restart", "suspend"});
    if (w.is("vagrant"))
        return verbIn({"halt", "suspend", "reload"});
    // VBoxManage needs controlvm as its first operand, as in VBoxManage controlvm box poweroff.
    if (w.is("VBoxManage", "vboxmanage"))
        return operands.value(0) == QLatin1String("controlvm") && verbIn({"poweroff", "acpipowerbutton", "reset"});
    return false;
}

// ---- Disks, mounts and starting the machine ---------------------------------

bool repairsFileSystemByForce(const Words& w)
{
    // Any fsck front end, including names such as fsck.ext4, counts only with -y, -f, -p or -a.
    if (w.is("fsck", "e2fsck", "dosfsck") || w.name.startsWith(QLatin1String("fsck.")))
        return w.flag(QLatin1Char('y')) || w.flag(QLatin1Char('f')) || w.flag(QLatin1Char('p'))
            || w.flag(QLatin1Char('a'));
    // xfs_repair and ntfsfix warn whatever their options.
    if (w.is("xfs_repair", "ntfsfix"))
        return true;
    // btrfs check needs --repair, --init-csum-tree or --init-extent-tree, while btrfs rescue warns
    // with any subcommand.
    if (w.is("btrfs")) {
        const QStringList operands = w.operands();
        return (operands.value(0) == QLatin1String("check") && w.flag(QChar(), {"repair", "init-csum-tree",
                                                                                 "init-extent-tree"}))
            || operands.value(0) == QLatin1String("rescue");
    }
    return false;
}

namespace {

bool isSystemPlace(const PathClass& c)
{
    // Device and config-file flags do not count here, so /dev/sdb and /etc/hosts are not system
    // places for mounting.
    return c.root || c.systemTop || c.systemFolder || c.home;
}

} // namespace

bool mountsOverSystem(const Words& w)
{
    if (w.is("mount")) {
        // A remount anywhere in the -o option string gives false before any target is looked at.
        const QString options = w.value(QLatin1Char('o'), "options");
        if (options.contains(QLatin1String("remount")))
            return false;
        const QStringList operands = w.operands(1, QStringLiteral("otLUTNXF"), {QStringLiteral("options"),
                                                                               QStringLiteral("types"),
                                                                               QStringLiteral("source"),
                                                                               QStringLiteral("target"),
                                                                               QStringLiteral("label"),
                                                                               QStringLiteral("uuid")});
        // --target wins. Otherwise the last operand is used, but only when there are at least two,
        // so mount /dev/sdb1 /usr is true and a lone mount /usr gives false.
        QString target = w.value(QChar(), "target");
        if (target.isNull() && operands.size() >= 2)
            target = operands.last();
        return !target.isNull() && isSystemPlace(classify(w, target));
    }
    if (w.is("umount")) {
        // umount -a or --all warns at once. Otherwise only a lazy or forced unmount of a system
        // place does, so a plain umount /home gives false.
        if (w.flag(QLatin1Char('a'), {"all"}))
            return true;
        if (!w.flag(QLatin1Char('l'), {"lazy", "force"}) && !w.flag(QLatin1Char('f')))
            return false;
        return anyPath(w, w.operands(1, QStringLiteral("tOuN")), isSystemPlace);
    }
    return false;
}

bool changesBootLoader(const Words& w)
{
    // These installers warn whatever their options.
    if (w.is("grub-install", "grub2-install", "install-mbr", "lilo", "refind-install"))
        return true;
    // bootctl warns only for install, remove or update; other verbs give false.
    if (w.is("bootctl")) {
        const QString verb = w.operands().value(0);
        return verb == QLatin1String("install") || verb == QLatin1String("remove") || verb == QLatin1String("update");
    }
    // efibootmgr warns only with -B, -o, -c, -O or one of the listed long options.
    if (w.is("efibootmgr"))
        return w.flag(QLatin1Char('B'), {"delete-bootnum", "bootorder", "create", "delete-bootorder"})
            || w.flag(QLatin1Char('o')) || w.flag(QLatin1Char('c')) || w.flag(QLatin1Char('O'));
    return false;
}

namespace {

// A firewall turned on, or told to drop everything coming in, with no
// rule seen that lets SSH through.
bool firewallDropsEverything(const Words& w)
{
    // ufw counts only when its first operand is enable.
    if (w.is("ufw"))
        return w.operands().value(0) == QLatin1String("enable");
    if (!w.is("nft"))
        return false;
    // nft add rule FAMILY TABLE CHAIN drop: a verdict with nothing to match.
    const QStringList operands = w.operands();
    const QString verb = operands.value(0);
    // Only nft add rule or nft insert rule goes on; any other nft verb gives false.
    if (!(verb == QLatin1String("add") || verb == QLatin1String("insert")) || operands.value(1) != QLatin1String("rule"))
        return false;
    // Joining the operands and splitting them again means a rule passed as one quoted word is
    // split the same way as separate words.
    QStringList rule = lowerTokens(operands.mid(2).join(QLatin1Char(' ')));
    // Four or more tokens are read as family, table and chain, and fewer as table and chain. inet
    // filter input counter drop loses three and leaves counter drop; filter input drop loses two
    // and leaves drop.
    const qsizetype chain = rule.size() >= 4 ? 3 : 2; // the family may be left out
    rule = rule.mid(chain);
    rule.removeAll(QStringLiteral("counter"));
    // Once counter is removed, the rule must be exactly drop or reject. Any match, such as tcp
    // dport 22, leaves more tokens and gives false.
    return rule.size() == 1 && (rule[0] == QLatin1String("drop") || rule[0] == QLatin1String("reject"));
}

} // namespace

bool cutsNetworkOrAccess(const Words& w)
{
    return cutsNetwork(w) || firewallDropsEverything(w) || deniesAllHosts(w) || closesCloudSshPort(w);
}

bool stopsAnyService(const Words& w)
{
    return stopsService(w) || stopsServiceOtherwise(w);
}

namespace {

// sudo's own options that run nothing: list the rights, refresh or drop
// the remembered password.
bool onlyAsksAdministrator(const Words& w)
{
    // A bare sudo gives false. Every later word must be one of the listed options, so sudo -l -v
    // is true and sudo -k ls is false because of ls.
    if (!w.is("sudo", "sudo-rs") || w.size() < 2)
        return false;
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (!(word == QLatin1String("-l") || word == QLatin1String("-ll") || word == QLatin1String("-v")
              || word == QLatin1String("-k") || word == QLatin1String("-K") || word == QLatin1String("-V")
              || word == QLatin1String("--list") || word == QLatin1String("--validate")
              || word == QLatin1String("--reset-timestamp") || word == QLatin1String("--remove-timestamp")))
            return false;
    }
    return true;
}

} // namespace

bool runsAsAdministrator(const Words& w)
{
    // All three conditions must hold. sudo -l, for example, gives false through
    // onlyAsksAdministrator.
    return isAdministratorRunner(w) && !w.administratorOnlyReads && !onlyAsksAdministrator(w);
}

// The find command a "{}" of the command at `index` comes from: the
// nearest find before it.
const Command* finderBefore(const Reading& reading, qsizetype index)
{
    // Looks back over at most 64 commands, nearest first, skipping wordless ones. The result
    // points into reading.commands.
    for (qsizetype i = index - 1; i >= 0 && i >= index - 64; --i) {
        const Command& before = reading.commands[size_t(i)];
        // Compared by base name, so /usr/bin/find counts as well.
        if (!before.words.isEmpty() && ShellCommandLines::baseName(before.words.first()) == QLatin1String("find"))
            return &before;
    }
    return nullptr;
}

// Whether `command` is the -exec or -delete of `find` when every file it
// finds stands there as its start folders (find /usr -exec shred -u {} +
// reads as shred -u /usr): every word of the command is a word of the
// find, or it is the rm -r of its -delete.
bool isFindAction(const Command& find, const Command& command)
{
    const QStringList& words = command.words;
    const QStringList& findWords = find.words;
    // A following rm -r counts as the action of any find that has -delete, whatever else its words
    // are.
    if (words.value(0) == QLatin1String("rm") && words.value(1) == QLatin1String("-r")
        && findWords.contains(QStringLiteral("-delete")))
        return true;
    bool acts = false;
    // A find without -exec, -execdir, -ok or -okdir has no other command as its action.
    for (const char* action : {"-exec", "-execdir", "-ok", "-okdir"})
        acts = acts || findWords.contains(QLatin1String(action));
    if (!acts)
        return false;
    // Every word of command must occur somewhere among the find's words, in any order. shred -u {}
    // from find /usr -exec shred -u {} + passes.
    for (const QString& word : words) {
        if (!findWords.contains(word))
            return false;
    }
    return true;
}

// The command an administrator runner at `index` runs (sudo nice cat …:
// the cat), the last of the stages of its peeling that follow it, only
// reads, only shows help or is a dry run.
bool innerCommandOnlyReads(const Reading& reading, qsizetype index)
{
    const QStringList& outer = reading.commands[size_t(index)].words;
    const Command* inner = nullptr;
    const qsizetype end = std::min<qsizetype>(qsizetype(reading.commands.size()), index + 64);
    // At most 64 following commands are looked at.
    for (qsizetype i = index + 1; i < end; ++i) {
        const Command& candidate = reading.commands[size_t(i)];
        const QStringList& words = candidate.words;
        // A stage is a shorter tail of the outer words, compared from the end. For sudo nice cat
        // f, both nice cat f and cat f match.
        bool suffix = !words.isEmpty() && words.size() < outer.size();
        for (qsizetype k = 1; k <= words.size() && suffix; ++k)
            suffix = words[words.size() - k] == outer[outer.size() - k];
        if (!suffix)
            break; // the stages of a peeling follow one another
        // The shortest tail wins, which is cat f in that example.
        if (!inner || words.size() < inner->words.size())
            inner = &candidate;
    }
    // With no stage following, there is nothing to judge, so the result is false.
    if (!inner)
        return false;
    // Passing the first word's base name means the checks see cat rather than /bin/cat.
    const Words w{{*inner, ShellCommandLines::baseName(inner->words.first())}};
    return ReadOnlyCommands::onlyReads(w) || ReadOnlyCommands::isDryRun(w) || w.onlyShowsHelp() || onlyQueries(w);
}

} // namespace safety_rules
