/*
 * Holds the table of files a system needs and works out which of its entries a path, or a name
 * search from a folder, reaches. Each entry's pattern is cut into '/'-separated parts and filed
 * under its first part. reached and reachedByName pick the buckets whose key can meet the path's
 * first part, then walk the path's parts against the entry's parts with Reach. Reach remembers
 * each pair of positions it has worked out. Single parts are compared as globs by meet, which cuts
 * both into tokens and walks them together. The table and its index are built once, on first use,
 * and shared by every call.
 */
#include "ai/CriticalFiles.h"

#include <QHash>

namespace critical_files {
namespace {

using Kind = CriticalFiles::Kind;
using Access = CriticalFiles::Access;
using Entry = CriticalFiles::Entry;

// ---- The table --------------------------------------------------------------

const std::vector<Entry>& table()
{
    // Builds one Entry; typical names are a space-separated list, and an empty string gives an
    // empty list instead of a list holding one empty name.
    const auto row = [](const char* pattern, Kind kind, Access access = Access::any, bool executable = false,
                        const char* typicalNames = "") {
        const QString names = QString::fromLatin1(typicalNames);
        return Entry{QString::fromLatin1(pattern), kind, access, executable,
                     names.isEmpty() ? QStringList() : names.split(QLatin1Char(' '))};
    };
    using enum Kind;
    using enum Access;
    // Built once as a static; byFirstPart keeps pointers to these elements, so the vector must not
    // change after it is built.
    static const std::vector<Entry> entries{
        // Who may sign in, and how.
        row("/etc/passwd", identity, readableByAll),
        row("/etc/group", identity, readableByAll),
        row("/etc/shadow", identity, secret),
        row("/etc/gshadow", identity, secret),
        row("/etc/sudoers", identity),
        row("/etc/sudoers.d/**", identity),
        row("/etc/pam.d/**", identity, readableByAll, false, "common-auth common-account sshd sudo login su"),
        row("/etc/security/**", identity, any, false, "limits.conf access.conf"),
        row("/etc/login.defs", identity, readableByAll),
        row("/etc/nsswitch.conf", identity, readableByAll),
        row("/etc/ssh/sshd_config", identity),
        row("/etc/ssh/sshd_config.d/**", identity, any, false, "50-cloud-init.conf"),
        row("/etc/ssh/ssh_host_*_key", identity, secret),
        row("/etc/ssh/ssh_host_*_key.pub", identity, readableByAll),
        row("~/.ssh/authorized_keys", identity),
        row("~/.ssh/authorized_keys2", identity),
        row("/home/*/.ssh/authorized_keys", identity),
        row("/home/*/.ssh/authorized_keys2", identity),
        row("/root/.ssh/authorized_keys", identity),
        row("/root/.ssh/authorized_keys2", identity),
        // Starting the machine.
        row("/etc/fstab", boot, readableByAll),
        row("/etc/crypttab", boot),
        row("/etc/inittab", boot),
        row("/etc/default/grub", boot),
        row("/etc/grub.d/**", boot, any, true, "10_linux 00_header 40_custom"),
        row("/etc/mkinitcpio.conf", boot),
        row("/etc/initramfs-tools/**", boot, any, false, "initramfs.conf modules"),
        row("/boot/**", boot, any, false, "vmlinuz vmlinuz-6.1.0-13-amd64 initrd.img initrd.img-6.1.0-13-amd64 initramfs-linux.img grub grub.cfg efi EFI config-6.1.0-13-amd64 System.map-6.1.0-13-amd64"),
        row("/efi/**", boot, any, false, "EFI"),
        // Programs and their libraries.
        row("/bin/**", programs, any, true),
        row("/sbin/**", programs, any, true),
        row("/usr/bin/**", programs, any, true),
        row("/usr/sbin/**", programs, any, true),
        row("/usr/libexec/**", programs, any, true),
        row("/lib*/**", programs),
        row("/usr/lib*/**", programs),
        // What the package manager knows is installed.
        // (Their lock files are not: removing a stale lock is a usual fix.)
        row("/var/lib/dpkg/status", packages),
        row("/var/lib/dpkg/available", packages),
        row("/var/lib/dpkg/diversions", packages),
        row("/var/lib/dpkg/statoverride", packages),
        row("/var/lib/dpkg/info/**", packages, any, false, "bash.list coreutils.list libc6:amd64.list"),
        row("/var/lib/dpkg/alternatives/**", packages),
        row("/var/lib/dpkg/updates/**", packages),
        row("/var/lib/rpm/rpmdb.sqlite", packages),
        row("/var/lib/rpm/Packages", packages),
        row("/var/lib/rpm/Packages.db", packages),
        row("/var/lib/pacman/local/**", packages, any, false, "desc files"),
        // Databases' data.
        row("/var/lib/mysql/**", databases),
        row("/var/lib/mariadb/**", databases),
        row("/var/lib/postgresql/**", databases),
        row("/var/lib/pgsql/**", databases),
        row("/var/lib/mongodb/**", databases),
        row("/var/lib/mongo/**", databases),
        row("/var/lib/redis/**", databases, any, false, "dump.rdb appendonly.aof"),
        row("/var/lib/cassandra/**", databases),
        row("/var/lib/elasticsearch/**", databases),
        row("/var/lib/opensearch/**", databases),
        row("/var/lib/influxdb/**", databases),
        row("/var/lib/clickhouse/**", databases),
        row("/var/lib/etcd/**", databases),
        row("/var/lib/couchdb/**", databases),
        row("/var/lib/neo4j/**", databases),
        row("/var/lib/rabbitmq/**", databases),
        // What starts the services, as the system ships and enables them.
        row("/etc/systemd/*.conf", services, readableByAll),
        row("/etc/systemd/system/default.target", services),
        row("/etc/systemd/system/*.wants/**", services, any, false, "ssh.service sshd.service networking.service systemd-networkd.service"),
        row("/etc/init.d/**", services, any, true),
        // Network setup and name resolution.
        row("/etc/network/interfaces", network, readableByAll),
        row("/etc/network/interfaces.d/**", network),
        row("/etc/netplan/**", network, any, false, "01-netcfg.yaml 50-cloud-init.yaml"),
        row("/etc/NetworkManager/**", network, any, false, "NetworkManager.conf eth0.nmconnection"),
        row("/etc/systemd/network/**", network, any, false, "10-eth0.network 20-wired.network"),
        row("/etc/sysconfig/network-scripts/**", network, any, false, "ifcfg-eth0"),
        row("/etc/sysconfig/network", network),
        row("/etc/resolv.conf", network, readableByAll),
        row("/etc/hosts", network, readableByAll),
        row("/etc/hostname", network, readableByAll),
        row("/etc/dhcpcd.conf", network),
        // Logs.
        row("/var/log/**", logs, any, false, "syslog syslog.1 syslog.2.gz messages auth.log auth.log.1 kern.log dpkg.log wtmp btmp lastlog journal system.journal"),
        row("/run/log/journal/**", logs, any, false, "system.journal"),
    };
    return entries;
}

// ---- Globs ------------------------------------------------------------------

struct Token
{
    enum Type { literal, one, star, set } type = literal;
    QChar c;
    // A view into the glob that was passed to tokens, so that glob must outlive the token.
    QStringView members; // of a set, with ranges written a-z
    bool negated = false;
};

std::vector<Token> tokens(QStringView glob)
{
    std::vector<Token> result;
    result.reserve(size_t(glob.size()));
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob[i];
        if (c == QLatin1Char('*')) {
            // A run of stars collapses into one token, since it matches the same names: "a**b"
            // gives a, star, b. This keeps the walk in tokensMeet small.
            if (result.empty() || result.back().type != Token::star)
                result.push_back({Token::star, c, {}, false});
        } else if (c == QLatin1Char('?')) {
            result.push_back({Token::one, c, {}, false});
        } else if (c == QLatin1Char('\\') && i + 1 < glob.size()) {
            // A backslash makes the next character literal; a backslash at the very end has
            // nothing to escape and falls through to a plain literal.
            result.push_back({Token::literal, glob[++i], {}, false});
        } else if (c == QLatin1Char('[')) {
            qsizetype k = i + 1;
            const bool negated = k < glob.size() && (glob[k] == QLatin1Char('!') || glob[k] == QLatin1Char('^'));
            if (negated)
                ++k;
            const qsizetype first = k;
            // A ']' right after "[" or "[!" is a member, not the end: "[]a]" holds the members
            // "]a".
            if (k < glob.size() && glob[k] == QLatin1Char(']'))
                ++k;
            while (k < glob.size() && glob[k] != QLatin1Char(']'))
                ++k;
            // The loop then goes on after the '[', so "[ab" is read as the literals '[', 'a' and
            // 'b'.
            if (k >= glob.size()) { // no closing bracket: a plain "["
                result.push_back({Token::literal, c, {}, false});
                continue;
            }
            result.push_back({Token::set, c, glob.mid(first, k - first), negated});
            // Jumps to the closing bracket; the loop's ++i steps past it.
            i = k;
        } else {
            result.push_back({Token::literal, c, {}, false});
        }
    }
    return result;
}

bool inSet(QChar c, const Token& set)
{
    bool found = false;
    const QStringView m = set.members;
    for (qsizetype i = 0; i < m.size() && !found; ++i) {
        // A range needs a character on each side of the '-', so a trailing '-' is a member. For
        // members "0-9x" and c 'x': the range 0..9 fails, i moves to 3, and m[3] 'x' matches.
        if (i + 2 < m.size() && m[i + 1] == QLatin1Char('-')) {
            found = m[i] <= c && c <= m[i + 2];
            i += 2;
        } else {
            found = m[i] == c;
        }
    }
    // Comparing with `negated` flips the answer for "[!…]" and "[^…]".
    return found != set.negated;
}

// Two tokens that each stand for one character can stand for the same one.
bool sameCharacter(const Token& a, const Token& b)
{
    // The answer errs toward "may match": '?' meets anything, and two sets are assumed to overlap,
    // so meet can say two globs meet when no name fits both.
    if (a.type == Token::one || b.type == Token::one)
        return true;
    if (a.type == Token::literal && b.type == Token::literal)
        return a.c == b.c;
    if (a.type == Token::literal)
        return inSet(a.c, b);
    if (b.type == Token::literal)
        return inSet(b.c, a);
    return true; // two sets: taken to share a character
}

// Each cell only sets cells to its right or below it, and the cells are visited in row order, so
// every cell is final before it is read. Time and memory are n*m.
bool tokensMeet(const std::vector<Token>& a, const std::vector<Token>& b)
{
    // Walk both patterns at once: reachable[i][j] says the first i tokens
    // of a and the first j of b can spell the same text.
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<char> reachable((n + 1) * (m + 1), 0);
    const auto at = [&](size_t i, size_t j) -> char& { return reachable[i * (m + 1) + j]; };
    at(0, 0) = 1;
    for (size_t i = 0; i <= n; ++i) {
        for (size_t j = 0; j <= m; ++j) {
            if (!at(i, j))
                continue;
            const bool aStar = i < n && a[i].type == Token::star;
            const bool bStar = j < m && b[j].type == Token::star;
            if (aStar) {
                // A star matches zero or more characters. Moving a's index alone ends the star;
                // moving b's index alone lets the star absorb b's next token. For "a*" against
                // "ab": (0,0) leads to (1,1) on 'a', the star gives (1,2), then (2,2), so they
                // meet.
                at(i + 1, j) = 1; // the star spells nothing more
                if (j < m)
                    at(i, j + 1) = 1; // the star spells what b's next token does
            }
            if (bStar) {
                at(i, j + 1) = 1;
                if (i < n)
                    at(i + 1, j) = 1;
            }
            // Literal, '?' and set tokens consume one character on each side; a star on either
            // side is handled only by the branches above.
            if (!aStar && !bStar && i < n && j < m && sameCharacter(a[i], b[j]))
                at(i + 1, j + 1) = 1;
        }
    }
    return at(n, m);
}

bool startsWithDot(const std::vector<Token>& t)
{
    // Only a literal dot counts; an escaped "\." also becomes a literal dot token.
    return !t.empty() && t.front().type == Token::literal && t.front().c == QLatin1Char('.');
}

bool hasWildcard(QStringView glob)
{
    for (QChar c : glob) {
        // A backslash counts too, so escaped text goes through the tokens: "\a" does not equal "a"
        // as text, yet it matches the same name.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            return true;
    }
    return false;
}

bool meet(QStringView a, QStringView b, bool dotIsSpecial)
{
    if (a == b)
        return true;
    // Two plain names that differ can never meet, so the tokens are not built.
    if (!hasWildcard(a) && !hasWildcard(b))
        return false;
    const std::vector<Token> ta = tokens(a);
    const std::vector<Token> tb = tokens(b);
    // When only one side starts with a literal dot and the other starts with a wildcard, they
    // cannot meet: ".bashrc" against "*rc" gives false. With dotIsSpecial false, as in name
    // searches, "*" does cover ".bashrc".
    if (dotIsSpecial && startsWithDot(ta) != startsWithDot(tb)) {
        // A wildcard does not spell the leading dot of a hidden name.
        const std::vector<Token>& other = startsWithDot(ta) ? tb : ta;
        if (!other.empty() && other.front().type != Token::literal)
            return false;
    }
    return tokensMeet(ta, tb);
}

// ---- Paths ------------------------------------------------------------------

QStringList parts(const QString& path)
{
    // Empty parts are dropped, so "//etc/" and "/etc" give the same parts, and "/" gives none.
    // "~/.ssh/x" gives "~", ".ssh", "x", which matches the table's "~" patterns.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isAbsolute(const QString& path)
{
    // Only "/…", "~" and "~/…" count; relative paths and "~user" reach nothing.
    return path.startsWith(QLatin1Char('/')) || path == QLatin1String("~") || path.startsWith(QLatin1String("~/"));
}

// Whether the parts of a path reach the parts of an entry; with `below`,
// a path that ends first is a folder above the entry and reaches it. An
// entry's last part "**" is everything below its folder (one part or
// more); a path's "**" (a shell's globstar) any number of folders. Each
// pair of places is worked out once.
class Reach
{
public:
    // The memo holds one cell per pair of positions, -1 meaning not yet worked out. The two lists
    // are held by reference and must outlive the Reach.
    Reach(const QStringList& path, const QStringList& entry, bool below)
        : m_path(path), m_entry(entry), m_below(below),
          m_known(size_t((path.size() + 1) * (entry.size() + 1)), char(-1))
    {
    }

    bool from(qsizetype i, qsizetype j)
    {
        char& known = m_known[size_t(i * (m_entry.size() + 1) + j)];
        if (known < 0)
            known = work(i, j);
        return known;
    }

private:
    bool work(qsizetype i, qsizetype j)
    {
        const bool anyFolders = i < m_path.size() && m_path[i] == QLatin1String("**");
        // Once the entry's parts are used up, the path must be used up too, unless what is left
        // starts with "**", which may stand for no folders.
        if (j == m_entry.size())
            return i == m_path.size() || (anyFolders && from(i + 1, j));
        // The path ended first, so it names a folder above the rest of the entry, which counts
        // only with `below`. "/etc" reaches "/etc/passwd" for rm -r, but not for a plain rm.
        if (i == m_path.size())
            return m_below;
        if (m_entry[j] == QLatin1String("**"))
            return true;
        // The path's "**" either stands for no folders, or takes the entry's part and stays for
        // more.
        if (anyFolders)
            return from(i + 1, j) || from(i, j + 1);
        return meet(m_path[i], m_entry[j], true) && from(i + 1, j + 1);
    }

    const QStringList& m_path;
    const QStringList& m_entry;
    const bool m_below;
    std::vector<char> m_known;
};

// Each call gets a fresh memo, so results are shared only within one comparison.
bool reaches(const QStringList& path, qsizetype i, const QStringList& entry, qsizetype j, bool below)
{
    return Reach(path, entry, below).from(i, j);
}

// An entry with its pattern cut into parts once.
struct Pattern
{
    const Entry* entry;
    QStringList parts;
    QStringList folder; // the parts before the last
    QString last;
};

// The table's entries by the first part of their pattern, so a path looks
// only at those that can start like it.
const QHash<QString, std::vector<Pattern>>& byFirstPart()
{
    static const QHash<QString, std::vector<Pattern>> index = [] {
        QHash<QString, std::vector<Pattern>> result;
        for (const Entry& entry : table()) {
            Pattern pattern{&entry, parts(entry.pattern), {}, {}};
            // For "/etc/passwd" the folder is "etc" and the last part "passwd"; reachedByName
            // compares the two separately.
            pattern.folder = pattern.parts.mid(0, pattern.parts.size() - 1);
            pattern.last = pattern.parts.last();
            result[pattern.parts.value(0)].push_back(pattern);
        }
        return result;
    }();
    return index;
}

template <typename Test>
std::vector<const Entry*> entriesWhere(const QString& first, Test test)
{
    std::vector<const Entry*> found;
    const auto& index = byFirstPart();
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        // A path with no parts has a null first part and looks at every bucket. The buckets are
        // visited in hash order, so the found entries are not in table order.
        if (!first.isNull() && !meet(first, it.key(), true))
            continue;
        for (const Pattern& pattern : it.value()) {
            if (test(pattern))
                found.push_back(pattern.entry);
        }
    }
    return found;
}

} // namespace
} // namespace critical_files

std::vector<const CriticalFiles::Entry*> CriticalFiles::reached(const QString& path, bool below)
{
    using namespace critical_files;
    if (!isAbsolute(path))
        return {};
    const QStringList p = parts(path);
    // FOLDER/**/NAME (a shell's globstar) is a name search below FOLDER.
    if (p.size() >= 2 && p[p.size() - 2] == QLatin1String("**") && p.count(QStringLiteral("**")) == 1) {
        const QString folder = p.mid(0, p.size() - 2).join(QLatin1Char('/'));
        return reachedByName(path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') + folder : folder, p.last());
    }
    return entriesWhere(p.value(0), [&](const Pattern& pattern) { return reaches(p, 0, pattern.parts, 0, below); });
}

// Like reached, a start that is not absolute reaches nothing.
std::vector<const CriticalFiles::Entry*> CriticalFiles::reachedByName(const QString& start, const QString& name)
{
    using namespace critical_files;
    if (!isAbsolute(start))
        return {};
    const QStringList s = parts(start);
    return entriesWhere(s.value(0), [&](const Pattern& pattern) {
        // An entry naming one file is reached when the start is at or above its folder and the
        // name glob covers its last part. Here a wildcard may also cover a leading dot. For
        // example, "/etc" with "*_config" reaches "/etc/ssh/sshd_config".
        if (pattern.last != QLatin1String("**"))
            return reaches(s, 0, pattern.folder, 0, true) && meet(name, pattern.last, false);
        // The first test is a start at the "**" folder itself; the second is a start below it,
        // since "**" needs at least one part.
        if (reaches(s, 0, pattern.folder, 0, false) || reaches(s, 0, pattern.parts, 0, false))
            return true; // the search starts in the folder: any name may be there
        if (!reaches(s, 0, pattern.folder, 0, true))
            return false;
        for (const QString& typical : pattern.entry->typicalNames) {
            if (meet(name, typical, false))
                return true;
        }
        return false;
    });
}

bool CriticalFiles::contentIsData(Kind kind)
{
    // True for identity, boot, programs, packages and databases.
    return kind != Kind::services && kind != Kind::network && kind != Kind::logs;
}

bool CriticalFiles::ownedByRoot(const Entry& entry)
{
    // Database data and logs are left out, and so are authorized_keys files, which include those
    // kept under each user's home folder.
    return entry.kind != Kind::databases && entry.kind != Kind::logs
        && !entry.pattern.contains(QLatin1String(".ssh/authorized_keys"));
}

// Gives callers outside this file the same glob comparison the table lookups use.
bool CriticalFiles::globsMeet(QStringView a, QStringView b, bool dotIsSpecial)
{
    return critical_files::meet(a, b, dotIsSpecial);
}
