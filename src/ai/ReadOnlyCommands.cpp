/*
 * Decides whether a parsed command only reads, or only shows a dry run, using two tables of text
 * rows. compiled turns each Spec into a Row of word lists, and index files that Row under every
 * program it names. readerRows and dryRunRows build these hashes once, on first use. onlyReads
 * first turns away any command that redirects into a file other than /dev/null. It then accepts
 * the command if any of its reader rows passes reads, which checks forbidden options, then needed
 * options, then subcommands and groups. isDryRun maps mkfs to its type's maker and screens the
 * name with a small bit set before it matches verbs and options.
 */
#include "ai/ReadOnlyCommands.h"

#include "ai/ProgramNameSet.h"
#include "ai/ShellCommandLines.h"

#include <QHash>

namespace read_only_commands {
namespace {

// One row, as written: words separated by blanks.
struct Spec
{
    // Blank-separated program names. The row is compiled once and filed under each name, so all of
    // them share its subcommands and options.
    const char* programs;
    // Subcommands (first operands) that only read; "-" for a use without
    // operands, "*" for every use.
    const char* verbs = "";
    // Groups of subcommands and the ones that only read: "image:ls,inspect".
    // A group given alone only reads too.
    const char* groups = "";
    // Options that make the command only read (one of them is enough):
    // "-L" (also in a bundle such as -nL), "--list" (and names it starts),
    // "-delete" (the word itself), "=" (an operand that sets name=value).
    const char* needs = "";
    // Options that make it change something, written the same way.
    const char* forbids = "";
    // The short options (first word, letters) and long ones that take the
    // next word as their value, so subcommands are found after them.
    const char* values = "";
};

// Rows for onlyReads. A row whose verbs hold "*" accepts any use its forbids allow. A row with
// only needs, such as iptables -L, accepts a use only when one of those options is given: with no
// verbs and no groups, every subcommand check in reads fails.
const Spec readers[] = {
    // Files shown, searched, listed or summed.
    {"cat tac nl less more most head tail grep egrep fgrep rg ag ack zcat zless zmore zgrep bzcat bzless xzcat "
     "xzless zstdcat lz4cat strings hexdump od cmp diff wc stat file ls dir vdir tree du df md5sum sha1sum "
     "sha224sum sha256sum sha384sum sha512sum b2sum cksum getfacl lsattr realpath readlink basename dirname jq "
     "yq column",
     "*"},
    {"find", "*", "", "", "-delete -exec -execdir -ok -okdir -fprint -fprint0 -fprintf -fls"},
    // The system and its processes reported.
    {"ps top htop atop btop free uptime w who whoami id groups last lastb lastlog lscpu lspci lsusb lsmod lshw "
     "lsblk blkid dmidecode hwinfo inxi uname nproc arch vmstat iostat mpstat pidstat sar iotop iftop nethogs "
     "nload bmon tcpdump ss netstat lsof findmnt getent printenv locale pgrep pidof getenforce sestatus aa-status "
     "apparmor_status ausearch aureport atq lvs vgs pvs lvdisplay vgdisplay pvdisplay dpkg-query apt-cache "
     "iptables-save ip6tables-save free",
     "*"},
    {"journalctl", "*", "", "",
     "--vacuum --rotate --flush --sync --relinquish-var --smart-relinquish-var --setup-keys --update-catalog"},
    {"dmesg", "*", "", "", "-c -C -D -E -n --clear --read-clear --console-off --console-on --console-level"},
    {"sysctl", "*", "", "", "-w -p -f --write --load --system ="},
    {"fuser", "*", "", "", "-k --kill"},
    {"hostname mount route ifconfig wg", "-"},
    {"hostnamectl localectl timedatectl", "- status show list-timezones list-locales list-keymaps"},
    {"swapon", "", "", "--show -s --summary"},
    // Services and the sessions of the machine.
    {"systemctl",
     "- status show cat list-units list-unit-files list-timers list-sockets list-dependencies list-jobs "
     "list-machines list-paths list-automounts is-active is-enabled is-failed is-system-running get-default "
     "show-environment",
     "", "", "", "HMtpsn --host --machine --type --property --signal --state"},
    {"loginctl", "- list-sessions list-users list-seats session-status show-session user-status show-user "
                 "seat-status show-seat"},
    // Network and firewall.
    {"ip",
     "-",
     "a:show,list,ls,lst,sh,s,get addr:show,list,ls,lst,sh,s,get address:show,list,ls,lst,sh,s,get "
     "l:show,list,ls,sh link:show,list,ls,sh r:show,list,ls,sh,s,get ro:show,list,ls,sh,s,get "
     "route:show,list,ls,sh,s,get n:show,list,ls,sh neigh:show,list,ls,sh neighbour:show,list,ls,sh "
     "neighbor:show,list,ls,sh rule:show,list,ls ru:show,list,ls maddr:show,list maddress:show,list "
     "netns:list,ls,identify tunnel:show,list netconf:show mroute:show",
     "", "", "nf --netns --family"},
    {"iptables ip6tables", "", "", "-L -S --list --list-rules"},
    {"nft", "list monitor describe", "", "", "", "f --file"},
    {"ufw", "status show version", "app:list,info"},
    {"firewall-cmd", "", "", "--list --get --query --state --info",
     "--add --remove --set --change --reload --complete-reload --panic --new --delete --runtime-to-permanent "
     "--load --reset"},
    {"resolvectl", "- status query statistics"},
    {"nmcli", "-",
     "g:status,permissions general:status,permissions d:status,show,s,sh dev:status,show,s,sh "
     "device:status,show,s,sh c:show,s,sh con:show,s,sh connection:show,s,sh",
     "", "", "fcmew --fields --colors --mode --escape --wait"},
    // Containers and clusters.
    {"docker podman nerdctl",
     "ps logs inspect images stats top port diff info version events history search",
     "container:ls,list,ps,logs,inspect,top,port,diff,stats image:ls,list,inspect,history "
     "volume:ls,list,inspect network:ls,list,inspect system:df,info,events "
     "compose:ps,logs,config,top,images,ls,version context:ls,list,inspect,show node:ls,inspect,ps "
     "service:ls,inspect,logs,ps stack:ls,ps,services buildx:ls,inspect,du",
     "", "", "Hclfp --host --context --config --log-level --file --project-name --env-file"},
    {"docker-compose podman-compose", "ps logs config top images ls version", "", "", "",
     "fp --file --project-name --env-file"},
    {"crictl", "ps pods logs inspect inspectp images stats info version"},
    {"kubectl oc",
     "get describe logs top explain api-resources api-versions version cluster-info events diff",
     "config:view,get-contexts,current-context,get-clusters,get-users auth:can-i,whoami rollout:status,history",
     "", "",
     "nlcoL --namespace --context --kubeconfig --selector --container --output --since --tail "
     "--field-selector --cluster --user"},
    {"helm", "list ls status get history show search template lint version env", "", "", "",
     "n --namespace --kube-context --kubeconfig"},
    {"virsh", "list dominfo domstate dumpxml net-list pool-list vol-list nodeinfo version"},
    // Packages.
    {"apt", "list show search policy depends rdepends changelog showsrc", "", "", "", "o --option"},
    {"apt-mark", "showhold showauto showmanual"},
    {"dpkg", "", "", "-l -L -s -S -p -C --list --listfiles --status --search --print --get-selections --audit "
                     "--compare-versions"},
    {"rpm", "", "", "-q --query -V --verify",
     "-e -i -U -F --erase --install --upgrade --freshen --import --rebuilddb --initdb --setperms --setugids "
     "--restore --delsign --addsign"},
    {"dnf yum", "list info search repolist check-update provides whatprovides repoquery deplist",
     "history:list,info", "", "", "c --config --setopt"},
    {"pacman", "", "", "-Q --query"},
    {"zypper", "search se info if list-updates lu repos lr packages pa patches lp"},
    {"snap", "list info find version changes services"},
    {"flatpak", "list info search remotes history"},
    // Disks, volumes and file systems.
    {"fdisk parted", "", "", "-l --list"},
    {"sfdisk", "", "", "-l -d -J -s -V --list --dump --json --show-size --verify"},
    {"mdadm", "", "", "-D -E -Q --detail --examine --query"},
    {"zpool", "status list iostat get history events"},
    {"zfs", "list get"},
    {"btrfs", "", "filesystem:show,df,usage,du fi:show,df,usage,du subvolume:list,show su:list,show "
                  "device:stats,usage"},
    {"cryptsetup", "status luksDump isLuks luksUUID"},
    {"smartctl", "", "", "-a -i -H -x -A -l -c --all --info --health --xall --attributes --log --capabilities --scan",
     "-t -s -o -S -X --test --smart --offlineauto --saveauto --abort"},
    {"nvme", "list smart-log id-ctrl id-ns error-log list-subsys fw-log"},
    // Checks of a server's configuration.
    {"nginx", "", "", "-t -T -v -V"},
    {"apachectl apache2ctl", "configtest status fullstatus", "", "-t -S -M -v -V"},
    {"sshd", "", "", "-t -T"},
    {"visudo", "", "", "-c --check"},
    {"named-checkconf named-checkzone", "*"},
    {"postconf", "*", "", "", "-e -X -#"},
    {"auditctl", "", "", "-l -s"},
    {"fail2ban-client", "status ping version banned"},
    {"certbot", "certificates"},
    {"crontab", "", "", "-l"},
    {"at", "", "", "-l"},
    {"chage", "", "", "-l --list"},
    {"passwd", "", "", "-S --status"},
};

// Rows for isDryRun. A row with verbs matches only when the first operand is one of them. A row
// with empty needs, such as terraform plan, is a dry run on its verb alone. make has two rows, so
// either pair of options counts.
const Spec dryRuns[] = {
    {"rsync rclone s3cmd gsutil make restic borg", "", "", "-n --dry-run"},
    {"make", "", "", "--just-print --recon"},
    {"git", "clean push rm add mv reflog prune", "", "-n --dry-run", "", "Cc --git-dir --work-tree"},
    {"apt apt-get aptitude", "", "", "-s --simulate --just-print --dry-run --recon --no-act"},
    {"dpkg", "", "", "--dry-run --no-act --simulate"},
    {"dnf yum", "", "", "--assumeno"},
    {"zypper docker podman docker-compose pip pip3 npm certbot azcopy ufw kubeadm", "", "", "--dry-run"},
    {"pacman", "", "", "-p --print"},
    {"rpm", "", "", "--test"},
    {"kubectl oc helm", "", "", "--dry-run"},
    {"aws", "", "", "--dryrun --dry-run"},
    {"ansible ansible-playbook", "", "", "-C --check"},
    {"logrotate", "", "", "-d --debug"},
    {"lvremove lvreduce lvresize lvextend lvcreate vgremove vgreduce pvremove pvcreate vgcreate", "", "", "-t --test"},
    {"zfs", "", "", "-n"},
    {"wipefs ifdown ifup", "", "", "-n --no-act"},
    {"sfdisk", "", "", "-n --no-act"},
    {"sgdisk", "", "", "-P --pretend"},
    {"mke2fs mkfs.ext2 mkfs.ext3 mkfs.ext4 mkfs.ext4dev", "", "", "-n"},
    {"mkfs.xfs", "", "", "-N"},
    {"mkntfs mkfs.ntfs", "", "", "-n --no-action"},
    {"fsck e2fsck fsck.ext2 fsck.ext3 fsck.ext4 xfs_repair", "", "", "-n"},
    {"terraform tofu terragrunt", "plan"},
    {"pulumi", "preview"},
};

// ---- Rows made ready ----------------------------------------------------------

QStringList words(const char* text)
{
    // Decodes as Latin-1 and drops empty pieces, so an empty field gives an empty list and doubled
    // blanks do no harm.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Row
{
    QStringList verbs;
    // Maps the group word to its reading subcommands: "image:ls,inspect" becomes image → [ls,
    // inspect].
    QHash<QString, QStringList> groups;
    QStringList needs;
    QStringList forbids;
    // The letters of every short values word joined together, for example "HMtpsn" for systemctl.
    // operands skips the word after each of these options.
    QString shortValues;
    // Long option names with the leading "--" removed.
    QStringList longValues;
};

Row compiled(const Spec& spec)
{
    Row row;
    row.verbs = words(spec.verbs);
    // For "a:show,list", section 0 is "a" and section 1 onward is "show,list".
    for (const QString& group : words(spec.groups))
        row.groups.insert(group.section(QLatin1Char(':'), 0, 0), group.section(QLatin1Char(':'), 1).split(QLatin1Char(',')));
    row.needs = words(spec.needs);
    row.forbids = words(spec.forbids);
    // Any word not starting with "--" is appended letter for letter, so "nf" and "n f" both give
    // shortValues "nf".
    for (const QString& value : words(spec.values)) {
        if (value.startsWith(QLatin1String("--")))
            row.longValues.append(value.mid(2));
        else
            row.shortValues += value;
    }
    return row;
}

// The rows by program name; a program named in several rows has them all.
QHash<QString, std::vector<Row>> index(const Spec* specs, size_t count)
{
    QHash<QString, std::vector<Row>> result;
    // Each spec is compiled once and copied to every program it lists, so a name that appears in
    // two specs gets two Rows, in table order.
    for (size_t i = 0; i < count; ++i) {
        const Row row = compiled(specs[i]);
        for (const QString& program : words(specs[i].programs))
            result[program].push_back(row);
    }
    return result;
}

const QHash<QString, std::vector<Row>>& readerRows()
{
    // Built on the first call and kept for the life of the process. C++ makes this static
    // initialization thread-safe.
    static const auto rows = index(readers, std::size(readers));
    return rows;
}

const QHash<QString, std::vector<Row>>& dryRunRows()
{
    static const auto rows = index(dryRuns, std::size(dryRuns));
    return rows;
}

// The names of the dry-run rows, marked for ProgramNameSet::mayHold: most
// commands have none, and are turned away before their name is hashed.
const quint64 (&dryRunNames())[4]
{
    // Marks every key of dryRunRows. isDryRun uses the marks only to turn names away early; the
    // hash lookup after them still decides, so the marks just have to cover every key.
    static const auto marks = [] {
        struct Marks
        {
            quint64 bits[4] = {0, 0, 0, 0};
        } marks;
        for (auto it = dryRunRows().cbegin(); it != dryRunRows().cend(); ++it)
            ProgramNameSet::mark(marks.bits, it.key());
        return marks;
    }();
    return marks.bits;
}

// The option, as a row writes it, is given (before any "--").
bool given(const CommandWords& w, const QString& option)
{
    // Any operand containing "=" counts, as in sysctl's key=value form, which writes a setting.
    if (option == QLatin1String("=")) {
        for (const QString& operand : w.operands()) {
            if (operand.contains(QLatin1Char('=')))
                return true;
        }
        return false;
    }
    // Any two-character option goes to flag by its second character alone, so the character before
    // it is not compared.
    if (option.size() == 2)
        return w.flag(option[1]);
    // Other options are matched word by word from index 1, after the program name, and the search
    // stops at "--".
    const bool longOption = option.startsWith(QLatin1String("--"));
    for (qsizetype i = 1; i < w.size(); ++i) {
        const QString& word = w[i];
        if (word == QLatin1String("--"))
            break;
        if (!longOption) {
            // A single-dash long word such as -delete must match the whole word, so -deletex does
            // not count.
            if (word == option)
                return true;
        } else if (word.startsWith(option)) {
            // A long option names what it starts (--list names --list-all);
            // a dry run set to "none" or "false" is none.
            const QString value = word.section(QLatin1Char('='), 1);
            // --dry-run has no "=", so value is empty and the option counts, while --dry-run=none
            // does not count. The first word that starts with the option decides, so the loop
            // returns at once; for example, --listfiles counts as --list.
            return value != QLatin1String("none") && value != QLatin1String("false");
        }
    }
    return false;
}

bool anyGiven(const CommandWords& w, const QStringList& options)
{
    for (const QString& option : options) {
        if (given(w, option))
            return true;
    }
    return false;
}

bool reads(const CommandWords& w, const Row& row)
{
    // Forbids are checked before anything else, so dmesg -c is refused even though that row's
    // verbs are "*".
    if (anyGiven(w, row.forbids))
        return false;
    if (anyGiven(w, row.needs))
        return true;
    if (row.verbs.contains(QLatin1String("*")))
        return true;
    // Skips the values of this row's options, so kubectl -n kube-system get pods finds "get"
    // first.
    const QStringList operands = w.operands(1, row.shortValues, row.longValues);
    // With no operands, only a row whose verbs include "-" accepts the bare command, as with plain
    // systemctl or ip.
    if (operands.isEmpty())
        return row.verbs.contains(QLatin1String("-"));
    const QString& first = operands.first();
    if (row.verbs.contains(first))
        return true;
    const auto group = row.groups.constFind(first);
    // A group word alone reads (docker image). With a second operand, it reads only if that
    // operand is listed for the group: docker image ls passes, docker image rm does not.
    return group != row.groups.cend() && (operands.size() < 2 || group->contains(operands[1]));
}

bool writesAFile(const CommandWords& w)
{
    // Output sent to /dev/null is thrown away and allowed; any other target counts as a change.
    for (const CommandWords::RedirectWrite& write : w.redirectWrites()) {
        if (write.target != QLatin1String("/dev/null"))
            return true;
    }
    return false;
}

} // namespace
} // namespace read_only_commands

bool ReadOnlyCommands::onlyReads(const CommandWords& w)
{
    using namespace read_only_commands;
    // Checked first, so even cat with > out.txt is not read-only.
    if (writesAFile(w))
        return false;
    // A program with no reader row never counts as only reading.
    const auto rows = readerRows().constFind(w.name);
    if (rows == readerRows().cend())
        return false;
    for (const Row& row : *rows) {
        if (reads(w, row))
            return true;
    }
    return false;
}

bool ReadOnlyCommands::isDryRun(const CommandWords& w)
{
    using namespace read_only_commands;
    // mkfs hands its options to the maker of the type it is given.
    QString name = w.name;
    // Without -t or --type the name becomes mkfs.ext2. mkfs -t xfs -N /dev/x is looked up as
    // mkfs.xfs and matches that row's -N.
    if (name == QLatin1String("mkfs")) {
        const QString type = w.value(QLatin1Char('t'), "type");
        name += QLatin1Char('.') + (type.isEmpty() ? QStringLiteral("ext2") : type);
    }
    // A quick rejection for names that have no dry-run row; a name that passes still needs the
    // hash lookup below.
    if (!ProgramNameSet::mayHold(dryRunNames(), name))
        return false;
    const auto rows = dryRunRows().constFind(name);
    if (rows == dryRunRows().cend())
        return false;
    for (const Row& row : *rows) {
        // A row with verbs applies only when the first operand is one of them, so git push -n
        // matches the git row and git commit -n does not. value(0) is empty when there are no
        // operands, and an empty string is in no verbs list.
        if (!row.verbs.isEmpty()
            && !row.verbs.contains(w.operands(1, row.shortValues, row.longValues).value(0)))
            continue;
        // With empty needs the verb alone is enough; otherwise one of the row's options must be
        // given.
        if (row.needs.isEmpty() || anyGiven(w, row.needs))
            return true;
    }
    return false;
}
