// The warnings for what developers' tools do to whole sets of things: a
// framework's command that drops or recreates the database, every
// container at once, the whole crontab, the files a find reaches under a
// system folder.

#include "ai/ProgramNameSet.h"
#include "ai/SafetyRuleSupport.h"

namespace safety_rules {

// ---- Frameworks' and migration tools' database resets ---------------------------

namespace {

// A tool and the subcommands of it that drop the database, empty it or
// undo every migration: words separated by blanks, a subcommand of several
// words joined by "+". `needs` is an option without which the subcommand
// only shows what it would do; `printOnly` options make it only print.
struct ResetRow
{
    const char* tools;
    const char* subcommands;
    const char* needs = "";
    const char* printOnly = "";
};

constexpr ResetRow resetRows[] = {
    {"rails rake", "db:drop db:drop:all db:reset db:purge db:purge:all db:setup db:schema:load db:structure:load "
                   "db:truncate_all db:migrate:reset db:seed:replant db:fixtures:load"},
    {"artisan", "db:wipe migrate:fresh migrate:refresh migrate:reset", "", "--pretend"},
    {"manage.py django-admin", "flush reset_db migrate+*+zero"},
    {"alembic", "downgrade+base", "", "--sql"},
    {"flask", "db+downgrade+base", "", "--sql"},
    {"prisma", "migrate+reset db+push", ""},
    {"sequelize sequelize-cli", "db:drop db:migrate:undo:all db:seed:undo:all"},
    {"knex", "migrate:rollback", "--all"},
    {"typeorm typeorm-ts-node-commonjs typeorm-ts-node-esm", "schema:drop"},
    {"mix", "ecto.drop ecto.reset"},
    {"console", "doctrine:database:drop doctrine:schema:drop", "--force"},
    {"dotnet", "ef+database+drop"},
    {"flyway", "clean"},
    {"liquibase", "drop-all dropAll"},
    {"diesel", "database+reset"},
    {"sqlx", "database+drop database+reset"},
    {"goose", "reset"},
    {"dbmate", "drop"},
    {"migrate", "drop"},
};

// The programs that start a tool: interpreters, package runners and the
// runners of a project's environment, with the subcommand that runs it.
struct Launcher
{
    const char* programs;
    const char* subcommand = "";
};

constexpr Launcher launchers[] = {
    {"php python python2 python3 ruby node bun deno"},
    {"npx bunx pnpx"},
    {"npm pnpm", "exec"},
    {"yarn pnpm", ""},
    {"bundle poetry pipenv uv hatch pdm rye", "run exec"},
};

QStringList wordsOf(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A table's rows with their words split, made once.
template <typename Ready, typename Row, size_t count>
const std::vector<Ready>& readied(const Row (&rows)[count], Ready (*make)(const Row&))
{
    static const std::vector<Ready> ready = [&] {
        std::vector<Ready> made;
        for (const Row& row : rows)
            made.push_back(make(row));
        return made;
    }();
    return ready;
}

struct ReadyLauncher
{
    QStringList programs;
    QStringList subcommands;
};

const std::vector<ReadyLauncher>& readyLaunchers()
{
    return readied<ReadyLauncher>(launchers, +[](const Launcher& row) {
        return ReadyLauncher{wordsOf(row.programs), wordsOf(row.subcommand)};
    });
}

struct ReadyReset
{
    QStringList tools;
    QStringList subcommands;
    QString needs;
    QStringList printOnly;
};

const std::vector<ReadyReset>& readyResets()
{
    return readied<ReadyReset>(resetRows, +[](const ResetRow& row) {
        return ReadyReset{wordsOf(row.tools), wordsOf(row.subcommands), QString::fromLatin1(row.needs),
                          wordsOf(row.printOnly)};
    });
}

// The words of the tool a command runs, from the tool's name on: past
// the interpreter or runner that starts it (php artisan, python -m django,
// npx prisma, bundle exec rake).
QStringList toolWords(const Words& w)
{
    QStringList words = w.all();
    for (int hops = 0; hops < 3 && !words.isEmpty(); ++hops) {
        const QString name = ShellCommandLines::baseName(words.first());
        bool launched = false;
        for (const ReadyLauncher& launcher : readyLaunchers()) {
            if (!launcher.programs.contains(name))
                continue;
            qsizetype i = 1;
            while (i < words.size() && words[i].startsWith(QLatin1Char('-'))) {
                if (words[i] == QLatin1String("-m") && i + 1 < words.size())
                    return words.mid(i + 1); // python -m django …
                ++i;
            }
            if (!launcher.subcommands.isEmpty()) {
                if (!launcher.subcommands.contains(words.value(i)))
                    continue;
                ++i;
            }
            if (i >= words.size())
                return {};
            words = words.mid(i);
            launched = true;
            break;
        }
        if (!launched)
            break;
    }
    return words;
}

// A subcommand of one word may stand anywhere among the operands (rake
// runs every task named, and some tools take a driver or an address
// first); one of several words starts them.
bool matchesSubcommand(const QStringList& operands, const QString& subcommand)
{
    const QStringList parts = subcommand.split(QLatin1Char('+'));
    if (parts.size() == 1)
        return operands.contains(subcommand);
    if (operands.size() < parts.size())
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] != QLatin1String("*") && operands[i] != parts[i])
            return false;
    }
    return true;
}

} // namespace

bool resetsDatabase(const Words& w)
{
    // The programs a reset starts with: a tool of the table or a launcher.
    static const ProgramNameSet starters = [] {
        ProgramNameSet names;
        for (const ReadyReset& row : readyResets()) {
            for (const QString& name : row.tools)
                names.insert(name);
        }
        for (const ReadyLauncher& launcher : readyLaunchers()) {
            for (const QString& name : launcher.programs)
                names.insert(name);
        }
        return names;
    }();
    if (!starters.contains(w.name))
        return false;
    const QStringList words = toolWords(w);
    if (words.isEmpty())
        return false;
    const QString tool = ShellCommandLines::baseName(words.first());
    static const QSet<QString> tools = [] {
        QSet<QString> names;
        for (const ReadyReset& row : readyResets()) {
            for (const QString& name : row.tools)
                names.insert(name);
        }
        return names;
    }();
    if (!tools.contains(tool))
        return false;
    QStringList operands;
    for (const QString& word : words.mid(1)) {
        if (!word.startsWith(QLatin1Char('-')))
            operands.append(word);
    }
    for (const ReadyReset& row : readyResets()) {
        if (!row.tools.contains(tool))
            continue;
        for (const QString& subcommand : row.subcommands) {
            if (!matchesSubcommand(operands, subcommand))
                continue;
            // prisma's db push resets only with --force-reset.
            if (subcommand == QLatin1String("db+push") && !words.contains(QStringLiteral("--force-reset")))
                continue;
            const bool printsOnly = std::any_of(row.printOnly.begin(), row.printOnly.end(),
                                                [&](const QString& option) { return words.contains(option); });
            if (!printsOnly && (row.needs.isEmpty() || words.contains(row.needs)
                                || (row.needs == QLatin1String("--force") && words.contains(QStringLiteral("-f")))))
                return true;
        }
    }
    return false;
}

// ---- The whole crontab replaced ---------------------------------------------------

// crontab FILE or crontab - installs the table given as the user's whole
// crontab; -l, -e and -r have rules and readers of their own.
bool replacesCrontab(const Words& w)
{
    if (!w.is("crontab") || w.flag(QLatin1Char('l')) || w.flag(QLatin1Char('e')) || w.flag(QLatin1Char('r')))
        return false;
    return !w.operands(1, QStringLiteral("uc")).isEmpty();
}

// ---- Every container at once ----------------------------------------------------------

namespace {

// A word that stands for the list of containers, images or volumes an
// engine prints: $(docker ps -aq), `podman images -q`.
bool listsEngineObjects(const QString& word)
{
    if (!word.contains(QLatin1String("$(")) && !word.contains(QLatin1Char('`')))
        return false;
    for (const Command& inner : ShellCommandLines::read(word).commands) {
        const Words listing{{inner, ShellCommandLines::baseName(inner.words.value(0))}};
        if (!listing.is("docker", "podman", "nerdctl"))
            continue;
        const QStringList operands = engineOperands(listing);
        const QString first = operands.value(0);
        if (first == QLatin1String("ps") || first == QLatin1String("images")
            || ((first == QLatin1String("container") || first == QLatin1String("image") || first == QLatin1String("volume")
                 || first == QLatin1String("network"))
                && (operands.value(1) == QLatin1String("ls") || operands.value(1) == QLatin1String("list"))))
            return true;
    }
    return false;
}

} // namespace

bool removesAllContainers(const Words& w)
{
    if (!w.is("docker", "podman", "nerdctl"))
        return false;
    const QStringList& operands = engineOperands(w);
    const bool object = operands.value(0) == QLatin1String("container") || operands.value(0) == QLatin1String("image");
    const QString verb = operands.value(object ? 1 : 0);
    bool bulkVerb = false;
    for (const char* one : {"rm", "rmi", "stop", "kill", "restart", "pause", "prune"}) {
        bulkVerb = bulkVerb || verb == QLatin1String(one);
    }
    if (!bulkVerb)
        return false;
    // container prune takes every stopped container, image prune -a every
    // image no container runs.
    if (verb == QLatin1String("prune"))
        return operands.value(0) == QLatin1String("container") || w.flag(QLatin1Char('a'), {"all"});
    if (w.flag(QLatin1Char('a'), {"all"}))
        return true;
    for (const QString& word : w.all()) {
        if (listsEngineObjects(word))
            return true;
    }
    return false;
}

// ---- What a find deletes under a system folder ---------------------------------

bool deletesUnderSystemFolder(const Words& w)
{
    if (!w.finder)
        return false;
    bool throughFolders = false;
    const bool removes = !removedPaths(w, &throughFolders).isEmpty();
    const bool empties = std::any_of(writesOf(w).begin(), writesOf(w).end(),
                                     [](const Write& write) { return write.kind == WriteKind::empty; });
    if (!removes && !empties)
        return false;
    qsizetype next = 0;
    for (const QString& start : ShellCommandLines::findStarts(w.finder->words, &next)) {
        const QString path = ShellCommandLines::resolvedPath(start, w.finder->dir);
        if (path == QLatin1String("/tmp") || path.startsWith(QLatin1String("/tmp/")) || path.startsWith(QLatin1String("/var/tmp")))
            continue;
        const PathClass c = classify(start, w.finder->dir);
        if (c.root || c.systemTop || c.systemFolder)
            return true;
        for (const char* tree : {"/etc/", "/usr/", "/boot/", "/bin/", "/sbin/", "/lib", "/var/lib/", "/opt/"}) {
            if (path.startsWith(QLatin1String(tree)))
                return true;
        }
    }
    return false;
}

} // namespace safety_rules
