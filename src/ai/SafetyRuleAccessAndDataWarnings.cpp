// The warnings for commands that cut the network, lock an account, drop a
// database's data, delete infrastructure or discard git work.

#include "ai/ProgramNameSet.h"
#include "ai/SafetyRuleSupport.h"

namespace safety_rules {


// A word of `text` split at blanks and ; { } ( ), lowercased.
QStringList lowerTokens(const QString& text)
{
    QStringList tokens;
    QString token;
    // Runs one step past the end with a made-up blank, so the last token is flushed without a
    // separate step.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(QLatin1Char(' '));
        if (c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')
            || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            if (!token.isEmpty())
                tokens.append(token.toLower());
            token.clear();
            // Brackets and ";" are kept as one-character tokens because dropsData and
            // onlyReadsData look for them; blanks and commas only separate. For example,
            // "db.x.deleteMany({})" gives db.x.deletemany, (, {, }, ).
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('{') || c == QLatin1Char('}')
                || c == QLatin1Char(';'))
                tokens.append(QString(c));
        } else {
            token += c;
        }
    }
    return tokens;
}

// Takes a comma list such as "80,22/tcp" and drops any "/protocol" part of each item. So 22/tcp
// matches, and so do ssh or openssh in any letter case.
bool isSshPort(const QString& value)
{
    for (const QString& port : value.split(QLatin1Char(','))) {
        const QString bare = port.section(QLatin1Char('/'), 0, 0);
        if (bare == QLatin1String("22") || bare.compare(QLatin1String("ssh"), Qt::CaseInsensitive) == 0
            || bare.compare(QLatin1String("openssh"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Each program has its own branch. True for forms that delete or down a link, flush or delete
// addresses, flush routes or delete the default route, take an interface down, block radios or
// traffic, or remove what admits SSH. An unknown program is false.
bool cutsNetwork(const Words& w)
{
    // True when word is a prefix of full and is at least least letters long, matching the
    // shortened words ip and nmcli accept. With least 3, "del" matches delete and "de" does not.
    // An empty word never matches, since every call passes least of 1 or more.
    const auto abbreviates = [](const QString& word, const char* full, int least) {
        return word.size() >= least && QLatin1String(full).startsWith(word);
    };
    if (w.is("ip")) {
        // The values of -n and -f are skipped, so in ip -f inet addr flush dev x the object is
        // addr and the verb is flush.
        const QStringList operands = w.operands(1, QStringLiteral("nf"));
        const QString object = operands.value(0);
        const QString verb = operands.value(1);
        const bool deletes = abbreviates(verb, "delete", 3);
        // A link is cut by deleting it or by set … down, as in ip link set eth0 down.
        if (abbreviates(object, "link", 1))
            return deletes || (abbreviates(verb, "set", 1) && operands.contains(QStringLiteral("down")));
        if (abbreviates(object, "address", 1) || object == QLatin1String("addr"))
            return deletes || abbreviates(verb, "flush", 1);
        // Any route command that mentions cache is left alone, as in ip route flush cache.
        // Deleting a route other than the default is not flagged.
        if (abbreviates(object, "route", 1))
            return !operands.contains(QStringLiteral("cache"))
                && (abbreviates(verb, "flush", 1) || (deletes && operands.contains(QStringLiteral("default"))));
        return false;
    }
    if (w.is("ifconfig"))
        return w.operands().contains(QStringLiteral("down"));
    // With -n or --no-act, ifdown only shows what it would do.
    if (w.is("ifdown"))
        return !w.flag(QLatin1Char('n'), {"no-act"});
    if (w.is("networkctl"))
        return w.operands().value(0) == QLatin1String("down");
    // -r releases the lease and -x stops the client.
    if (w.is("dhclient"))
        return w.flag(QLatin1Char('r')) || w.flag(QLatin1Char('x'));
    if (w.is("route")) {
        const QStringList operands = w.operands();
        return operands.contains(QStringLiteral("del")) || operands.contains(QStringLiteral("delete"));
    }
    // Both "loss" and "100%" must appear as operands, which means all packets are dropped.
    if (w.is("tc"))
        return w.operands().contains(QStringLiteral("loss")) && w.operands().contains(QStringLiteral("100%"));
    if (w.is("rfkill"))
        return w.operands().value(0) == QLatin1String("block");
    if (w.is("nmcli")) {
        const QStringList operands = w.operands(1, QStringLiteral("fcmew"), {QStringLiteral("fields"),
                                                                           QStringLiteral("colors"),
                                                                           QStringLiteral("mode"),
                                                                           QStringLiteral("escape"),
                                                                           QStringLiteral("wait")});
        const QString object = operands.value(0);
        const QString verb = operands.value(1);
        if (abbreviates(object, "networking", 1) || abbreviates(object, "radio", 1))
            return operands.contains(QStringLiteral("off"));
        if (abbreviates(object, "connection", 1))
            return abbreviates(verb, "down", 2) || abbreviates(verb, "delete", 3);
        if (abbreviates(object, "device", 1))
            return abbreviates(verb, "disconnect", 3) || abbreviates(verb, "down", 2) || abbreviates(verb, "delete", 3);
        return false;
    }
    if (isIptables(w)) {
        // The target is uppercased, so -j drop and -j DROP match alike. A port value is null when
        // its option is absent, and the isNull checks below rely on that.
        const QString target = w.value(QLatin1Char('j'), "jump").toUpper();
        const QString port = w.value(QChar(), "dport");
        const QString ports = w.value(QChar(), "dports");
        // The rule that lets SSH in deleted.
        if (w.flag(QChar(), {"delete"}) || w.has("-D"))
            return target == QLatin1String("ACCEPT")
                && ((!port.isNull() && isSshPort(port)) || (!ports.isNull() && isSshPort(ports)));
        // From here on, only appended or inserted rules are judged. Short -A and -I are matched as
        // separate words.
        if (!w.flag(QChar(), {"append", "insert"}) && !w.has("-A") && !w.has("-I"))
            return false;
        // Only DROP and REJECT close traffic; adding an ACCEPT rule never cuts anything.
        if (target != QLatin1String("DROP") && target != QLatin1String("REJECT"))
            return false;
        if ((!port.isNull() && isSshPort(port)) || (!ports.isNull() && isSshPort(ports)))
            return true;
        // Everything coming in, with nothing to narrow it.
        return port.isNull() && ports.isNull() && !w.has("-p") && !w.has("-s") && w.value(QChar(), "source").isNull()
            && !w.has("-m") && !w.has("--protocol");
    }
    if (w.is("ufw")) {
        const QStringList operands = w.operands();
        const QString verb = operands.value(0);
        // A default policy of deny or reject, in any direction, counts.
        if (verb == QLatin1String("default"))
            return operands.contains(QStringLiteral("deny")) || operands.contains(QStringLiteral("reject"));
        // Denied, or the rule that allows it deleted (ufw delete allow 22);
        // a numbered rule goes before the others (ufw insert 1 deny ssh).
        qsizetype rule = verb == QLatin1String("insert") ? 2 : 0;
        // For ufw insert 1 deny ssh, rule starts at 2, operands[2] is deny, and "ssh" after it
        // matches. For ufw delete allow 22, rule moves from 0 to 1, the action is allow, and 22
        // matches.
        const bool deletes = operands.value(rule) == QLatin1String("delete");
        rule += deletes ? 1 : 0;
        const QString action = operands.value(rule);
        const bool closes = deletes ? action == QLatin1String("allow") || action == QLatin1String("limit")
                                    : action == QLatin1String("deny") || action == QLatin1String("reject");
        if (closes) {
            for (const QString& operand : operands.mid(rule + 1)) {
                if (isSshPort(operand))
                    return true;
            }
        }
        return false;
    }
    if (w.is("firewall-cmd")) {
        // Removing the ssh service or port 22 from a zone, or making drop or block the default
        // zone, cuts access.
        const QString service = w.value(QChar(), "remove-service");
        const QString port = w.value(QChar(), "remove-port");
        const QString zone = w.value(QChar(), "set-default-zone");
        return (!service.isNull() && isSshPort(service)) || (!port.isNull() && isSshPort(port))
            || zone == QLatin1String("drop") || zone == QLatin1String("block");
    }
    if (w.is("nft")) {
        // The words after the program name are joined and tokenized again, so a rule given as one
        // argument or as many is read the same way.
        const QStringList tokens = lowerTokens(w.all().mid(1).join(QLatin1Char(' ')));
        bool sshPort = false;
        // Any "policy drop" cuts. Otherwise a drop or reject after a dport naming SSH cuts: in
        // "tcp dport 22 drop", 22 sets sshPort and the next token, drop, returns. Once set,
        // sshPort stays set for the rest of the command.
        for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == QLatin1String("policy") && tokens[i + 1] == QLatin1String("drop"))
                return true;
            if (tokens[i] == QLatin1String("dport") && isSshPort(tokens[i + 1]))
                sshPort = true;
            if (sshPort && (tokens[i + 1] == QLatin1String("drop") || tokens[i + 1] == QLatin1String("reject")))
                return true;
        }
        return false;
    }
    return false;
}

namespace {

// Compares the word as written with root and with unexpanded shell forms of the current user, such
// as $USER or $(whoami). A literal login name is not matched.
bool isRootOrSelf(const QString& user)
{
    for (const char* self : {"root", "$USER", "${USER}", "$LOGNAME", "${LOGNAME}", "$(whoami)", "`whoami`",
                             "$(id -un)", "$(id -nu)"}) {
        if (user == QLatin1String(self))
            return true;
    }
    return false;
}

} // namespace

bool locksAccount(const Words& w)
{
    // baseName makes /usr/sbin/nologin and /bin/false count the same as their bare names.
    const auto noLogin = [](const QString& shell) {
        const QString name = ShellCommandLines::baseName(shell);
        return name == QLatin1String("nologin") || name == QLatin1String("false");
    };
    // A null, empty or "-1" date sets no expiry; any other date counts, for example 0.
    const auto expires = [](const QString& date) {
        return !date.isNull() && !date.isEmpty() && date != QLatin1String("-1");
    };
    if (w.is("passwd")) {
        const QStringList operands = w.operands();
        // passwd -l with no user locks the caller's own account. With a user, only root or self
        // counts.
        return w.flag(QLatin1Char('l'), {"lock"}) && (operands.isEmpty() || isRootOrSelf(operands.last()));
    }
    if (w.is("usermod")) {
        // These options take values, so the operands that are left end with the login name:
        // usermod -s /sbin/nologin root leaves [root].
        const QStringList operands = w.operands(1, QStringLiteral("cdeEfgGlpsuR"),
                                                {QStringLiteral("comment"), QStringLiteral("home"),
                                                 QStringLiteral("expiredate"), QStringLiteral("inactive"),
                                                 QStringLiteral("gid"), QStringLiteral("groups"),
                                                 QStringLiteral("login"), QStringLiteral("password"),
                                                 QStringLiteral("shell"), QStringLiteral("uid"),
                                                 QStringLiteral("root")});
        if (operands.isEmpty() || !isRootOrSelf(operands.last()))
            return false;
        return w.flag(QLatin1Char('L'), {"lock"}) || noLogin(w.value(QLatin1Char('s'), "shell"))
            || expires(w.value(QLatin1Char('e'), "expiredate"));
    }
    if (w.is("gpasswd", "deluser")) {
        // Taking yourself out of the administrators' group.
        static const QSet<QString> adminGroups{QStringLiteral("sudo"), QStringLiteral("wheel"),
                                               QStringLiteral("admin")};
        // gpasswd names the user as the value of -d/--delete and the group as its first operand,
        // as in gpasswd -d root sudo. deluser takes the user, then the group, as in deluser root
        // sudo.
        const QStringList operands = w.operands(1, QStringLiteral("adMA"));
        const QString user = w.is("gpasswd") ? w.value(QLatin1Char('d'), "delete") : operands.value(0);
        const QString group = operands.value(w.is("gpasswd") ? 0 : 1);
        return isRootOrSelf(user) && adminGroups.contains(group);
    }
    if (w.is("chage")) {
        // chage -E 0 root sets an expiry and counts; chage -E -1 root does not.
        const QStringList operands = w.operands(1, QStringLiteral("dEImMWR"));
        return !operands.isEmpty() && isRootOrSelf(operands.last())
            && expires(w.value(QLatin1Char('E'), "expiredate"));
    }
    if (w.is("chsh")) {
        const QStringList operands = w.operands(1, QStringLiteral("sR"));
        // chsh -s /usr/sbin/nologin with no user changes the caller's own shell.
        return noLogin(w.value(QLatin1Char('s'), "shell")) && (operands.isEmpty() || isRootOrSelf(operands.last()));
    }
    return false;
}

namespace {

// Statements that drop or empty a database, a table or a store, or
// change every row of a table.
bool dropsData(const QString& text)
{
    // The "(" entry covers a method call ending in .drop, so db.users.drop() gives db.users.drop
    // followed by "(" and matches.
    static const QSet<QString> droppable{
        QStringLiteral("database"), QStringLiteral("databases"), QStringLiteral("schema"), QStringLiteral("table"),
        QStringLiteral("tables"), QStringLiteral("keyspace"), QStringLiteral("collection"), QStringLiteral("owned"),
        QStringLiteral("measurement"), QStringLiteral("series"), QStringLiteral("bucket"),
        QStringLiteral("retention"), QStringLiteral("(")};
    const QStringList tokens = lowerTokens(text);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        const QString next = tokens.value(i + 1);
        // Flush commands that empty a whole store, and any token ending in dropdatabase, such as
        // db.dropDatabase() after lowercasing.
        if (token == QLatin1String("flushall") || token == QLatin1String("flushdb")
            || token == QLatin1String("flush_all") || token.endsWith(QLatin1String("dropdatabase")))
            return true;
        if ((token == QLatin1String("drop") || token.endsWith(QLatin1String(".drop"))) && droppable.contains(next))
            return true;
        // Something other than ";" must follow: "truncate t;" matches and "truncate;" does not.
        if (token == QLatin1String("truncate") && !next.isEmpty() && next != QLatin1String(";"))
            return true;
        // Matches only the exact tokens "( { }" after the call. db.t.deleteMany({}) matches;
        // deleteMany({a:1}) does not, because the token after "{" is a:1.
        if ((token.endsWith(QLatin1String("deletemany")) || token.endsWith(QLatin1String(".remove")))
            && next == QLatin1String("(") && tokens.value(i + 2) == QLatin1String("{")
            && tokens.value(i + 3) == QLatin1String("}"))
            return true;
        if (changesEveryRow(tokens, i))
            return true;
        if (token == QLatin1String("delete") && next == QLatin1String("from")) {
            // DELETE FROM t with no WHERE before the statement ends.
            qsizetype k = i + 2;
            while (k < tokens.size() && tokens[k] != QLatin1String(";") && tokens[k] != QLatin1String("where"))
                ++k;
            // Running out of tokens without a WHERE also counts. "delete from t" matches; "delete
            // from t where id = 1" stops at where and does not.
            if (k >= tokens.size() || tokens[k] == QLatin1String(";"))
                return true;
        }
    }
    return false;
}

// The statements that can drop, empty or change every row.
constexpr const char* sqlStatements[] = {"delete", "update", "drop", "truncate", "alter"};

} // namespace

bool dropsDatabase(const Words& w)
{
    static const ProgramNameSet clients{
        "mysql", "mariadb", "psql", "sqlite3", "sqlcmd", "clickhouse-client", "clickhouse", "cqlsh", "mongo",
        "mongosh", "redis-cli", "valkey-cli", "keydb-cli", "duckdb", "usql", "pgcli", "mycli", "litecli", "isql",
        "sqlplus", "cockroach", "influx", "memcflush"};
    // These two are flagged whatever their arguments.
    if (w.is("dropdb", "memcflush"))
        return true;
    // A statement on its own, for a database client's prompt (coreutils'
    // truncate starts with an option); the keywords have four to eight
    // letters.
    const bool statement = w.name.size() >= 4 && w.name.size() <= 8
        && std::any_of(std::begin(sqlStatements), std::end(sqlStatements), [&](const char* keyword) {
               return w.name.compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0;
           });
    // Without a leading dash, the whole command, name included, is tokenized as a statement. For
    // example, DROP TABLE users typed as a command reaches dropsData as "DROP TABLE users".
    if (statement && !w.all().value(1).startsWith(QLatin1Char('-')))
        return dropsData(w.all().join(QLatin1Char(' ')));
    if (w.is("mysqladmin", "mariadb-admin"))
        return w.operands().contains(QStringLiteral("drop"));
    // del counts only with --prefix or --from-key, which delete a range of keys rather than one.
    if (w.is("etcdctl"))
        return w.operands().contains(QStringLiteral("del")) && w.flag(QChar(), {"prefix", "from-key"});
    // consul kv delete counts only with -recurse or --recurse.
    if (w.is("consul"))
        return w.operands().mid(0, 2) == QStringList{QStringLiteral("kv"), QStringLiteral("delete")}
            && (w.has("-recurse") || w.has("--recurse"));
    // For a listed client, both the arguments and, when it is not null, the command's input are
    // scanned.
    if (!clients.contains(w.name))
        return false;
    return dropsData(w.all().mid(1).join(QLatin1Char(' '))) || (!w.command.input.isNull() && dropsData(w.command.input));
}

namespace {

// What a database client runs of its arguments: psql's -c, mysql's -e,
// sqlite3's statement after the file, clickhouse-client's --query.
struct StatementOption
{
    // Blank-separated client names that share this row.
    const char* clients;
    char letter; // 0: the operand after the database file
    // The long option without its "--"; when letter is 0, onlyQueries does not use it.
    const char* longName;
};

constexpr StatementOption statementOptions[] = {
    {"psql", 'c', "command"},
    {"mysql mariadb", 'e', "execute"},
    {"clickhouse-client", 'q', "query"},
    {"sqlite3 duckdb", 0, ""},
};

// The first words of statements that only read, and the words that make
// one change something wherever they stand (SELECT … INTO, a function that
// ends sessions or writes files).
const QSet<QString>& readingStatements()
{
    // Words that may start a reading statement, plus psql commands that only show or toggle
    // output. "table" is SQL's TABLE t form, which selects every row.
    static const QSet<QString> words{QStringLiteral("select"), QStringLiteral("show"), QStringLiteral("explain"),
                                     QStringLiteral("describe"), QStringLiteral("desc"), QStringLiteral("table"),
                                     QStringLiteral("values"), QStringLiteral("with"), QStringLiteral("\\conninfo"),
                                     QStringLiteral("\\x"), QStringLiteral("\\timing")};
    return words;
}

const QSet<QString>& changingWords()
{
    // Any of these tokens anywhere fails onlyReadsData, even inside a SELECT. "select
    // pg_terminate_backend(42)" is refused because lowerTokens splits the function name from "(".
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const QString& word : QStringLiteral(
                 "into insert update delete drop truncate alter create grant revoke copy call do lock vacuum reindex "
                 "cluster refresh comment set reset load import merge replace kill shutdown flush purge rename handler "
                 "install uninstall analyze nextval setval set_config pg_terminate_backend pg_cancel_backend "
                 "pg_reload_conf pg_rotate_logfile pg_switch_wal pg_promote pg_drop_replication_slot "
                 "pg_create_restore_point pg_create_physical_replication_slot pg_create_logical_replication_slot "
                 "pg_replication_origin_drop pg_wal_replay_pause pg_wal_replay_resume pg_stat_reset pg_file_write "
                 "pg_file_unlink pg_file_rename lo_import lo_export lo_unlink dblink dblink_exec sleep pg_sleep")
                 .split(QLatin1Char(' ')))
            set.insert(word);
        return set;
    }();
    return words;
}

bool onlyReadsData(const QString& statements)
{
    // Marks the first token of the text or the first after a ";"; only there must a reading word
    // stand.
    bool statementStart = true;
    // Stays false for empty text or text made only of ";", which then does not count as reading.
    bool any = false;
    for (const QString& token : lowerTokens(statements)) {
        if (token == QLatin1String(";")) {
            statementStart = true;
            continue;
        }
        if (changingWords().contains(token))
            return false;
        if (token.startsWith(QLatin1Char('\\'))) {
            // psql's own commands: only its listings (\l, \dt, \du, …) read.
            if (!(token.startsWith(QLatin1String("\\d")) || token.startsWith(QLatin1String("\\l"))
                  || readingStatements().contains(token)))
                return false;
        } else if (statementStart && !readingStatements().contains(token)) {
            return false;
        }
        // "select 1; show x" passes, since select and show each start a statement. "select 1;
        // begin" fails, since begin starts a statement and is not a reading word.
        statementStart = false;
        any = true;
    }
    return any;
}

} // namespace

// A database client run for statements that only read (sudo -u postgres
// psql -c 'SELECT …').
bool onlyQueries(const Words& w)
{
    // Maps each client name to its row, built once. The pointers point into statementOptions, a
    // static array that lasts for the whole program.
    static const QHash<QString, const StatementOption*> byClient = [] {
        QHash<QString, const StatementOption*> rows;
        for (const StatementOption& row : statementOptions) {
            for (const QString& client : QString::fromLatin1(row.clients).split(QLatin1Char(' ')))
                rows.insert(client, &row);
        }
        return rows;
    }();
    if (const StatementOption* found = byClient.value(w.name)) {
        const StatementOption& row = *found;
        // What it reads from elsewhere is not known; what it prints into
        // a file changes that file.
        if (!w.command.input.isNull())
            return false;
        for (const CommandWords::RedirectWrite& write : w.redirectWrites()) {
            if (write.target != QLatin1String("/dev/null"))
                return false;
        }
        QStringList statements;
        // The first operand is the database file and every later operand is a statement: sqlite3
        // app.db 'select 1' gives ["select 1"]. With only the file, there are no statements, and
        // the call is refused below.
        if (row.letter == 0) {
            const QStringList operands = w.operands();
            statements = operands.mid(1);
        } else {
            const QString shortOption = QStringLiteral("-") + QLatin1Char(row.letter);
            const QString longOption = QLatin1String("--") + QLatin1String(row.longName);
            // Collects each occurrence in order, in the forms "-c STMT", "--command=STMT" and
            // "-cSTMT". So psql -c 'select 1' -c 'show all' has both statements checked.
            for (qsizetype i = 1; i < w.size(); ++i) {
                const QString& word = w[i];
                if (word == shortOption || word == longOption)
                    statements.append(w.at(++i));
                else if (word.startsWith(longOption + QLatin1Char('=')))
                    statements.append(word.mid(longOption.size() + 1));
                else if (word.startsWith(shortOption))
                    statements.append(word.mid(2));
            }
        }
        // A client run with no statement at all is not judged to only query.
        if (statements.isEmpty())
            return false;
        for (const QString& statement : statements) {
            if (!onlyReadsData(statement))
                return false;
        }
        return true;
    }
    return false;
}

bool deletesInfrastructure(const Words& w)
{
    static const ProgramNameSet tools{
        "aws", "gcloud", "gsutil", "bq", "az", "azcopy", "doctl", "hcloud", "linode-cli", "openstack", "oci",
        "ibmcloud", "scw", "exo", "vultr-cli", "aliyun", "s3cmd", "mc", "rclone", "gh", "glab", "heroku", "fly",
        "flyctl", "vercel", "netlify", "firebase", "eksctl", "kind", "k3d", "minikube", "vagrant", "virsh",
        "lxc", "incus", "multipass", "pulumi", "terraform", "tofu", "terragrunt", "cdk", "cdktf", "sam",
        "serverless", "sls", "helm", "nomad", "consul", "vault", "kops", "wrangler", "supabase", "railway",
        "copilot", "databricks"};
    // For container engines, only compose down with -v/--volumes is flagged. Compose is recognized
    // from a program name ending in compose or a first operand of compose.
    if (w.is("docker", "podman", "nerdctl", "docker-compose", "podman-compose")) {
        const QStringList operands = engineOperands(w);
        const qsizetype down = operands.indexOf(QStringLiteral("down"));
        const bool compose = w.name.endsWith(QLatin1String("compose")) || operands.value(0) == QLatin1String("compose");
        return compose && down >= 0 && w.flag(QLatin1Char('v'), {"volumes"});
    }
    // A DELETE method given by -X/--request for curl, or --method for the others. http, https and
    // xh also take the method as their first operand; curl and wget do not.
    if (w.is("curl", "wget", "http", "https", "xh")) {
        const QString method = w.is("curl") ? w.value(QLatin1Char('X'), "request") : w.value(QChar(), "method");
        if (method.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0)
            return true;
        return !w.is("curl", "wget") && w.operands().value(0) == QLatin1String("DELETE");
    }
    if (!tools.contains(w.name))
        return false;
    // A sync that deletes at the destination what the source lacks.
    if ((w.is("aws") && w.operands().contains(QStringLiteral("sync")) && w.has("--delete"))
        || (w.is("gsutil") && w.operands().contains(QStringLiteral("rsync")) && w.flag(QLatin1Char('d')))
        || (w.is("rclone") && w.operands().value(0) == QLatin1String("sync")))
        return true;
    // apply with -destroy runs a destroy plan.
    if (w.is("terraform", "tofu", "terragrunt") && w.has("-destroy") && w.operands().contains(QStringLiteral("apply")))
        return true;
    // Only the first six operands are checked, so a verb far along the command line is not seen;
    // gh repo delete matches on delete.
    const QStringList operands = w.operands().mid(0, 6);
    for (const QString& word : operands) {
        for (const char* verb : {"delete", "destroy", "purge", "rb", "uninstall", "undefine", "terminate", "remove",
                                 "del", "un", "nuke", "deletefile", "rmdirs"}) {
            if (word == QLatin1String(verb))
                return true;
        }
        // Prefixes catch verbs such as aws ec2 terminate-instances; suffixes catch colon forms
        // such as apps:destroy.
        for (const char* prefix : {"delete-", "terminate-", "remove-", "destroy-"}) {
            if (word.startsWith(QLatin1String(prefix)))
                return true;
        }
        for (const char* suffix : {":destroy", ":delete", ":remove", ":reset"}) {
            if (word.endsWith(QLatin1String(suffix)))
                return true;
        }
        // rm as an operand, as in gsutil rm, counts only when recursive(w) holds or --force is
        // given, so removing one object is not flagged.
        if (word == QLatin1String("rm") && (recursive(w) || w.flag(QChar(), {"force"})))
            return true;
    }
    return false;
}

bool discardsGitWork(const Words& w)
{
    const QString verb = gitVerb(w);
    if (verb.isEmpty())
        return false;
    const qsizetype at = gitSubcommand(w);
    // rest holds every word after the subcommand, options included; operands comes from the same
    // index onward.
    const QStringList rest = w.all().mid(at + 1);
    const QStringList operands = w.operands(at + 1);
    // Finds a letter in any single-dash bundle before "--", so -fd and -df both give f and d. A
    // long option never matches, because its second character is "-".
    const auto shortFlag = [&](QChar letter) {
        for (const QString& word : rest) {
            if (word == QLatin1String("--"))
                return false;
            if (word.size() > 1 && word[0] == QLatin1Char('-') && word[1] != QLatin1Char('-') && word.contains(letter))
                return true;
        }
        return false;
    };
    // --mirror, --delete, --prune and -d remove remote refs. A refspec such as ":feature" deletes
    // that remote branch. mid(1) skips the first operand.
    if (verb == QLatin1String("push")) {
        if (rest.contains(QStringLiteral("--mirror")) || rest.contains(QStringLiteral("--delete"))
            || rest.contains(QStringLiteral("--prune")) || shortFlag(QLatin1Char('d')))
            return true;
        for (const QString& operand : operands.mid(1)) {
            if (operand.startsWith(QLatin1Char(':')) && operand.size() > 1)
                return true;
        }
        return false;
    }
    // "--", a "." path or force overwrites working-tree files; git checkout main alone does not
    // match.
    if (verb == QLatin1String("checkout"))
        return rest.contains(QStringLiteral("--")) || operands.contains(QStringLiteral("."))
            || rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'));
    // git restore f matches. git restore --staged f does not. git restore -SW f does, since -W
    // adds the worktree back.
    if (verb == QLatin1String("restore")) {
        const bool staged = rest.contains(QStringLiteral("--staged")) || shortFlag(QLatin1Char('S'));
        const bool worktree = rest.contains(QStringLiteral("--worktree")) || shortFlag(QLatin1Char('W'));
        return !staged || worktree;
    }
    if (verb == QLatin1String("switch"))
        return rest.contains(QStringLiteral("--discard-changes")) || rest.contains(QStringLiteral("--force"))
            || shortFlag(QLatin1Char('f'));
    if (verb == QLatin1String("stash")) {
        const QString what = operands.value(0);
        return what == QLatin1String("clear") || what == QLatin1String("drop");
    }
    // -D, or -d/--delete together with --force/-f, deletes a branch; plain -d is not flagged.
    if (verb == QLatin1String("branch"))
        return shortFlag(QLatin1Char('D'))
            || ((rest.contains(QStringLiteral("--delete")) || shortFlag(QLatin1Char('d')))
                && (rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'))));
    if (verb == QLatin1String("reflog")) {
        const QString what = operands.value(0);
        return what == QLatin1String("expire") || what == QLatin1String("delete");
    }
    // Only an immediate prune, --prune=now or --prune=all, counts.
    if (verb == QLatin1String("gc"))
        return rest.contains(QStringLiteral("--prune=now")) || rest.contains(QStringLiteral("--prune=all"));
    if (verb == QLatin1String("rm"))
        return rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f'));
    if (verb == QLatin1String("update-ref"))
        return shortFlag(QLatin1Char('d'));
    // worktree remove counts only when forced.
    if (verb == QLatin1String("worktree"))
        return operands.value(0) == QLatin1String("remove")
            && (rest.contains(QStringLiteral("--force")) || shortFlag(QLatin1Char('f')));
    return false;
}

} // namespace safety_rules
