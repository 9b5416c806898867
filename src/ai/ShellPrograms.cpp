#include "ai/ShellPrograms.h"

#include "ai/ShellCommandLines.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace shell_reading {

namespace {

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* name : list)
        out.append(QString::fromLatin1(name));
    return out;
}

Program runs(Runs how, const char* withValue = "", std::initializer_list<const char*> longWithValue = {},
             int operands = 0)
{
    Program program;
    program.runs = how;
    program.withValue = QString::fromLatin1(withValue);
    program.longWithValue = names(longWithValue);
    program.operands = operands;
    return program;
}

// A runner: the command after its options and `operands` words.
Program wrapper(const char* withValue = "", std::initializer_list<const char*> longWithValue = {}, int operands = 0,
                const char* processOptions = "", bool numberIsOption = false, bool shellWhenBare = false)
{
    Program program = runs(Runs::wrapped, withValue, longWithValue, operands);
    program.processOptions = QString::fromLatin1(processOptions);
    program.numberIsOption = numberIsOption;
    program.shellWhenBare = shellWhenBare;
    return program;
}

const QHash<QString, Program>& programs()
{
    static const QHash<QString, Program> table = [] {
        QHash<QString, Program> t;
        const auto add = [&](std::initializer_list<const char*> programNames, const Program& program) {
            for (const char* name : programNames)
                t.insert(QString::fromLatin1(name), program);
        };
        // Runners: the command after their options.
        add({"sudo", "sudo-rs"}, wrapper("ugCDhprtTUc", {"user", "group", "chdir", "host", "prompt", "role", "type",
                                                        "other-user", "close-from", "command-timeout"},
                                         0, "e", false, true));
        add({"doas"}, wrapper("uC", {}, 0, "", false, true));
        add({"pkexec"}, wrapper("", {"user"}, 0, "", false, true));
        add({"run0"}, wrapper("ugDE", {"user", "group", "chdir", "setenv", "property", "description", "slice", "nice",
                                       "machine", "unit"},
                              0, "", false, true));
        add({"time"}, wrapper("fo", {"format", "output"}));
        add({"exec"}, wrapper("a"));
        add({"nice"}, wrapper("n", {"adjustment"}, 0, "", true));
        add({"ionice"}, wrapper("cnpPu", {"class", "classdata"}, 0, "pPu"));
        add({"timeout"}, wrapper("sk", {"signal", "kill-after"}, 1));
        add({"stdbuf"}, wrapper("ioe", {"input", "output", "error"}));
        add({"taskset"}, wrapper("", {}, 1, "p"));
        add({"cpulimit"}, wrapper("lpe", {"limit"}, 0, "pe"));
        add({"prlimit"}, wrapper("p", {}, 0, "p"));
        add({"strace"}, wrapper("oepsuEIaPSXU", {}, 0, "p"));
        add({"ltrace"}, wrapper("oepsuEIaPSXUnAlwx", {}, 0, "p"));
        add({"systemd-run"},
            wrapper("upEHM", {"unit", "property", "setenv", "host", "machine", "description", "slice", "uid", "gid",
                              "nice", "working-directory", "on-active", "on-boot", "on-startup", "on-unit-active",
                              "on-unit-inactive", "on-calendar", "timer-property", "path-property",
                              "socket-property", "service-type"}));
        add({"systemd-inhibit"}, wrapper("", {"what", "who", "why", "mode"}));
        add({"nsenter"}, wrapper("tSG", {"target", "setuid", "setgid"}));
        add({"unshare"}, wrapper("SGRw"));
        add({"numactl"}, wrapper("CNmpiP"));
        add({"cgexec"}, wrapper("g"));
        add({"trickle"}, wrapper("udwtl"));
        add({"fakeroot"}, wrapper("lisb", {"lib", "faked"}));
        add({"proxychains", "proxychains4"}, wrapper("f"));
        add({"sshpass"}, wrapper("pfdP"));
        add({"ssh-agent"}, wrapper("aEPt"));
        add({"xvfb-run"}, wrapper("nsfepw"));
        add({"chpst"}, wrapper("uUbenlmdofcpr"));
        add({"schroot"}, wrapper("cudn", {"chroot", "user", "directory"}));
        add({"busybox", "toybox", "flatpak-spawn", "setsid", "unbuffer", "chronic", "ifne", "eatmydata", "nocache",
             "catchsegv", "dumb-init", "tini", "torsocks", "torify", "tsocks", "fakechroot", "firejail",
             "dbus-run-session", "dbus-launch", "valgrind", "setpriv", "caffeinate", "nohup"},
            wrapper());
        add({"gosu", "su-exec", "setuidgid", "s6-setuidgid"}, wrapper("", {}, 1));
        // The shell's own words.
        add({"!", "{", "}", "then", "do", "else", "elif", "if", "while", "until", "builtin"}, runs(Runs::keyword));
        add({"function"}, runs(Runs::function));
        add({"coproc"}, runs(Runs::coproc));
        add({"command"}, runs(Runs::command));
        add({"eval"}, runs(Runs::eval));
        add({"trap"}, runs(Runs::trap));
        add({"source", "."}, runs(Runs::source));
        add({"cd", "pushd"}, runs(Runs::cd));
        // Programs that run a command or a script their own way.
        add({"env"}, runs(Runs::env));
        add({"chrt"}, runs(Runs::chrt, "TPD"));
        add({"xargs"}, runs(Runs::xargs, "adEILnPs",
                            {"arg-file", "delimiter", "max-args", "max-procs", "max-chars", "max-lines",
                             "process-slot-var"}));
        add({"watch"}, runs(Runs::watch, "n", {"interval"}));
        add({"parallel"}, runs(Runs::parallel, "jSadIEnNL",
                                {"jobs", "sshlogin", "arg-file", "delimiter", "colsep", "max-args", "max-lines",
                                 "delay", "timeout", "joblog", "results", "tmpdir", "halt", "memfree", "load",
                                 "retries", "workdir", "basefile", "env", "tagstring", "block"}));
        add({"flock"}, runs(Runs::flock, "wE", {"timeout", "conflict-exit-code"}));
        add({"script"}, runs(Runs::commandOption));
        add({"at", "batch"}, runs(Runs::job));
        add({"runuser"}, runs(Runs::runuser, "ugGw", {"user", "group", "supp-group", "whitelist-environment"}));
        add({"su"}, runs(Runs::su));
        add({"sg"}, runs(Runs::sg));
        add({"capsh"}, runs(Runs::capsh));
        add({"sh", "bash", "zsh", "dash", "ksh", "ash", "mksh", "fish", "yash", "posh", "csh", "tcsh", "rbash",
             "ksh93"},
            runs(Runs::shell));
        add({"find"}, runs(Runs::find));
        add({"chroot"}, runs(Runs::chroot, "", {"userspec", "groups"}));
        add({"crontab"}, runs(Runs::crontab, "u"));
        add({"tmux"}, runs(Runs::tmux, "cfLST"));
        add({"screen"}, runs(Runs::screen, "cehpsStTX"));
        add({"machinectl"}, runs(Runs::machinectl));
        // Remote shells: the host, then the command.
        add({"ssh"}, runs(Runs::remote, "BbcDEeFIiJLlmOopQRSWw", {}, 1));
        add({"autossh"}, runs(Runs::remote, "BbcDEeFIiJLlmOopQRSWwM", {}, 1));
        add({"pdsh"}, runs(Runs::remote, "wxlRtufgX"));
        add({"clush"}, runs(Runs::remote, "wxgXlofut"));
        add({"pssh", "parallel-ssh"}, runs(Runs::remote, "hHlpoetOxX"));
        add({"mosh", "ansible", "salt", "salt-ssh", "salt-call", "gcloud", "vagrant"}, runs(Runs::remote));
        add({"docker", "podman", "nerdctl", "kubectl", "oc", "lxc", "incus", "multipass"},
            runs(Runs::container, "cHnl", {"context", "host", "config", "namespace", "kubeconfig"}));
        return t;
    }();
    return table;
}

} // namespace

const Program* programNamed(const QString& name)
{
    const auto found = programs().constFind(name);
    return found == programs().constEnd() ? nullptr : &*found;
}

bool isShellName(const QString& name)
{
    const Program* program = programNamed(name);
    return program && program->runs == Runs::shell;
}

bool isDownloaderName(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("curl"), QStringLiteral("wget"), QStringLiteral("wget2"),
                                     QStringLiteral("fetch"), QStringLiteral("aria2c"), QStringLiteral("http"),
                                     QStringLiteral("https"), QStringLiteral("xh"), QStringLiteral("curlie"),
                                     QStringLiteral("lwp-request"), QStringLiteral("GET")};
    return names.contains(name);
}

bool holdsDownload(const QString& word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        qsizetype start = -1;
        if (c == QLatin1Char('`'))
            start = i + 1;
        else if ((c == QLatin1Char('$') || c == QLatin1Char('<')) && i + 1 < word.size()
                 && word[i + 1] == QLatin1Char('('))
            start = i + 2;
        if (start < 0)
            continue;
        while (start < word.size() && word[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < word.size() && !word[end].isSpace() && word[end] != QLatin1Char(')')
               && word[end] != QLatin1Char('`') && word[end] != QLatin1Char('|') && word[end] != QLatin1Char(';'))
            ++end;
        if (isDownloaderName(ShellCommandLines::baseName(word.mid(start, end - start))))
            return true;
    }
    return false;
}

Language languageOf(const QString& name)
{
    // The name, or the name with a version such as "3.12".
    const auto startsWith = [&](const char* prefix) {
        const QLatin1String start(prefix);
        if (!name.startsWith(start))
            return false;
        for (qsizetype i = start.size(); i < name.size(); ++i) {
            if (!name[i].isDigit() && name[i] != QLatin1Char('.'))
                return false;
        }
        return true;
    };
    static const std::pair<const char*, Language> versioned[] = {
        {"python", Language::python}, {"pypy", Language::python}, {"perl", Language::perl},
        {"ruby", Language::ruby}, {"php", Language::php}, {"lua", Language::lua}};
    for (const auto& [prefix, language] : versioned) {
        if (startsWith(prefix))
            return language;
    }
    static const QHash<QString, Language> exact{
        {QStringLiteral("node"), Language::node}, {QStringLiteral("nodejs"), Language::node},
        {QStringLiteral("bun"), Language::node}, {QStringLiteral("deno"), Language::node},
        {QStringLiteral("Rscript"), Language::r}, {QStringLiteral("awk"), Language::awk},
        {QStringLiteral("gawk"), Language::awk}, {QStringLiteral("mawk"), Language::awk},
        {QStringLiteral("nawk"), Language::awk}};
    return exact.value(name, Language::none);
}

InterpreterOptions interpreterOptions(Language language)
{
    switch (language) {
    case Language::python: return {QStringLiteral("c"), QStringLiteral("WXQ"), {}};
    case Language::perl: return {QStringLiteral("eE"), {}, {}};
    case Language::ruby: return {QStringLiteral("e"), QStringLiteral("Ir"), {}};
    case Language::node: return {QStringLiteral("ep"), QStringLiteral("r"), names({"eval", "print"})};
    case Language::php: return {QStringLiteral("rRBE"), QStringLiteral("cdz"), {}};
    case Language::lua: return {QStringLiteral("e"), QStringLiteral("l"), {}};
    case Language::r: return {QStringLiteral("e"), {}, {}};
    case Language::awk: return {QStringLiteral("e"), QStringLiteral("Fvfil"), names({"source"})};
    case Language::none: break;
    }
    return {};
}

bool isOption(const QString& word)
{
    return word.size() > 1 && word[0] == QLatin1Char('-');
}

qsizetype skipOptions(const QStringList& args, qsizetype i, const QString& withValue,
                      const QStringList& longWithValue, bool numberIsOption)
{
    while (i < args.size()) {
        const QString& word = args[i];
        if (word == QLatin1String("--"))
            return i + 1;
        if (!isOption(word))
            return i;
        if (word.startsWith(QLatin1String("--"))) {
            ++i;
            if (!word.contains(QLatin1Char('=')) && longWithValue.contains(word.mid(2)))
                ++i;
            continue;
        }
        if (numberIsOption && word.mid(1).toInt() != 0) {
            ++i;
            continue;
        }
        // Short options, possibly several in one word; the first that takes
        // a value takes the rest of the word or the next word.
        bool takesNext = false;
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (withValue.contains(word[k])) {
                takesNext = k == word.size() - 1;
                break;
            }
        }
        i += takesNext ? 2 : 1;
    }
    return i;
}

bool hasShortOption(const QStringList& args, qsizetype from, qsizetype to, QChar option)
{
    for (qsizetype i = from; i < to && i < args.size(); ++i) {
        const QString& word = args[i];
        if (isOption(word) && !word.startsWith(QLatin1String("--")) && word.contains(option))
            return true;
    }
    return false;
}

QString optionValue(const QStringList& args, qsizetype from, QChar shortName, const QString& longName)
{
    for (qsizetype i = from; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == QLatin1String("--"))
            break;
        if (!longName.isEmpty() && word.startsWith(QLatin1String("--") + longName)) {
            const QString rest = word.mid(2 + longName.size());
            if (rest.isEmpty())
                return args.value(i + 1, QStringLiteral(""));
            if (rest.startsWith(QLatin1Char('=')))
                return rest.mid(1);
            continue;
        }
        if (shortName.isNull() || !isOption(word) || word.startsWith(QLatin1String("--")))
            continue;
        // Alone, or the last of a bundle of letters (-qc), or followed by
        // its value (-cVALUE).
        for (qsizetype k = 1; k < word.size(); ++k) {
            if (word[k] == shortName)
                return k + 1 < word.size() ? word.mid(k + 1) : args.value(i + 1, QStringLiteral(""));
            if (!word[k].isLetter())
                break;
        }
    }
    return {};
}

QStringList blankSeparated(const QString& text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

std::vector<Literal> stringLiterals(const QString& code)
{
    std::vector<Literal> literals;
    qsizetype lastEnd = -1;
    for (qsizetype i = 0; i < code.size();) {
        const QChar quote = code[i];
        if (quote != QLatin1Char('\'') && quote != QLatin1Char('"') && quote != QLatin1Char('`')) {
            ++i;
            continue;
        }
        Literal literal;
        literal.backquoted = quote == QLatin1Char('`');
        qsizetype before = i - 1;
        while (before >= 0 && (code[before] == QLatin1Char(' ') || code[before] == QLatin1Char('\t')))
            --before;
        literal.afterWriteArrow = before >= 0 && code[before] == QLatin1Char('>')
            && (before == 0 || code[before - 1] != QLatin1Char('>'));
        if (lastEnd >= 0) {
            literal.joinsPrevious = true;
            for (qsizetype k = lastEnd; k < i && literal.joinsPrevious; ++k)
                literal.joinsPrevious = QStringLiteral(" \t\r,[]()+").contains(code[k]);
        }
        qsizetype j = i + 1;
        while (j < code.size() && code[j] != quote) {
            if (code[j] == QLatin1Char('\\') && j + 1 < code.size()) {
                literal.text += code[j + 1] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : code[j + 1];
                j += 2;
                continue;
            }
            literal.text += code[j++];
        }
        i = j + 1;
        lastEnd = i;
        literals.push_back(std::move(literal));
    }
    return literals;
}

} // namespace shell_reading
